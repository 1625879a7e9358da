// CBasePNQueryImpl: what the class-version query and the extraction query
// share on the stored-object template: a statement (IDRAVSQLStatement) and
// the class-version dataset link it is for, both held as handed in (never
// copied), kept in the columns QUERY (BLOB: the statement's stream image)
// and CLASSVERSIONDATASETID (the link's GFID text). A table without one of
// the two is read and written without it. Every read makes the statement
// anew from its image and finds the link again through the catalog.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/core.h>
#include <Ondrel/extraction.h>
#include <drav/cdb/CDBObjectImpl.h>
#include <drav/extraction/idl/where_choice.h>
#include <drav/extraction/idl/own_objects.h>

namespace drav::extraction {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;

// The catalog environment ("PCatEnvironment") of a product environment;
// E_POINTER when there is none.
HRESULT catalog_of(IProductEnvironment* environment, ComPtr<IPCatEnvironment>& out);
// The GFID key of a text column ("" for a null or empty one).
HRESULT read_key(IRowBuffer* row, LONG index, std::u16string& key);
// The key as GUID text, or a database null for "".
HRESULT write_key(IRowBuffer* row, LONG index, const std::u16string& key);
// A statement column: a VT_UNKNOWN image makes `statement` a new statement
// loaded from it; any other value leaves `statement` as it is.
HRESULT read_statement(IRowBuffer* row, LONG index, ComPtr<IDRAVSQLStatement>& statement);
// The statement's image into the column; E_POINTER without a statement.
HRESULT write_statement(IRowBuffer* row, LONG index, IDRAVSQLStatement* statement);
// Refuses a statement handed in to be kept: a where clause holding a
// control character other than tab, line feed and carriage return (SQL's
// white space) or half of a surrogate pair, or one the platform's grammar
// does not take. Null passes.
HRESULT check_kept_statement(IDRAVSQLStatement* statement);
// The catalog's link of a GFID key (null for "" or a link not found).
HRESULT resolve_link(IProductEnvironment* environment, const std::u16string& key,
                     ComPtr<IPCatClassVersionDatasetRelationship>& link);
// The catalog's entry type of a GFID key (null for "" or a type not found).
HRESULT resolve_entry_type(IPCatEntryTypeManager* types, const std::u16string& key, ComPtr<IPCatEntryType>& type);

// Choice: the query's interface for the where-clause choice, IPNChoiceQuery
// or one derived from it.
// State: the query's own state interface (idl/own_objects.idl).
template <typename T, typename I, const CLSID& Clsid, typename Choice, typename State>
class CBasePNQueryImpl : public drav::cdb::CCDBObjectImpl<T, I, Clsid, Choice, State> {
  using Base = drav::cdb::CCDBObjectImpl<T, I, Clsid, Choice, State>;

 public:
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override {
    return InitQueryFromRow(environment, manager, row);
  }

  // A new query: statement and link are required.
  HRESULT InitNewQuery(IDRAVSQLStatement* statement, IPCatClassVersionDatasetRelationship* link,
                       IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row) {
    if (!statement) return query_fail(E_POINTER, "Input IDRAVSQLStatement pointer is NULL");
    if (!link) return query_fail(E_POINTER, "Input PCatClassVersionDatasetRelationship object is NULL");
    if (!row) return this->fail(E_POINTER, "Input IRowBuffer is NULL", ICDBObject::iid);
    if (!environment) return this->fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBObject::iid);
    if (!manager) return this->fail(E_POINTER, "Input ICDBManager is NULL", ICDBObject::iid);
    if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
    statement_ = statement;
    set_link(link);
    return S_OK;
  }

