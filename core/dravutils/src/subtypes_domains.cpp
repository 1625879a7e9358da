// Subtypes and coded value domains: subtype names and codes both ways, a
// row's subtype code, a where clause for one subtype, a sibling table in the
// same database and owner, and the coded value domain that governs a field
// of a row (a site's "DRAV_Fields_Filter" table first, then the subtypes,
// then the field).
#include <string>

#include "drav/core/CDRAVUtils.h"
#include "feature_support.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
using namespace drav::core::dravutils;

namespace {

constexpr std::u16string_view kStringNull = u"The input string is NULL";
constexpr std::u16string_view kTableNull = u"The IFeatureClass pointer has not been initialized";
constexpr std::u16string_view kRowNull = u"The IRow pointer has not been initialized";

// Walks a table's subtypes until `match` says so; the HRESULT of the read
// that ended the walk otherwise (S_FALSE at the end of the list).
template <typename Match>
HRESULT walk_subtypes(ITable* table, Match match) {
  auto subtypes = query<ISubtypes>(table);
  if (!subtypes) return E_POINTER;
  ComPtr<IEnumSubtype> list;
  HRESULT hr = subtypes->get_Subtypes(list.put());
  if (FAILED(hr)) return hr;
  if (!list) return E_POINTER;
  for (;;) {
    Bstr name;
    LONG code = 0;
    hr = list->Next(name.put(), &code);
    if (hr != S_OK) return hr;
    if (match(name, code)) return S_OK;
  }
}

// A text literal of a where clause: single quotes around the text, every
// single quote inside doubled.
std::u16string quoted(std::u16string_view text) {
  std::u16string out = u"'";
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  out += u'\'';
  return out;
}

Bstr decimal(LONG value) {
  Variant v(value);
  VariantChangeType(v.get(), v.get(), 0, VT_BSTR);
  return Bstr(v->bstrVal);
}

ComPtr<ICodedValueDomain> coded(IDomain* domain) { return query<ICodedValueDomain>(domain); }

// The domain that the site's fields-filter table names for the row's class,
// subtype and field; null when the table, a matching row or the domain is
// missing, or the domain is no coded value domain.
ComPtr<ICodedValueDomain> filtered_domain(IRow* row, ITable* table, BSTR field_name) {
  ComPtr<ITable> filter_table;
  CDRAVUtils::Table_GetTableFromTable(table, Bstr(u"DRAV_Fields_Filter"), filter_table.put());
  if (!filter_table) return nullptr;
  auto subtypes = query<ISubtypes>(table);
  if (!subtypes) return nullptr;
  LONG index = -1;
  if (FAILED(subtypes->get_SubtypeFieldIndex(&index))) return nullptr;
  LONG code = -9999;
  if (index != -1) {
    Variant v;
    if (FAILED(row->get_Value(index, v.put()))) return nullptr;
    if (v.vt() == VT_NULL || v.vt() == VT_EMPTY) {
      // A row without a subtype value counts as of the default subtype.
      if (FAILED(subtypes->get_DefaultSubtypeCode(&code))) return nullptr;
    } else {
      Variant number;
      if (FAILED(VariantChangeType(number.get(), v.get(), 0, VT_I4))) return nullptr;
      code = number->lVal;
    }
  }
  Bstr class_name;
  if (FAILED(CDRAVUtils::Table_GetName(table, class_name.put()))) return nullptr;
  std::u16string clause = u"FEATURE_CLASS_NAME = " + quoted(class_name.view()) + u" AND SUBTYPE_CODE = " +
                          quoted(decimal(code).view()) + u" AND FIELD_NAME = " + quoted(text_of(field_name));
  ComPtr<IQueryFilter> filter;
  if (FAILED(CoCreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_ALL, IID_IQueryFilter, filter.put_void())) || !filter)
    return nullptr;
  filter->put_WhereClause(Bstr(clause));
  filter->put_SubFields(Bstr(u"DOMAIN_NAME"));
  LONG domain_index = -1;
  if (FAILED(filter_table->FindField(Bstr(u"DOMAIN_NAME"), &domain_index)) || domain_index < 0) return nullptr;
  ComPtr<ICursor> cursor;
  if (FAILED(filter_table->Search(filter.get(), VARIANT_FALSE, cursor.put())) || !cursor) return nullptr;
  ComPtr<IRow> first;
  if (cursor->NextRow(first.put()) != S_OK || !first) return nullptr;
  Variant name;
  if (FAILED(first->get_Value(domain_index, name.put())) || name.vt() == VT_NULL || name.vt() == VT_EMPTY)
    return nullptr;
  if (FAILED(VariantChangeType(name.get(), name.get(), 0, VT_BSTR)) || SysStringLen(name->bstrVal) == 0)
    return nullptr;
  auto dataset = query<IDataset>(table);
  ComPtr<IWorkspace> workspace;
  if (!dataset || FAILED(dataset->get_Workspace(workspace.put()))) return nullptr;
  auto domains = query<IWorkspaceDomains>(workspace.get());
  if (!domains) return nullptr;
  ComPtr<IDomain> domain;
  if (FAILED(domains->get_DomainByName(name->bstrVal, domain.put()))) return nullptr;
  return coded(domain.get());
}

