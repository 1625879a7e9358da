// Rows, row buffers and fields: typed reads of a row's values, typed writes
// into a row buffer by field name, copying attributes between rows, equality
// of tables and rows, the fields two collections share, field editability,
// a new GUID key in "GFID", and the object IDs of rows matching a value.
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

// typed_value reports these four texts for the Row_GetValue methods as well as for the
// Row_FindValue methods they name, because both families end in the same type check.
constexpr std::u16string_view kNotBSTR =
    u"ERROR: 'Value not of type BSTR' occured inside CDRAVUtils::Row_FindValueBSTR(IRow*, BSTR , BSTR*)";
constexpr std::u16string_view kNotDouble =
    u"ERROR: 'Value not of type double' occured inside CDRAVUtils::Row_FindValueDOUBLE(IRow*, BSTR , double*)";
constexpr std::u16string_view kNotLong =
    u"ERROR: 'Value not of type long' occured inside CDRAVUtils::Row_FindValueLONG(IRow*, BSTR , long*)";
constexpr std::u16string_view kNotShort =
    u"ERROR: 'Value not of type short' occured inside CDRAVUtils::Row_FindValueSHORT(IRow*, BSTR , short*)";

constexpr std::u16string_view kRowNull = u"The row pointer has not been initialized.";
constexpr std::u16string_view kResultNull = u"The return object (bIsEqual) is null.";
constexpr std::u16string_view kNameInvalid = u"Input string is invalid";
constexpr std::u16string_view kBufferNull =
    u"The return object (ipRowBuff) is null. (Does not point to a raw interface pointer)";

// Steps 2 to 4 of every typed getter, on a value already read.
template <typename T>
HRESULT typed_value(Variant& v, VARIANT_BOOL bAllowNull, VARTYPE accepted, std::u16string_view message, T* out,
                    T VARIANT::*member) {
  // An allowed NULL returns S_FALSE and leaves *out as the caller set it. S_FALSE passes
  // SUCCEEDED, so a caller that allows NULL has to compare the result with S_OK before using the
  // value. When NULL is not allowed it falls through to the type check below and fails there.
  if (is_set(bAllowNull) && v.vt() == VT_NULL) return S_FALSE;
  // The variant type must match exactly; nothing is converted or widened. A VT_I2 value read
  // through a LONG getter, for example, gives E_FAIL although the number would fit.
  if (v.vt() != accepted) return report(E_FAIL, message);
  *out = v.get()->*member;
  return S_OK;
}

// The text version of typed_value is separate because a BSTR cannot simply be assigned out: the
// one in v goes away with v. The caller receives a copy of its own and must free it with
// SysFreeString.
HRESULT typed_value(Variant& v, VARIANT_BOOL bAllowNull, BSTR* out) {
  if (is_set(bAllowNull) && v.vt() == VT_NULL) return S_FALSE;
  if (v.vt() != VT_BSTR) return report(E_FAIL, kNotBSTR);
  BSTR text = v->bstrVal;
  // A VT_BSTR holding a null pointer is a valid empty text in COM, so it succeeds with a null
  // output. This differs from VT_NULL, which gives S_FALSE or E_FAIL.
  if (!text) {
    *out = nullptr;
    return S_OK;
  }
  // Copying by SysStringLen rather than up to a terminator keeps texts with embedded zero
  // characters whole.
  BSTR copy = SysAllocStringLen(text, SysStringLen(text));
  if (!copy) return E_OUTOFMEMORY;
  *out = copy;
  return S_OK;
}

