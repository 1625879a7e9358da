// CMTMaskingRule: a masking rule's row, its values and its class version
// (see MTMaskingRule.h).
#include "drav/catalog/versions/MTMaskingRule.h"

#include <string>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include <drav/core/unfit_text.h>

namespace drav::catalog {

namespace {

// A column that holds a number: false (and nothing read) for a null or
// empty value and for one that does not convert.
bool number_of(Variant& value, VARTYPE type) {
  // An empty variant can convert to 0 under COM rules, so it is turned away before change_type.
  // Otherwise a column without a value would overwrite the member with 0.
  if (value.vt() == VT_EMPTY || value.vt() == VT_NULL) return false;
  // SysStringLen gives 0 for a null BSTR as well as for an empty one, so both count as having no
  // value.
  if (value.vt() == VT_BSTR && SysStringLen(value->bstrVal) == 0) return false;
  // The conversion happens in place, so after true the caller may read the union member that
  // belongs to type. With VT_I4, a text "2" becomes lVal 2, while "abc" fails to convert and gives
  // false.
  return value.vt() == type || SUCCEEDED(value.change_type(type));
}

}  // namespace

// ---------------------------------------------------------------- loading, creation, rows

HRESULT CMTMaskingRule::FindMaskingRuleFields() {
  // The column positions are looked up through fields_, so the rule must have its fields before
  // the first call.
  if (!fields_) return E_FAIL;
  // idx_input_ doubles as the marker that the look-up is done. While it is -1 the columns are
  // still to be found. After that the stored positions are reused, so InitFromRow and a later Sync
  // share one look-up.
  if (idx_input_ != -1) return S_OK;
  static const Bstr input(u"INPUTLAYER"), output(u"OUTPUTLAYER"), margin(u"MARGIN"), units(u"MARGINUNITS"),
      mask(u"MASKTYPE"), placed(u"PLACEDANNOONLY"), transfer(u"TRANSFERATTRIBUTES"), version(u"CLASSVERSIONID");
  // Each column name is paired with the member that receives its position. A new column needs its
  // name here and matching steps in read_values and Sync.
  return find_fields(fields_.get(), {{input, &idx_input_},
                                     {output, &idx_output_},
                                     {margin, &idx_margin_},
                                     {units, &idx_units_},
                                     {mask, &idx_mask_},
                                     {placed, &idx_placed_},
                                     {transfer, &idx_transfer_},
                                     {version, &idx_version_}});
}

// Copies the row's columns into the members, for both the first load and a Sync from the row. The
// idx_ members must be filled by then. A numeric column for which number_of gives false leaves its
// member at the value it had, and the read goes on. A failing HRESULT from a column ends it.
HRESULT CMTMaskingRule::read_values() {
  IRowBuffer* row = row_.get();
  for (auto [index, member] : {std::pair{idx_input_, &input_layer_}, std::pair{idx_output_, &output_layer_}}) {
    if (HRESULT hr = drav::cdb::read_text(row, index, *member); FAILED(hr)) return hr;
  }
  Variant value;
  if (HRESULT hr = row->get_Value(idx_margin_, value.put()); FAILED(hr)) return hr;
  if (number_of(value, VT_R8)) margin_ = value->dblVal;
  if (HRESULT hr = row->get_Value(idx_units_, value.put()); FAILED(hr)) return hr;
  // The number is kept without a range check. get_MarginUnits casts it to the enum when it is
  // asked for.
  if (number_of(value, VT_I4)) units_ = value->lVal;
  if (HRESULT hr = drav::cdb::read_text(row, idx_mask_, mask_type_); FAILED(hr)) return hr;
  if (HRESULT hr = row->get_Value(idx_placed_, value.put()); FAILED(hr)) return hr;
  // Whatever non-zero number the column holds becomes VARIANT_TRUE, so a stored 1 and a stored -1
  // read the same and the member is left with one of the two standard values.
  if (number_of(value, VT_I4)) placed_anno_only_ = value->lVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  if (HRESULT hr = drav::cdb::read_text(row, idx_transfer_, transfer_attributes_); FAILED(hr)) return hr;
  return version_.read(row, idx_version_);
}

// The base class goes first because the two later steps work on the members fields_ and row_, not
// on the row argument. The columns must then be found before read_values uses their positions.
HRESULT CMTMaskingRule::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  if (HRESULT hr = FindMaskingRuleFields(); FAILED(hr)) return hr;
  return read_values();
}

// Fills a fresh rule in three stages: the name is checked, InitNewNamed sets up the named object
// on the row, then the rule's own values are stored. Those values go straight into the members and
// not through the put_ methods, each of which would call object_changed while the rule is half
// filled. The closing put_PCatClassVersion makes that call once, with everything in place.
HRESULT CMTMaskingRule::InitNewMaskingRule(BSTR name, BSTR description, BSTR input_layer, BSTR output_layer,
                                           double margin, halvexUnits units, BSTR mask_type,
                                           VARIANT_BOOL placed_anno_only, BSTR transfer_attributes,
                                           IPCatClassVersion* version, ICDBManager* manager,
                                           IProductEnvironment* environment, IRowBuffer* row) {
  // Refused before anything is registered, as a missing name is.
  if (auto unfit = drav::core::unfit_text_refusal(orvane::com::bstr_view(name), "name"))
    return fail(E_INVALIDARG, *unfit, ICDBNamedObject::iid);
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  // The four texts go through set_text, as in the property setters, so a null argument stays null
  // and a failed allocation ends the creation.
  for (auto [member, text] : {std::pair{&input_layer_, input_layer}, std::pair{&output_layer_, output_layer},
                              std::pair{&mask_type_, mask_type}, std::pair{&transfer_attributes_, transfer_attributes}})
    if (HRESULT hr = set_text(*member, text); FAILED(hr)) return hr;
  margin_ = margin;
  units_ = units;
  placed_anno_only_ = placed_anno_only;
  return put_PCatClassVersion(version);
}