// The domain the first subtype that assigns one gives the field, when it is
// a coded value domain.
ComPtr<ICodedValueDomain> subtype_domain(ITable* table, BSTR field_name) {
  auto subtypes = query<ISubtypes>(table);
  if (!subtypes) return nullptr;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (FAILED(subtypes->get_HasSubtype(&has)) || has != VARIANT_TRUE) return nullptr;
  ComPtr<IEnumSubtype> list;
  if (FAILED(subtypes->get_Subtypes(list.put())) || !list) return nullptr;
  list->Reset();
  for (;;) {
    Bstr name;
    LONG code = 0;
    if (list->Next(name.put(), &code) != S_OK || name.empty()) return nullptr;
    ComPtr<IDomain> domain;
    if (FAILED(subtypes->get_Domain(code, field_name, domain.put()))) continue;
    if (domain) return coded(domain.get());
  }
}

ComPtr<ICodedValueDomain> field_domain(ITable* table, BSTR field_name) {
  ComPtr<IFields> fields;
  if (FAILED(table->get_Fields(fields.put())) || !fields) return nullptr;
  LONG index = -1;
  if (FAILED(fields->FindField(field_name, &index)) || index < 0) return nullptr;
  ComPtr<IField> field;
  if (FAILED(fields->get_Field(index, field.put())) || !field) return nullptr;
  ComPtr<IDomain> domain;
  if (FAILED(field->get_Domain(domain.put())) || !domain) return nullptr;
  return coded(domain.get());
}

}  // namespace

HRESULT CDRAVUtils::Table_GetSubtypeFromName(ITable* ipTable, BSTR sSubtypeName, LONG* lSubtype) {
  if (!sSubtypeName) return report(E_INVALIDARG, kStringNull);
  if (!ipTable) return report(E_INVALIDARG, kTableNull);
  if (!lSubtype) return E_POINTER;
  return walk_subtypes(ipTable, [&](const Bstr& name, LONG code) {
    if (!same_name(name.get(), sSubtypeName)) return false;
    *lSubtype = code;
    return true;
  });
}

HRESULT CDRAVUtils::Table_GetNameFromSubtype(ITable* ipTable, LONG lSubtype, BSTR* bstrSubtypeName) {
  if (!ipTable) return report(E_INVALIDARG, kTableNull);
  if (!bstrSubtypeName) return E_POINTER;
  HRESULT copy_hr = S_OK;
  HRESULT hr = walk_subtypes(ipTable, [&](const Bstr& name, LONG code) {
    if (code != lSubtype) return false;
    copy_hr = write_bstr(name.view(), bstrSubtypeName);
    return true;
  });
  return FAILED(copy_hr) ? copy_hr : hr;
}

HRESULT CDRAVUtils::Row_GetSubtypeCode(IRow* ipRow, VARIANT_BOOL* bHasSubtype, LONG* lSubtypeCode) {
  if (!ipRow) return report(E_INVALIDARG, kRowNull);
  if (!bHasSubtype || !lSubtypeCode) return E_POINTER;
  *bHasSubtype = VARIANT_FALSE;
  *lSubtypeCode = -9999;
  ComPtr<ITable> table;
  HRESULT hr = ipRow->get_Table(table.put());
  if (FAILED(hr)) return hr;
  auto subtypes = query<ISubtypes>(table.get());
  if (!subtypes) return S_OK;
  LONG index = -1;
  if (FAILED(hr = subtypes->get_SubtypeFieldIndex(&index))) return hr;
  if (index == -1) return S_OK;
  Variant v;
  if (FAILED(hr = ipRow->get_Value(index, v.put()))) return hr;
  // A row without a subtype value keeps -9999 as its code.
  if (v.vt() != VT_NULL && v.vt() != VT_EMPTY) {
    Variant number;
    if (FAILED(hr = VariantChangeType(number.get(), v.get(), 0, VT_I4))) return hr;
    *lSubtypeCode = number->lVal;
  }
  *bHasSubtype = VARIANT_TRUE;
  return S_OK;
}