// Step 4 for each kind of output.
HRESULT typed_out(Variant& v, VARIANT_BOOL bAllowNull, BSTR* out) { return typed_value(v, bAllowNull, out); }
// The type of the output pointer picks the overload, and with it the accepted VARTYPE, the error
// text and the union member read: double goes with VT_R8, LONG with VT_I4, SHORT with VT_I2. These
// three must stay in step, since reading another member would reinterpret the bits.
HRESULT typed_out(Variant& v, VARIANT_BOOL bAllowNull, double* out) {
  return typed_value(v, bAllowNull, VT_R8, kNotDouble, out, &VARIANT::dblVal);
}
HRESULT typed_out(Variant& v, VARIANT_BOOL bAllowNull, LONG* out) {
  return typed_value(v, bAllowNull, VT_I4, kNotLong, out, &VARIANT::lVal);
}
HRESULT typed_out(Variant& v, VARIANT_BOOL bAllowNull, SHORT* out) {
  return typed_value(v, bAllowNull, VT_I2, kNotShort, out, &VARIANT::iVal);
}

// A typed getter: the output test, the read of the value by `read`, then
// the typed output.
template <typename T, typename Read>
HRESULT read_typed(T* out, VARIANT_BOOL bAllowNull, const Read& read) {
  // The output is tested before `read` runs, so a null output costs no access to the row. Unlike a
  // wrong type, it is not reported with a message.
  if (!out) return E_POINTER;
  Variant v;
  HRESULT hr = read(v);
  if (FAILED(hr)) return hr;
  return typed_out(v, bAllowNull, out);
}

// The value at a position of the row.
template <typename T>
HRESULT read_at(IRow* row, LONG index, VARIANT_BOOL bAllowNull, T* out) {
  return read_typed(out, bAllowNull, [&](Variant& v) {
    if (!row) return E_POINTER;
    return row->get_Value(index, v.put());
  });
}

// The value of the row's field of that name.
template <typename T>
HRESULT read_named(IRow* row, BSTR name, VARIANT_BOOL bAllowNull, T* out) {
  // Row_FindValueVARIANT does its own null tests and reports its own failures, so a failed lookup
  // or read comes back with its message already set and read_typed only passes the code on.
  return read_typed(out, bAllowNull, [&](Variant& v) { return CDRAVUtils::Row_FindValueVARIANT(row, name, v.put()); });
}

// The position of a field of a row buffer; -1 when it has none of that name.
HRESULT buffer_field(IRowBuffer* buffer, BSTR name, LONG& index) {
  ComPtr<IFields> fields;
  HRESULT hr = buffer->get_Fields(fields.put());
  if (FAILED(hr)) return hr;
  if (!fields) return E_POINTER;
  // Set before the lookup so that put_named can tell a missing field from a found one by comparing
  // with -1.
  index = -1;
  return fields->FindField(name, &index);
}

// Steps 2 to 5 of the setters: the buffer test, the lookup and the write.
template <typename MakeValue>
HRESULT put_named(BSTR name, IRowBuffer* buffer, MakeValue make_value) {
  if (!buffer) return report(E_POINTER, kBufferNull);
  LONG index = -1;
  HRESULT hr = buffer_field(buffer, name, index);
  if (FAILED(hr)) return hr;
  // A buffer without the field is not an error: S_FALSE says that nothing was written. Callers
  // that need the write must test for S_OK, not just SUCCEEDED.
  if (index == -1) return S_FALSE;
  // The value is built by a callable, so allocation and conversion take place only once the buffer
  // and the field are known to exist.
  Variant v = make_value();
  return buffer->put_Value(index, *v.get());
}

