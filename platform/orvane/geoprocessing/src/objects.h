// Internal declarations of the geoprocessing library: the create functions
// of its classes (for the class table) and the helpers its sources share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvane/com/object.h"
#include "orvane/geoprocessing/geoprocessing.h"

namespace orvane::geoprocessing::detail {

using com::Bstr;
using com::ComPtr;
using com::Variant;

HRESULT create_array(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_var_array(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_string_list(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_parameter(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_message(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_messages(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_environment_manager(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_function_name(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_enum_name(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_utilities(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_geoprocessor(IUnknown* outer, REFIID riid, void** ppv);
HRESULT create_result(IUnknown* outer, REFIID riid, void** ppv);

// Data types, values and domains are one class each with a kind; the class
// table maps every CLSID to its kind.
enum class TypeKind {
  composite, feature_class, feature_layer, raster_dataset, raster_layer, sql_expression, linear_unit,
  field, number, text, date, multi_value, envelope, coordinate_system,
};
enum class ValueKind {
  number, linear_unit, text, date, sql_expression, envelope, coordinate_system, multi_value, dataset,
};
enum class DomainKind { coded_value, numeric, feature_class, field, composite };

HRESULT create_data_type(TypeKind kind, REFIID riid, void** ppv);
HRESULT create_value(ValueKind kind, REFIID riid, void** ppv);
HRESULT create_domain(DomainKind kind, REFIID riid, void** ppv);
// A value of the kind that a data type of `type` makes (dataset values).
HRESULT create_value_of_type(TypeKind type, REFIID riid, void** ppv);

// Typed creation of this library's classes.
template <typename T>
HRESULT make(REFCLSID clsid, ComPtr<T>& out) {
  return create_geoprocessing_object(clsid, T::iid, out.put_void());
}

// A message object of a kind.
HRESULT make_message(halvexGPMessageType type, LONG code, std::u16string_view text, IGPMessage** out);

// The text form of a value (empty for null).
std::u16string value_text(IGPValue* value);
// Whether a value holds nothing (a null value counts as empty).
bool value_empty(IGPValue* value);

// Unit names as the linear-unit values write and read them.
std::u16string_view unit_name(halvexUnits units);
bool unit_from_name(std::u16string_view name, halvexUnits* units);
// Metres per unit; 0 for units that are not linear (unknown, degrees).
double metres_per_unit(halvexUnits units);

}  // namespace orvane::geoprocessing::detail