  virtual HRESULT InitQueryFromRow(IProductEnvironment* environment, ICDBManager* manager, IRowBuffer* row) {
    if (!row) return this->fail(E_POINTER, "Input IRowBuffer is NULL", ICDBObject::iid);
    if (!environment) return this->fail(E_POINTER, "Input IProductEnvironment is NULL", ICDBObject::iid);
    if (!manager) return this->fail(E_POINTER, "Input ICDBManager is NULL", ICDBObject::iid);
    if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
    return ReadQueryFields();
  }

  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
    return to_row != VARIANT_FALSE ? WriteQueryFields() : ReadQueryFields();
  }

  // ------------------------------------------------------------ IPNQuery
  HRESULT get_SQLStatement(IDRAVSQLStatement** out) override {
    if (!out) return query_fail(E_POINTER, "Output SQLStatement object is NULL");
    return statement_.copy_to(out);
  }
  HRESULT put_SQLStatement(IDRAVSQLStatement* statement) override {
    if (HRESULT hr = check_kept_statement(statement); FAILED(hr)) return hr;
    statement_ = statement;
    return this->object_changed();
  }
  HRESULT get_ClassVersionDataset(IPCatClassVersionDatasetRelationship** out) override {
    if (!out) return query_fail(E_POINTER, "Output PCatClassVersionDatasetRelationship object is NULL");
    return link_.copy_to(out);
  }
  HRESULT putref_ClassVersionDataset(IPCatClassVersionDatasetRelationship* link) override {
    set_link(link);
    return this->object_changed();
  }

  // The GFID key of the query's link ("" for none).
  const std::u16string& link_key() const noexcept { return link_key_; }
  IPCatClassVersionDatasetRelationship* link() const noexcept { return link_.get(); }
  IDRAVSQLStatement* statement() const noexcept { return statement_.get(); }

  // ------------------------------------------------------------ IPNChoiceQuery
  HRESULT get_HeldStatement(IDRAVSQLStatement** out) override { return out ? statement_.copy_to(out) : E_POINTER; }
  HRESULT get_HeldLink(IPCatClassVersionDatasetRelationship** out) override {
    return out ? link_.copy_to(out) : E_POINTER;
  }
  // Marks the query changed, as a setter does (for an edit made through
  // the statement object itself).
  HRESULT MarkChanged() override { return this->object_changed(); }

 protected:
  ~CBasePNQueryImpl() override = default;

  static HRESULT query_fail(HRESULT hr, std::string_view text) {
    return drav::cdb::report(hr, text, T::kProgID, IPNQuery::iid);
  }
  LONG field_index(const char16_t* name) {
    LONG index = -1;
    if (this->fields_) this->fields_->FindField(Bstr(name), &index);
    return index;
  }

  HRESULT ReadQueryFields() {
    if (!this->row_) return E_POINTER;
    if (LONG index = field_index(u"QUERY"); index >= 0)
      if (HRESULT hr = read_statement(this->row_.get(), index, statement_); FAILED(hr)) return hr;
    if (LONG index = field_index(u"CLASSVERSIONDATASETID"); index >= 0) {
      if (HRESULT hr = read_key(this->row_.get(), index, link_key_); FAILED(hr)) return hr;
      link_ = nullptr;
      if (HRESULT hr = resolve_link(this->environment_, link_key_, link_); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT WriteQueryFields() {
    if (!this->row_) return E_POINTER;
    if (LONG index = field_index(u"QUERY"); index >= 0)
      if (HRESULT hr = write_statement(this->row_.get(), index, statement_.get()); FAILED(hr)) return hr;
    if (LONG index = field_index(u"CLASSVERSIONDATASETID"); index >= 0) {
      if (!link_ || link_key_.empty()) return E_POINTER;
      if (HRESULT hr = write_key(this->row_.get(), index, link_key_); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  void set_link(IPCatClassVersionDatasetRelationship* link) {
    link_ = link;
    link_key_.clear();
    if (link) drav::cdb::object_key(link, link_key_);
  }

  ComPtr<IDRAVSQLStatement> statement_;
  ComPtr<IPCatClassVersionDatasetRelationship> link_;
  std::u16string link_key_;
};

}  // namespace drav::extraction