// A literal value of a where clause: a number, or a text in single quotes
// with every single quote inside doubled.
bool is_literal(std::u16string_view s) {
  // A lone quote inside would end the text early and leave the rest to be read as part of the
  // clause, so inner quotes must come in pairs. 'O''Brien' passes: the first inner quote finds its
  // partner and ++i steps over it. 'O'Brien' fails at the single quote, and '' passes as the empty
  // text.
  if (s.size() >= 2 && s.front() == u'\'' && s.back() == u'\'') {
    std::u16string_view inner = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != u'\'') continue;
      if (i + 1 >= inner.size() || inner[i + 1] != u'\'') return false;
      ++i;
    }
    return true;
  }
  std::size_t i = 0;
  // Moves i past a run of digits and returns the length of the run, so a result of 0 means there
  // was no digit at this position.
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  std::size_t whole = digits(), fraction = 0;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    fraction = digits();
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "-", "." and the
  // empty text fail with 0 + 0.
  if (whole + fraction == 0) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
    // An exponent mark needs digits after it: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
    if (digits() == 0) return false;
  }
  // The number must use up the whole text. For "-12.5e3" i ends at 7, the size, and the text
  // passes; for "12 x" it stops at 2 of 4 and the text is refused. Surrounding blanks are refused
  // the same way.
  return i == s.size();
}

