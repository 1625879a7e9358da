// The answer pair and its collection (see PNSQLStatement.h).
#include "drav/extraction/PNSQLStatement.h"

#include <vector>

#include <drav/cdb/support.h>
#include <drav/core/SchemaNamespace.h>
#include <orvane/com/factory.h>
#include <orvane/com/object.h>
#include <orvane/com/ptr.h>
#include <orvane/xml/interfaces.h>

namespace drav::extraction {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// The object at `index` of serialised values as interface I: null for a
// stored null, DISP_E_TYPEMISMATCH for an object of another kind.
template <typename I>
HRESULT read_object(IXMLSerializeData* data, LONG index, ComPtr<I>& out, HRESULT (*fail)(HRESULT, std::string_view),
                    std::string_view other_kind) {
  // The reader is handed in as fail so that the error is reported under the class that called,
  // while the template serves both classes and three interfaces.
  ComPtr<IUnknown> object;
  if (HRESULT hr = data->GetObject(index, Bstr(u""), Bstr(u""), object.put()); FAILED(hr)) return hr;
  // Cleared before the test for a stored null, so that S_OK with a null out means "nothing stored"
  // and not a leftover of the caller.
  out = nullptr;
  if (!object) return S_OK;
  if (FAILED(object->QueryInterface(I::iid, out.put_void())) || !out) return fail(DISP_E_TYPEMISMATCH, other_kind);
  return S_OK;
}

// A pair is written as its link and its statement, each as the object it
// is (null ones as nil elements); the collection as its count and then
// its pairs in order.
class CPNSQLStatement final : public orvane::com::ComObject<CPNSQLStatement, IPNSQLStatement, IXMLSerialize> {
 public:
  // An unset link or statement is no error: the getters then hand out a null pointer with S_OK.
  HRESULT get_ClassVersionDataset(IPCatClassVersionDatasetRelationship** out) override {
    if (!out) return failed();
    return link_.copy_to(out);
  }
  HRESULT putref_ClassVersionDataset(IPCatClassVersionDatasetRelationship* link) override {
    // The pair shares the object with the caller and does not clone it, so later changes to the
    // link or the statement are seen through the pair as well.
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

  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return xml_fail(E_INVALIDARG, "The input serialize data object is NULL");
    HRESULT hr = data->put_TypeName(Bstr(u"PNSQLStatement"));
    if (SUCCEEDED(hr)) hr = data->put_TypeNamespaceURI(Bstr(drav::core::kDravSchemaNamespace));
    // The order is part of the format: Deserialize reads by position, the link at 0 and the
    // statement at 1, and does not look at the names.
    if (SUCCEEDED(hr)) hr = data->AddObject(Bstr(u"ClassVersionDataset"), link_.get());
    if (SUCCEEDED(hr)) hr = data->AddObject(Bstr(u"SQLStatement"), statement_.get());
    // Other success codes, such as S_FALSE, are evened out to S_OK, because S_FALSE has a meaning
    // of its own in Deserialize.
    return FAILED(hr) ? hr : S_OK;
  }

  // Fewer than two values: S_FALSE and nothing changes; so on any failure.
  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return xml_fail(E_INVALIDARG, "The input serialize data object is NULL");
    LONG count = 0;
    if (HRESULT hr = data->get_FieldCount(&count); FAILED(hr)) return hr;
    if (count < 2) return S_FALSE;
    // Both values are read into locals first. If the statement turns out to be of the wrong kind,
    // the link already read is dropped and the pair keeps its old contents.
    ComPtr<IPCatClassVersionDatasetRelationship> link;
    ComPtr<IDRAVSQLStatement> statement;
    if (HRESULT hr = read_object(data, 0, link, xml_fail, "The serialized link is no class-version dataset link");
        FAILED(hr))
      return hr;
    if (HRESULT hr = read_object(data, 1, statement, xml_fail, "The serialized statement is no SQL statement");
        FAILED(hr))
      return hr;
    link_ = link;
    statement_ = statement;
    return S_OK;
  }