// Moves the values between members and row. VARIANT_TRUE writes to the row and any other value
// reads from it, so a plain 1 reads, since VARIANT_TRUE is -1. The base class part runs first in
// both directions.
HRESULT CMTMaskingRule::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (HRESULT hr = FindMaskingRuleFields(); FAILED(hr)) return hr;
  if (to_row != VARIANT_TRUE) return read_values();
  IRowBuffer* row = row_.get();
  using drav::cdb::write_text;
  // The writes use the same columns as read_values, and the first failure is returned at once.
  // This code puts values into the row buffer but does not store the row.
  if (HRESULT hr = write_text(row, idx_input_, input_layer_); FAILED(hr)) return hr;
  if (HRESULT hr = write_text(row, idx_output_, output_layer_); FAILED(hr)) return hr;
  if (HRESULT hr = row->put_Value(idx_margin_, Variant(margin_)); FAILED(hr)) return hr;
  if (HRESULT hr = row->put_Value(idx_units_, Variant(units_)); FAILED(hr)) return hr;
  if (HRESULT hr = write_text(row, idx_mask_, mask_type_); FAILED(hr)) return hr;
  // VARIANT_TRUE goes out as the short -1 and VARIANT_FALSE as 0. read_values tests for non-zero,
  // so both come back unchanged.
  if (HRESULT hr = row->put_Value(idx_placed_, Variant(static_cast<SHORT>(placed_anno_only_))); FAILED(hr)) return hr;
  if (HRESULT hr = write_text(row, idx_transfer_, transfer_attributes_); FAILED(hr)) return hr;
  return version_.write(row, idx_version_);
}

// Up to the first NUL of the text; a null text stays null.
HRESULT CMTMaskingRule::set_text(Bstr& member, BSTR text) {
  // Null and empty are kept apart: a null text makes a null member, while "" makes an empty but
  // non-null one.
  if (!text) {
    member = Bstr();
    return S_OK;
  }
  // The length is counted up to the terminator and not taken from the BSTR's length prefix, so
  // "AB", NUL, "CD" is stored as "AB".
  member = Bstr(std::u16string_view(text, std::char_traits<char16_t>::length(text)));
  // The text was not null here, so a null member can mean only that the allocation failed.
  return member.is_null() ? E_OUTOFMEMORY : S_OK;
}

// ---------------------------------------------------------------- IMTMaskingRule

#define DRAV_MASKING_RULE_TEXT(Property, member)                                  \
  HRESULT CMTMaskingRule::get_##Property(BSTR* out) {                             \
    if (!out) return fail(E_POINTER, "Output BSTR is NULL", IMTMaskingRule::iid); \
    return member.copy_to(out);                                                   \
  }                                                                               \
  HRESULT CMTMaskingRule::put_##Property(BSTR text) {                             \
    if (HRESULT hr = set_text(member, text); FAILED(hr)) return hr;               \
    return object_changed();                                                      \
  }
// Each use defines a getter and a setter for one text member. The getter gives out the text
// through copy_to. The setter calls object_changed only after set_text has succeeded.
DRAV_MASKING_RULE_TEXT(InputLayer, input_layer_)
DRAV_MASKING_RULE_TEXT(OutputLayer, output_layer_)
DRAV_MASKING_RULE_TEXT(MaskType, mask_type_)
DRAV_MASKING_RULE_TEXT(TransferAttributes, transfer_attributes_)
#undef DRAV_MASKING_RULE_TEXT

HRESULT CMTMaskingRule::get_Margin(double* out) {
  if (!out) return E_POINTER;
  *out = margin_;
  return S_OK;
}
// No range check is made: a negative or zero margin is stored as given.
HRESULT CMTMaskingRule::put_Margin(double margin) {
  margin_ = margin;
  return object_changed();
}
HRESULT CMTMaskingRule::get_MarginUnits(halvexUnits* out) {
  if (!out) return E_POINTER;
  *out = static_cast<halvexUnits>(units_);
  return S_OK;
}
HRESULT CMTMaskingRule::put_MarginUnits(halvexUnits units) {
  units_ = units;
  return object_changed();
}
HRESULT CMTMaskingRule::get_PlacedAnnoOnly(VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = placed_anno_only_;
  return S_OK;
}
HRESULT CMTMaskingRule::put_PlacedAnnoOnly(VARIANT_BOOL flag) {
  placed_anno_only_ = flag;
  return object_changed();
}

// Resolves the stored reference on demand, so loading a rule does not itself require its class
// version to be available.
HRESULT CMTMaskingRule::get_PCatClassVersion(IPCatClassVersion** out) {
  if (!out) return fail(E_POINTER, "Output IPCatClassVersion * is NULL", IMTMaskingRule::iid);
  *out = nullptr;
  // A version that cannot be resolved gives S_FALSE with a null output. That is a success code, so
  // callers that test with FAILED must check the pointer too.
  if (FAILED(ResolveClassVersion())) return S_FALSE;
  return version_.hand_out(out);
}
// Sets the reference and then reports the change. InitNewMaskingRule relies on this as its last
// step.
HRESULT CMTMaskingRule::put_PCatClassVersion(IPCatClassVersion* version) {
  version_.set(version);
  return object_changed();
}

}  // namespace drav::catalog
