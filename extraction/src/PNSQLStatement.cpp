// The answer pair and its collection (see PNSQLStatement.h).
#include "drav/extraction/PNSQLStatement.h"

#include <vector>

#include <drav/cdb/support.h>
#include <orvane/com/factory.h>
#include <orvane/com/object.h>

namespace drav::extraction {

using orvane::com::ComPtr;

namespace {

class CPNSQLStatement final : public orvane::com::ComObject<CPNSQLStatement, IPNSQLStatement> {
 public:
  HRESULT get_ClassVersionDataset(IPCatClassVersionDatasetRelationship** out) override {
    if (!out) return failed();
    return link_.copy_to(out);
  }
  HRESULT putref_ClassVersionDataset(IPCatClassVersionDatasetRelationship* link) override {
    link_ = link;
    return S_OK;
  }
  HRESULT get_SQLStatement(IDRAVSQLStatement** out) override {
    if (!out) return failed();
    return statement_.copy_to(out);
  }
  HRESULT put_SQLStatement(IDRAVSQLStatement* statement) override {
    statement_ = statement;
    return S_OK;
  }

 private:
  ~CPNSQLStatement() override = default;
  static HRESULT failed() {
    return drav::cdb::report(E_POINTER, "The output pointer is NULL", VIPROGID_PNSQLStatement, IPNSQLStatement::iid);
  }
  ComPtr<IPCatClassVersionDatasetRelationship> link_;
  ComPtr<IDRAVSQLStatement> statement_;
};

class CPNSQLStatementCollection final
    : public orvane::com::ComObject<CPNSQLStatementCollection, IPNSQLStatementCollection> {
 public:
  HRESULT Add(IPNSQLStatement* pair) override {
    if (!pair) return fail(E_POINTER, "The input where clause is NULL");
    pairs_.emplace_back(pair);
    return S_OK;
  }
  HRESULT get_Count(LONG* out) override {
    if (!out) return fail(E_POINTER, "The output pointer is NULL");
    *out = static_cast<LONG>(pairs_.size());
    return S_OK;
  }
  HRESULT Item(LONG index, IPNSQLStatement** out) override {
    if (!out) return fail(E_POINTER, "The output pointer is NULL");
    *out = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= pairs_.size())
      return fail(E_INVALIDARG, "The input index is out of range");
    return pairs_[static_cast<std::size_t>(index)].copy_to(out);
  }

 private:
  ~CPNSQLStatementCollection() override = default;
  static HRESULT fail(HRESULT hr, std::string_view text) {
    return drav::cdb::report(hr, text, VIPROGID_PNSQLStatementCollection, IPNSQLStatementCollection::iid);
  }
  std::vector<ComPtr<IPNSQLStatement>> pairs_;
};

}  // namespace

HRESULT CreatePNSQLStatement(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNSQLStatement>(outer, riid, ppv);
}
HRESULT CreatePNSQLStatementCollection(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CPNSQLStatementCollection>(outer, riid, ppv);
}

}  // namespace drav::extraction