 private:
  // Private, because the object is reference counted: it ends with its last Release and cannot be
  // deleted or put on the stack from outside.
  ~CPNSQLStatement() override = default;
  static HRESULT xml_fail(HRESULT hr, std::string_view text) {
    return drav::cdb::report(hr, text, VIPROGID_PNSQLStatement, IXMLSerialize::iid);
  }
  static HRESULT failed() {
    return drav::cdb::report(E_POINTER, "The output pointer is NULL", VIPROGID_PNSQLStatement, IPNSQLStatement::iid);
  }
  ComPtr<IPCatClassVersionDatasetRelationship> link_;
  ComPtr<IDRAVSQLStatement> statement_;
};

class CPNSQLStatementCollection final
    : public orvane::com::ComObject<CPNSQLStatementCollection, IPNSQLStatementCollection, IXMLSerialize> {
 public:
  HRESULT Add(IPNSQLStatement* pair) override {
    if (!pair) return fail(E_POINTER, "The input where clause is NULL");
    // The list holds a reference to the caller's pair, not a copy. Adding the same pair twice
    // gives two items that point to one object.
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
    // The sign is tested before the cast. A LONG of -1 turned into std::size_t would be a huge
    // number, so the order keeps the comparison meaningful.
    if (index < 0 || static_cast<std::size_t>(index) >= pairs_.size())
      return fail(E_INVALIDARG, "The input index is out of range");
    return pairs_[static_cast<std::size_t>(index)].copy_to(out);
  }

  HRESULT Serialize(IXMLSerializeData* data) override {
    if (!data) return xml_fail(E_INVALIDARG, "The input serialize data object is NULL");
    HRESULT hr = data->put_TypeName(Bstr(u"PNSQLStatementCollection"));
    if (SUCCEEDED(hr)) hr = data->put_TypeNamespaceURI(Bstr(drav::core::kDravSchemaNamespace));
    // The count goes first because Deserialize needs it before the pairs. Three pairs give four
    // values: the number 3 at position 0 and the pairs at positions 1 to 3.
    if (SUCCEEDED(hr)) hr = data->AddInteger(Bstr(u"Count"), static_cast<LONG>(pairs_.size()));
    // The loop condition tests hr as well, so the first pair that cannot be written ends the loop
    // and its error is returned.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < pairs_.size(); ++i)
      hr = data->AddObject(Bstr(u"WhereClause"), pairs_[i].get());
    return FAILED(hr) ? hr : S_OK;
  }

  // No values: S_FALSE and nothing changes; so on any failure. The list
  // read replaces the pairs held.
  HRESULT Deserialize(IXMLSerializeData* data) override {
    if (!data) return xml_fail(E_INVALIDARG, "The input serialize data object is NULL");
    LONG count = 0, pairs = 0;
    if (HRESULT hr = data->get_FieldCount(&count); FAILED(hr)) return hr;
    if (count < 1) return S_FALSE;
    if (HRESULT hr = data->GetInteger(0, &pairs); FAILED(hr)) return hr;
    // The count itself takes one value, so at most count - 1 pairs can follow. With four values a
    // stored 3 is accepted, while 4 would read past the end and is refused, as is a negative
    // number.
    if (pairs < 0 || pairs > count - 1)
      return xml_fail(E_INVALIDARG, "The serialized count is not the number of where clauses");
    std::vector<ComPtr<IPNSQLStatement>> read;
    for (LONG i = 0; i < pairs; ++i) {
      ComPtr<IPNSQLStatement> pair;
      // Position 0 holds the count, so pair i stands at 1 + i.
      if (HRESULT hr = read_object(data, 1 + i, pair, xml_fail, "A serialized where clause is no where clause");
          FAILED(hr))
        return hr;
      // read_object lets a stored null through, but Add refuses null pairs. The same rule here
      // keeps the list free of nulls, and Serialize and Item use its items without a test.
      if (!pair) return xml_fail(E_INVALIDARG, "The input where clause is NULL");
      read.push_back(std::move(pair));
    }
    // The list is swapped in after the last pair has been read, so a failure part way leaves the
    // old pairs in place. A stored count of 0 empties the collection.
    pairs_ = std::move(read);
    return S_OK;
  }

 private:
  // Kept apart from fail because the error names the interface it arose on: IXMLSerialize here,
  // IPNSQLStatementCollection there.
  static HRESULT xml_fail(HRESULT hr, std::string_view text) {
    return drav::cdb::report(hr, text, VIPROGID_PNSQLStatementCollection, IXMLSerialize::iid);
  }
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