HRESULT CDRAVUtils::Query_CreateSubtypeClause(IFeatureClass* ipFeatClass, BSTR strSubtype, VARIANT_BOOL bEquals,
                                              BSTR* strClause) {
  if (!ipFeatClass) return report(E_INVALIDARG, u"The input feature class is NULL");
  if (!strSubtype) return report(E_INVALIDARG, u"The input subtype name is NULL");
  if (!strClause) return report(E_POINTER, u"The output pointer is NULL");
  auto table = query<ITable>(ipFeatClass);
  if (!table) return E_POINTER;
  LONG code = -1;
  HRESULT hr = Table_GetSubtypeFromName(table.get(), strSubtype, &code);
  if (FAILED(hr)) return hr;
  if (code < 0) return E_INVALIDARG;
  auto subtypes = query<ISubtypes>(ipFeatClass);
  if (!subtypes) return E_POINTER;
  Bstr field;
  if (FAILED(hr = subtypes->get_SubtypeFieldName(field.put()))) return hr;
  std::u16string clause(field.view());
  clause += is_set(bEquals) ? u" = " : u" <> ";
  clause += decimal(code).view();
  return write_bstr(clause, strClause);
}

HRESULT CDRAVUtils::Table_GetTableFromTable(ITable* pInputTable, BSTR bstrFindTableName, ITable** pRetrievedTable) {
  if (!pInputTable || SysStringLen(bstrFindTableName) == 0) return S_OK;
  if (!pRetrievedTable) return E_POINTER;
  // Failures on the way leave the result as it was; the operation succeeds.
  auto dataset = query<IDataset>(pInputTable);
  if (!dataset) return S_OK;
  ComPtr<IWorkspace> workspace;
  dataset->get_Workspace(workspace.put());
  auto fws = query<IFeatureWorkspace>(workspace.get());
  auto syntax = query<ISQLSyntax>(workspace.get());
  if (!fws || !syntax) return S_OK;
  Bstr db, owner, table, input_name, input_db, input_owner, input_table, qualified;
  syntax->ParseTableName(bstrFindTableName, db.put(), owner.put(), table.put());
  dataset->get_Name(input_name.put());
  syntax->ParseTableName(input_name.get(), input_db.put(), input_owner.put(), input_table.put());
  syntax->QualifyTableName(input_db.get(), input_owner.get(), table.get(), qualified.put());
  ComPtr<ITable> found;
  if (SUCCEEDED(fws->OpenTable(qualified.get(), found.put())) && found)
    *pRetrievedTable = found.detach();
  else
    SetErrorInfo(0, nullptr);  // not found is no failure here
  return S_OK;
}

HRESULT CDRAVUtils::Row_GetCodedValueDomain(IRow* ipRow, BSTR sFieldName, ICodedValueDomain** ipCodedValueDomain) {
  if (!ipRow) return report(E_INVALIDARG, kRowNull);
  if (!sFieldName) return report(E_INVALIDARG, kStringNull);
  if (!ipCodedValueDomain)
    return report(E_INVALIDARG,
                  u"The return object (ipCodedValueDomain) is null. (Does not point to a raw interface pointer).");
  ComPtr<ITable> table;
  if (FAILED(ipRow->get_Table(table.put())) || !table) return report(E_FAIL, u"Could not get the table of the row.");
  ComPtr<ICodedValueDomain> result = filtered_domain(ipRow, table.get(), sFieldName);
  if (!result) result = subtype_domain(table.get(), sFieldName);
  if (!result) result = field_domain(table.get(), sFieldName);
  if (result) *ipCodedValueDomain = result.detach();
  SetErrorInfo(0, nullptr);  // failed lookups that fell through are no failure
  return S_OK;
}