// A field name as the where-clause language reads it bare.
bool is_identifier(std::u16string_view s) {
  // Only ASCII letters, underscores and, after the first character, digits are taken: "A1" passes,
  // "1A" does not. Names with a dot, blank, quote or accented letter are refused too, even if a
  // table has such a field.
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    bool digit = c >= u'0' && c <= u'9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Whether a field is left out of common field subsets: geometry fields and
// fields with a geometry definition. (Raster definitions are asked through
// the platform's extended field interface, which this platform's fields do
// not offer: none has one.)
HRESULT skipped_in_subset(IField* field, halvexFieldType type, bool& skip) {
  // A geometry field is decided by its type alone. Other fields are asked for a geometry
  // definition, and failure of that call is passed up rather than taken as "no definition".
  skip = type == halvexFieldTypeGeometry;
  if (skip) return S_OK;
  ComPtr<IGeometryDef> def;
  HRESULT hr = field->get_GeometryDef(def.put());
  if (FAILED(hr)) return hr;
  skip = def != nullptr;
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------- value getters

HRESULT CDRAVUtils::Row_GetValueBSTR(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, BSTR* pValue) {
  return read_at(pRow, lFieldIndex, bAllowNull, pValue);
}

HRESULT CDRAVUtils::Row_GetValueDOUBLE(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, double* pValue) {
  return read_at(pRow, lFieldIndex, bAllowNull, pValue);
}

HRESULT CDRAVUtils::Row_GetValueLONG(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, LONG* pValue) {
  return read_at(pRow, lFieldIndex, bAllowNull, pValue);
}

HRESULT CDRAVUtils::Row_GetValueSHORT(IRow* pRow, LONG lFieldIndex, VARIANT_BOOL bAllowNull, SHORT* pValue) {
  return read_at(pRow, lFieldIndex, bAllowNull, pValue);
}

// The name is not tested for null here but handed to FindField as it is. The VARIANT written to
// pValue belongs to the caller, who clears it; read_named passes the slot of its own Variant.
HRESULT CDRAVUtils::Row_FindValueVARIANT(IRow* pRow, BSTR bstrFieldName, VARIANT* pValue) {
  if (!pRow || !pValue) return E_POINTER;
  ComPtr<IFields> fields;
  HRESULT hr = pRow->get_Fields(fields.put());
  if (FAILED(hr))
    return report(hr, u"ERROR: 'IRow->get_Fields(IFields*) failed' occured inside "
                      u"CDRAVUtils::Row_FindValueVARIANT(IRow*, BSTR , VARIANT*)");
  if (!fields) return E_POINTER;
  LONG index = -1;
  hr = fields->FindField(bstrFieldName, &index);
  if (FAILED(hr))
    return report(hr, u"ERROR: 'IFields->FindField(BSTR, long*) failed' occured inside "
                      u"CDRAVUtils::Row_FindValueVARIANT(IRow*, BSTR , VARIANT*)");
  // A name that is not found goes to the read as -1; the platform refuses it.
  hr = pRow->get_Value(index, pValue);
  if (FAILED(hr))
    return report(hr, u"ERROR: 'IRow->get_Value(VARIANT) failed' occured inside "
                      u"CDRAVUtils::Row_FindValueVARIANT(IRow*, BSTR , VARIANT*)");
  return S_OK;
}

HRESULT CDRAVUtils::Row_FindValueBSTR(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, BSTR* pValue) {
  return read_named(pRow, bstrFieldName, bAllowNull, pValue);
}

HRESULT CDRAVUtils::Row_FindValueDOUBLE(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, double* pValue) {
  return read_named(pRow, bstrFieldName, bAllowNull, pValue);
}

HRESULT CDRAVUtils::Row_FindValueLONG(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, LONG* pValue) {
  return read_named(pRow, bstrFieldName, bAllowNull, pValue);
}

HRESULT CDRAVUtils::Row_FindValueSHORT(IRow* pRow, BSTR bstrFieldName, VARIANT_BOOL bAllowNull, SHORT* pValue) {
  return read_named(pRow, bstrFieldName, bAllowNull, pValue);
}

// ---------------------------------------------------------------- row buffer setters

HRESULT CDRAVUtils::RowBuffer_PutStringValue(BSTR sFieldName, BSTR sValue, IRowBuffer* ipRowBuff) {
  // The name is tested before the buffer, so when both are null the caller gets E_INVALIDARG
  // rather than the E_POINTER of put_named.
  if (!sFieldName) return report(E_INVALIDARG, kNameInvalid);
  return put_named(sFieldName, ipRowBuff, [&] {
    // A null text is written as an empty text, never as NULL.
    return Variant(Bstr(text_of(sValue)));
  });
}

HRESULT CDRAVUtils::RowBuffer_PutStringToLongValue(BSTR sFieldName, BSTR sValue, IRowBuffer* ipRowBuff) {
  if (!sFieldName) return report(E_INVALIDARG, kNameInvalid);
  return put_named(sFieldName, ipRowBuff, [&] {
    Variant v;
    v.get()->vt = VT_BSTR;
    // The variant needs a BSTR of its own, because the conversion in place frees the old text and
    // sValue still belongs to the caller.
    v.get()->bstrVal = sValue ? SysAllocStringLen(sValue, SysStringLen(sValue)) : nullptr;
    // A text that does not convert goes on as text; the write decides.
    VariantChangeType(v.get(), v.get(), 0, VT_I4);
    return v;
  });
}

HRESULT CDRAVUtils::RowBuffer_PutLongToStringValue(BSTR sFieldName, LONG lValue, IRowBuffer* ipRowBuff) {
  // The name is passed on as it is, null included.
  return put_named(sFieldName, ipRowBuff, [&] {
    Variant v(lValue);
    // Converts in place, so 42 becomes the text "42" before the write.
    VariantChangeType(v.get(), v.get(), 0, VT_BSTR);
    return v;
  });
}

HRESULT CDRAVUtils::RowBuffer_PutLongValue(BSTR sFieldName, LONG lValue, IRowBuffer* ipRowBuff) {
  if (!sFieldName) return report(E_INVALIDARG, kNameInvalid);
  return put_named(sFieldName, ipRowBuff, [&] { return Variant(lValue); });
}

// ---------------------------------------------------------------- copying and equality

HRESULT CDRAVUtils::Row_CopyAttributes(IRow* ipSourceRow, IRow* ipDestinationRow, VARIANT_BOOL bCopyShape,
                                       VARIANT_BOOL bCopyGUIDs) {
  // Copies what it can, field by field: a field that cannot be read is skipped and the loop goes
  // on, so S_OK does not mean that every value arrived. Values are only put into the destination
  // row; no Store is called here, so saving them is left to the caller.
  if (!ipSourceRow || !ipDestinationRow) return report(E_INVALIDARG, kRowNull);
  ComPtr<IFields> source_fields, destination_fields;
  ipSourceRow->get_Fields(source_fields.put());
  ipDestinationRow->get_Fields(destination_fields.put());
  if (!source_fields || !destination_fields) return S_OK;
  LONG count = 0, destination_count = 0;
  source_fields->get_FieldCount(&count);
  destination_fields->get_FieldCount(&destination_count);
  // The destination's field names, read once: values go to the field of the
  // same name (letter case counts), wherever the destination has it.
  std::vector<Bstr> destination_names(static_cast<std::size_t>(std::max<LONG>(destination_count, 0)));
  // The names keep the destination's field positions, so an index found in this list can be passed
  // straight to put_Value. Reading them once avoids asking the platform again for each source
  // field.
  for (LONG j = 0; j < destination_count; ++j) {
    ComPtr<IField> f;
    if (SUCCEEDED(destination_fields->get_Field(j, f.put())) && f) f->get_Name(destination_names[j].put());
  }
  Bstr gfid(u"GFID");
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IField> field;
    if (FAILED(source_fields->get_Field(i, field.put())) || !field) continue;
    // Starting at false makes a field whose editability cannot be read count as read-only and be
    // skipped. The flag asked is that of the source field; the destination field's own flag is not
    // consulted.
    VARIANT_BOOL editable = VARIANT_FALSE;
    field->get_Editable(&editable);
    if (editable != VARIANT_TRUE) continue;
    halvexFieldType type = halvexFieldTypeString;
    field->get_Type(&type);
    // Object IDs are assigned by the geodatabase and identify the row within its table, so they
    // are left out even if the field claims to be editable.
    if (type == halvexFieldTypeOID) continue;
    Bstr name;
    field->get_Name(name.put());
    // The row's own GUID key is never copied.
    if (same_name(name.get(), gfid.get())) continue;
    if (type == halvexFieldTypeGeometry) {
      if (!is_set(bCopyShape)) continue;
      // Shapes go through IFeature instead of get_Value, and as a copy, so that the two rows do
      // not share one geometry object that a later edit would change in both. Rows that are not
      // features are passed over. The shape needs no name match, since it is set on the feature
      // itself.
      auto source = query<IFeature>(ipSourceRow);
      auto destination = query<IFeature>(ipDestinationRow);
      if (!source || !destination) continue;
      ComPtr<IGeometry> copy;
      if (SUCCEEDED(source->get_ShapeCopy(copy.put()))) destination->putref_Shape(copy.get());
      continue;
    }
    // GUID and global ID values usually identify one row, so they are copied only on request. The
    // "GFID" field was already skipped above, whatever bCopyGUIDs says.
    if ((type == halvexFieldTypeGUID || type == halvexFieldTypeGlobalID) && !is_set(bCopyGUIDs)) continue;
    LONG target = -1;
    for (LONG j = 0; j < destination_count; ++j)
      if (same_name(destination_names[j].get(), name.get())) {
        target = j;
        break;
      }
    // A source field without a namesake in the destination is dropped silently. Otherwise the
    // positions may differ: "NAME" at 3 in the source can be written to 5 in the destination.
    if (target < 0) continue;
    Variant v;
    if (FAILED(ipSourceRow->get_Value(i, v.put()))) continue;
    ipDestinationRow->put_Value(target, *v.get());
  }
  return S_OK;
}

// Two tables count as equal when their dataset names match and their workspaces are equal; rows
// and fields are not compared. The name is checked first, which spares the workspace comparison
// for most unlike pairs.
HRESULT CDRAVUtils::Table_IsEqual(ITable* ipTable1, ITable* ipTable2, VARIANT_BOOL* bIsEqual) {
  if (!ipTable1 || !ipTable2) return report(E_INVALIDARG, u"The table pointer has not been initialized.");
  if (!bIsEqual) return report(E_INVALIDARG, kResultNull);
  *bIsEqual = VARIANT_FALSE;
  auto d1 = query<IDataset>(ipTable1);
  auto d2 = query<IDataset>(ipTable2);
  if (!d1 || !d2) return E_POINTER;
  Bstr n1, n2;
  HRESULT hr = d1->get_Name(n1.put());
  if (SUCCEEDED(hr)) hr = d2->get_Name(n2.put());
  if (FAILED(hr)) return hr;
  if (!same_name(n1.get(), n2.get())) return S_OK;
  ComPtr<IWorkspace> w1, w2;
  hr = d1->get_Workspace(w1.put());
  if (SUCCEEDED(hr)) hr = d2->get_Workspace(w2.put());
  if (FAILED(hr)) return hr;
  hr = Workspace_IsWorkspaceEqual(w1.get(), w2.get(), bIsEqual);
  // Any success code of the comparison becomes S_OK; the answer itself is in *bIsEqual.
  // Row_IsEqual relies on that when it returns this result for rows of different tables.
  return FAILED(hr) ? hr : S_OK;
}

// The tables are compared before the object IDs because an ID is unique only within its table: row
// 7 of one table and row 7 of another are different rows. Field values are not compared, so two
// row objects for the same record are equal even if one has been edited.
HRESULT CDRAVUtils::Row_IsEqual(IRow* ipRow1, IRow* ipRow2, VARIANT_BOOL* bIsEqual) {
  if (!ipRow1 || !ipRow2) return report(E_INVALIDARG, kRowNull);
  if (!bIsEqual) return report(E_INVALIDARG, kResultNull);
  *bIsEqual = VARIANT_FALSE;
  ComPtr<ITable> t1, t2;
  HRESULT hr = ipRow1->get_Table(t1.put());
  if (SUCCEEDED(hr)) hr = ipRow2->get_Table(t2.put());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL tables = VARIANT_FALSE;
  hr = Table_IsEqual(t1.get(), t2.get(), &tables);
  if (FAILED(hr) || tables != VARIANT_TRUE) return hr;
  LONG oid1 = -1, oid2 = -1;
  hr = ipRow1->get_OID(&oid1);
  if (FAILED(hr)) return hr;
  hr = ipRow2->get_OID(&oid2);
  *bIsEqual = vbool(SUCCEEDED(hr) && oid1 == oid2);
  return hr;
}

// Builds new fields that carry just the name and type of each common field; length, alias, domain
// and the like are not taken over. The order follows the first collection. With A (string), B
// (double) in the first and B (double), A (long) in the second, the result holds only B, because A
// differs in type.
HRESULT CDRAVUtils::Fields_GetCommonFieldSubset(IFields* ipFieldCollection1, IFields* ipFieldCollection2,
                                                IFields** ipCommonFieldCollection) {
  if (!ipFieldCollection1 || !ipFieldCollection2 || !ipCommonFieldCollection) return E_POINTER;
  *ipCommonFieldCollection = nullptr;
  ComPtr<IFieldsEdit> common;
  HRESULT hr = CoCreateInstance(CLSID_Fields, nullptr, CLSCTX_ALL, IID_IFieldsEdit, common.put_void());
  if (FAILED(hr)) return hr;
  if (!common) return E_FAIL;
  LONG n1 = 0, n2 = 0;
  if (FAILED(hr = ipFieldCollection1->get_FieldCount(&n1))) return hr;
  if (FAILED(hr = ipFieldCollection2->get_FieldCount(&n2))) return hr;
  // When either collection is empty the loop is passed over and the caller gets an empty
  // collection with S_OK, not a null pointer.
  if (n1 >= 1 && n2 >= 1) {
    for (LONG i = 0; i < n1; ++i) {
      ComPtr<IField> first;
      if (FAILED(hr = ipFieldCollection1->get_Field(i, first.put()))) return hr;
      if (!first) return E_POINTER;
      Bstr name;
      halvexFieldType type = halvexFieldTypeString;
      if (FAILED(hr = first->get_Name(name.put())) || FAILED(hr = first->get_Type(&type))) return hr;
      bool skip = false;
      if (FAILED(hr = skipped_in_subset(first.get(), type, skip))) return hr;
      if (skip) continue;
      bool partner = false;
      for (LONG j = 0; j < n2 && !partner; ++j) {
        ComPtr<IField> second;
        if (FAILED(hr = ipFieldCollection2->get_Field(j, second.put()))) return hr;
        if (!second) return E_POINTER;
        Bstr name2;
        halvexFieldType type2 = halvexFieldTypeString;
        if (FAILED(hr = second->get_Name(name2.put())) || FAILED(hr = second->get_Type(&type2))) return hr;
        if (FAILED(hr = skipped_in_subset(second.get(), type2, skip))) return hr;
        if (skip) continue;
        // Name and type must both agree. A field with the right name but another type does not end
        // the search; the loop runs on until a full match or the end of the second collection.
        partner = same_name(name.get(), name2.get()) && type == type2;
      }
      if (!partner) continue;
      ComPtr<IFieldEdit> field;
      if (FAILED(hr = CoCreateInstance(CLSID_Field, nullptr, CLSCTX_ALL, IID_IFieldEdit, field.put_void()))) return hr;
      if (!field) return E_FAIL;
      if (FAILED(hr = field->put_Name(name.get())) || FAILED(hr = field->put_Type(type))) return hr;
      if (FAILED(hr = common->AddField(field.get()))) return hr;
    }
  }
  // QueryInterface gives the caller a reference of its own, which outlives the one `common`
  // releases on return. On the failure paths above the output stays null.
  return common->QueryInterface(IID_IFields, reinterpret_cast<void**>(ipCommonFieldCollection));
}

HRESULT CDRAVUtils::Table_IsFieldEditable(ITable* ipTable, BSTR sFieldName, VARIANT_BOOL* bIsEditable) {
  if (!ipTable) return report(E_INVALIDARG, u"The ITable pointer has not been initialized");
  if (!sFieldName) return report(E_INVALIDARG, u"The input string is NULL");
  if (!bIsEditable)
    return report(E_INVALIDARG, u"The return boolean is null. (Does not point to a raw interface pointer).");
  *bIsEditable = VARIANT_FALSE;
  ComPtr<IFields> fields;
  HRESULT hr = ipTable->get_Fields(fields.put());
  if (FAILED(hr)) return hr;
  if (!fields) return E_POINTER;
  LONG index = -1;
  if (FAILED(hr = fields->FindField(sFieldName, &index))) return hr;
  // An unknown field name counts as not editable, with S_OK; the caller cannot tell it from a
  // read-only field by the result.
  if (index == -1) return S_OK;
  ComPtr<IField> field;
  if (FAILED(hr = fields->get_Field(index, field.put()))) return hr;
  if (!field) return E_POINTER;
  VARIANT_BOOL editable = VARIANT_FALSE;
  if (FAILED(hr = field->get_Editable(&editable))) return hr;
  *bIsEditable = vbool(editable == VARIANT_TRUE);
  return S_OK;
}

// Writes a fresh GUID over whatever "GFID" holds, without looking at the old value, so calling it
// on an object that already has a key changes that key. Objects without the field, with a
// read-only one, or with one that is neither text nor GUID are left alone with S_OK. The object is
// not stored here.
HRESULT CDRAVUtils::Object_PopulateGFIDField(IObject* pObject) {
  if (!pObject) return E_POINTER;
  ComPtr<IFields> fields;
  if (FAILED(pObject->get_Fields(fields.put())) || !fields) return S_OK;
  LONG index = -1;
  Bstr gfid(u"GFID");
  if (FAILED(fields->FindField(gfid.get(), &index)) || index < 0) return S_OK;
  ComPtr<IField> field;
  if (FAILED(fields->get_Field(index, field.put())) || !field) return S_OK;
  VARIANT_BOOL editable = VARIANT_FALSE;
  halvexFieldType type = halvexFieldTypeString;
  if (FAILED(field->get_Editable(&editable)) || editable == VARIANT_FALSE) return S_OK;
  if (FAILED(field->get_Type(&type))) return S_OK;
  GUID guid{};
  CoCreateGuid(&guid);
  LPOLESTR text = nullptr;
  HRESULT hr = StringFromCLSID(guid, &text);
  if (FAILED(hr)) return hr;
  std::u16string braced(text ? text : u"");
  // StringFromCLSID allocates the text with the COM task allocator, so it is copied into `braced`
  // first and then released with the matching call.
  CoTaskMemFree(text);
  Variant value;
  // The GUID text has 38 characters, with braces at positions 0 and 37. A text field gets the 36
  // between them from substr(1, 36); a GUID field gets the braced form.
  if (type == halvexFieldTypeString)
    value = Variant(Bstr(std::u16string_view(braced).substr(1, 36)));
  else if (type == halvexFieldTypeGUID)
    value = Variant(Bstr(braced));
  else
    return S_OK;
  pObject->put_Value(index, *value.get());
  return S_OK;
}

// bstrMatch must arrive as a finished literal, since no quotes are added here: 42 for a number
// field, 'Main' with its quotes for a text field. A bare Main is refused with E_INVALIDARG.
HRESULT CDRAVUtils::Table_GetIDsByFieldMatch(ITable* ipTable, BSTR bstrField, BSTR bstrMatch, IEnumIDs** ppEnumIDs) {
  if (!ipTable || !bstrField || !bstrMatch || !ppEnumIDs) return E_POINTER;
  *ppEnumIDs = nullptr;
  auto dataset = query<IDataset>(ipTable);
  if (!dataset) return E_POINTER;
  ComPtr<IWorkspace> workspace;
  HRESULT hr = dataset->get_Workspace(workspace.put());
  if (FAILED(hr)) return hr;
  // Only a field of the table and one literal value make the where clause:
  // nothing else of the caller's text reaches it.
  LONG index = -1;
  if (FAILED(hr = ipTable->FindField(bstrField, &index))) return hr;
  std::u16string_view field = text_of(bstrField), match = text_of(bstrMatch);
  // The two checks cover different things: index shows that the table has the field, is_identifier
  // that its name can stand unquoted in the clause. Both are needed because the caller's own
  // spelling is what gets joined into it.
  if (index < 0 || !is_identifier(field) || !is_literal(match)) return E_INVALIDARG;
  ComPtr<IQueryFilter> filter;
  if (FAILED(hr = CoCreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_ALL, IID_IQueryFilter, filter.put_void())))
    return hr;
  if (FAILED(hr = filter->put_SubFields(bstrField))) return hr;
  // Field NAME and match 'O''Brien' give NAME = 'O''Brien'. The doubled quote is kept, as the
  // clause language reads it as one.
  std::u16string clause(field);
  clause += u" = ";
  clause += match;
  if (FAILED(hr = filter->put_WhereClause(Bstr(clause)))) return hr;
  ComPtr<ISelectionSet> selection;
  hr = ipTable->Select(filter.get(), halvexSelectionTypeIDSet, halvexSelectionOptionNormal, workspace.get(),
                       selection.put());
  if (FAILED(hr)) return hr;
  if (!selection) return E_POINTER;
  if (FAILED(hr = selection->IDs(ppEnumIDs))) return hr;
  LONG count = 0;
  // The enumerator has already been handed out by now, so it is taken back before failing;
  // otherwise the caller would hold a reference along with an error code and probably leak it.
  if (FAILED(hr = selection->get_Count(&count))) {
    (*ppEnumIDs)->Release();
    *ppEnumIDs = nullptr;
    return hr;
  }
  // No match gives S_FALSE, but the enumerator is still set, so the caller has to release it in
  // this case as well.
  if (count < 1) return S_FALSE;
  return (*ppEnumIDs)->Reset();
}
