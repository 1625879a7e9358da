// Data types, values and domains. Each is one class with a kind: the class
// table maps every CLSID to a kind, and QueryInterface answers only the
// interfaces of that kind, which is how callers tell a number from a linear
// unit or a multi-value.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datasets.h"
#include "objects.h"
#include "orvane/geometry/factory.h"
#include "orvane/geodatabase/interfaces/tables.h"

namespace orvane::geoprocessing::detail {
namespace {

// Implements the value, data type and domain objects of the geoprocessing library over shared
// tables of units and type names. Text enters through a data type's CreateValue, which builds a
// Value of the matching kind and has it parse the text; the same Value writes itself back as text.
// Domains judge a finished value, mostly through that text, and answer with a message when they
// refuse it. The kind given at construction never changes and decides which fields and interfaces
// an object uses. The factory functions at the end are the way in from other code.
std::string utf8(std::u16string_view s) { return com::to_utf8(s); }

// Strips blanks and tabs only, so a line break at either end stays. The second loop stops at b, so
// a text of nothing but blanks gives an empty string and not a negative length.
std::u16string trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

// A whole text read as a number ("1", "-2.5", "1e3"); false for anything else.
bool read_number(std::u16string_view text, double* out) {
  const std::string s = utf8(trim(text));
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The end pointer must reach the terminator, so "12 ft" and "1 2" fail although strtod reads a
  // number at their start. The finite test turns away "nan", "inf" and overflowing text such as
  // "1e999". On failure the caller's variable is left as it was.
  if (!end || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Fifteen significant digits keep decimal input looking as it was typed: 0.1 gives "0.1", where
// seventeen digits would give "0.10000000000000001". Large numbers come out as "1e+20", which
// read_number accepts again.
std::u16string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return com::to_u16(buf);
}

// One row of the unit table. The name is both what is written into text and what is matched when
// text is read. A metres value of 0 marks a unit with no fixed length, which ConvertValue refuses
// to convert.
struct UnitEntry {
  halvexUnits units;
  std::u16string_view name;
  double metres;
};
constexpr UnitEntry kUnits[] = {
    {halvexUnknownUnits, u"Unknown", 0},        {halvexInches, u"Inches", 0.0254},
    {halvexPoints, u"Points", 0.0254 / 72},     {halvexFeet, u"Feet", 0.3048},
    {halvexYards, u"Yards", 0.9144},            {halvexMiles, u"Miles", 1609.344},
    {halvexNauticalMiles, u"NauticalMiles", 1852}, {halvexMillimeters, u"Millimeters", 0.001},
    {halvexCentimeters, u"Centimeters", 0.01},  {halvexMeters, u"Meters", 1},
    {halvexKilometers, u"Kilometers", 1000},    {halvexDecimalDegrees, u"DecimalDegrees", 0},
    {halvexDecimeters, u"Decimeters", 0.1},
};

// Walks both names in step, skipping blanks and lowering A to Z, so "nautical miles" equals
// "NauticalMiles". Other characters must match exactly, and there are no synonyms: "foot" does not
// match "Feet".
bool same_ignoring_case_and_blanks(std::u16string_view a, std::u16string_view b) {
  auto next = [](std::u16string_view s, std::size_t& i) -> char16_t {
    while (i < s.size() && s[i] == u' ') ++i;
    // Zero stands for the end of the text. Blanks are skipped before this test, so trailing blanks
    // on one side do not spoil a match, and two zeros together mean that both names ended at the
    // same point.
    if (i >= s.size()) return 0;
    char16_t c = s[i++];
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  std::size_t i = 0, j = 0;
  for (;;) {
    char16_t x = next(a, i), y = next(b, j);
    if (x != y) return false;
    if (!x) return true;
  }
}

// ================================================================ data types

struct TypeInfo {
  TypeKind kind;
  std::u16string_view name;
  std::u16string_view display;
};
constexpr TypeInfo kTypes[] = {
    {TypeKind::composite, u"GPType", u"Composite"},
    {TypeKind::feature_class, u"DEFeatureClassType", u"Feature Class"},
    {TypeKind::feature_layer, u"GPFeatureLayerType", u"Feature Layer"},
    {TypeKind::raster_dataset, u"DERasterDatasetType", u"Raster Dataset"},
    {TypeKind::raster_layer, u"RasterLayerType", u"Raster Layer"},
    {TypeKind::sql_expression, u"GPSQLExpressionType", u"SQL Expression"},
    {TypeKind::linear_unit, u"GPLinearUnitType", u"Linear Unit"},
    {TypeKind::field, u"FieldType", u"Field"},
    {TypeKind::number, u"GPDoubleType", u"Double"},
    {TypeKind::text, u"GPStringType", u"String"},
    {TypeKind::date, u"GPDateType", u"Date"},
    {TypeKind::multi_value, u"GPMultiValueType", u"Multiple Value"},
    {TypeKind::envelope, u"GPEnvelopeType", u"Envelope"},
    {TypeKind::coordinate_system, u"GPCoordinateSystemType", u"Coordinate System"},
};
// The first table row doubles as the fallback for a kind that has no row, so reordering the table
// changes what such a kind is called.
const TypeInfo& info(TypeKind k) {
  for (auto& t : kTypes)
    if (t.kind == k) return t;
  return kTypes[0];
}

class DataType;

// ================================================================ values

class Value final : public com::ComObject<Value, IGPValue>,
                    public IGPDouble,
                    public IGPLinearUnit,
                    public IGPDate,
                    public IGPMultiValue,
                    public IGPEnvelope,
                    public IGPCoordinateSystem,
                    public IGPDatasetValue {
 public:
  // Two kinds are needed: the value kind picks the storage and the interface, while the type kind
  // tells apart the types that share ValueKind::dataset, such as a feature layer and a raster
  // layer.
  explicit Value(ValueKind kind, TypeKind type_kind) : kind_(kind), type_kind_(type_kind) {}

  // Each interface is offered for one kind only. The static_cast matters because every base
  // interface sits at its own address inside the object, so handing out plain this would give the
  // caller the wrong method table.
  HRESULT query_extra(REFIID riid, void** ppv) {
    void* p = nullptr;
    if (riid == IGPDouble::iid && kind_ == ValueKind::number) p = static_cast<IGPDouble*>(this);
    if (riid == IGPLinearUnit::iid && kind_ == ValueKind::linear_unit) p = static_cast<IGPLinearUnit*>(this);
    if (riid == IGPDate::iid && kind_ == ValueKind::date) p = static_cast<IGPDate*>(this);
    if (riid == IGPMultiValue::iid && kind_ == ValueKind::multi_value) p = static_cast<IGPMultiValue*>(this);
    if (riid == IGPEnvelope::iid && kind_ == ValueKind::envelope) p = static_cast<IGPEnvelope*>(this);
    if (riid == IGPCoordinateSystem::iid && kind_ == ValueKind::coordinate_system)
      p = static_cast<IGPCoordinateSystem*>(this);
    if (riid == IGPDatasetValue::iid && kind_ == ValueKind::dataset) p = static_cast<IGPDatasetValue*>(this);
    if (!p) return E_NOINTERFACE;
    *ppv = p;
    // A pointer handed out by QueryInterface carries a reference that the caller must release, so
    // the count goes up before returning.
    AddRef();
    return S_OK;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return com::ComObject<Value, IGPValue>::QueryInterface(riid, ppv);
  }
  // Every interface base declares its own AddRef and Release. These overrides send them all to the
  // one count in ComObject, so a reference taken through IGPDouble may be released through
  // IGPValue.
  ULONG AddRef() override { return com::ComObject<Value, IGPValue>::AddRef(); }
  ULONG Release() override { return com::ComObject<Value, IGPValue>::Release(); }

  // Must be set before text is given to a multi-value, because set_text asks the member type to
  // create each item.
  void set_member_type(IGPDataType* t) { member_type_ = t; }
  void set_data_type(IGPDataType* t) { data_type_ = t; }

  // IGPValue
  HRESULT get_DataType(IGPDataType** type) override;
  HRESULT IsEmpty(VARIANT_BOOL* empty) override {
    if (!empty) return E_POINTER;
    *empty = is_empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Clears the storage of every kind, so no switch is needed. The unit survives: as_text writes it
  // only beside a number, and a later put_Value goes on using it.
  HRESULT Empty() override {
    has_number_ = false;
    text_.clear();
    members_.clear();
    envelope_ = nullptr;
    sr_ = nullptr;
    return S_OK;
  }
  HRESULT GetAsText(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    std::u16string t;
    // The output was nulled first, so a failure here leaves the caller with a null string and not
    // a stale pointer.
    if (HRESULT hr = as_text(t); FAILED(hr)) return hr;
    return Bstr(t).copy_to(text);
  }
  HRESULT SetAsText(BSTR text) override { return set_text(com::bstr_view(text)); }

  // IGPDouble and IGPLinearUnit share the number.
  HRESULT get_Value(double* value) override {
    if (!value) return E_POINTER;
    *value = has_number_ ? number_ : 0.0;
    // An absent number is reported as 0 with S_FALSE. That is still a success code, so callers
    // that must tell "no number" from zero have to compare with S_OK, as the numeric domain does.
    return has_number_ ? S_OK : S_FALSE;
  }
  HRESULT put_Value(double value) override {
    // Together with the same test in read_number this keeps number_ finite whenever has_number_ is
    // true. A refused number leaves the earlier one in place.
    if (!std::isfinite(value)) return com::report_error(E_INVALIDARG, "The number is not finite");
    number_ = value;
    has_number_ = true;
    return S_OK;
  }
  HRESULT get_Units(halvexUnits* units) override {
    if (!units) return E_POINTER;
    *units = units_;
    return S_OK;
  }
  HRESULT put_Units(halvexUnits units) override {
    // Accepts just the units in the table, the Unknown entry among them. Changing the unit does
    // not rescale the number: 5 Feet becomes 5 Meters.
    for (auto& u : kUnits)
      if (u.units == units) {
        units_ = units;
        return S_OK;
      }
    return com::report_error(E_INVALIDARG, "Unknown linear unit");
  }
  HRESULT ConvertValue(halvexUnits units, double* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    const double from = metres_per_unit(units_), to = metres_per_unit(units);
    if (!has_number_) return com::report_error(E_FAIL, "The linear unit holds no number");
    // Tested before the zero factors, so a value in DecimalDegrees can still be read back in
    // DecimalDegrees although that unit has no length in metres.
    if (units == units_) {
      *value = number_;
      return S_OK;
    }
    // Besides giving a meaningless result, a zero target factor would divide by zero in the next
    // step. With both factors known, 2 Miles to Feet is 2 * 1609.344 / 0.3048 = 10560.
    if (from == 0 || to == 0) return com::report_error(E_FAIL, "Cannot convert between these units");
    *value = number_ * from / to;
    return S_OK;
  }

  // IGPDate shares get_Value and put_Value with the numbers (DATE is a
  // double).

  // IGPMultiValue
  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(members_.size());
    return S_OK;
  }
  HRESULT get_Value(LONG index, IGPValue** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (index < 0 || index >= static_cast<LONG>(members_.size()))
      return com::report_error(E_INVALIDARG, "Value index out of range");
    return members_[index].copy_to(value);
  }
  // The value is added as it stands, with no check against the member type; only items read from
  // text are built by that type.
  HRESULT AddValue(IGPValue* value) override {
    if (!value) return com::report_error(E_INVALIDARG, "A null value cannot be added");
    members_.emplace_back(value);
    return S_OK;
  }

  // IGPEnvelope
  HRESULT get_Envelope(IEnvelope** envelope) override {
    if (!envelope) return E_POINTER;
    *envelope = nullptr;
    return envelope_.copy_to(envelope);
  }
  HRESULT putref_Envelope(IEnvelope* envelope) override {
    envelope_ = envelope;
    return S_OK;
  }

  // IGPCoordinateSystem
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    *sr = nullptr;
    return sr_.copy_to(sr);
  }
  HRESULT putref_SpatialReference(ISpatialReference* sr) override {
    sr_ = sr;
    return S_OK;
  }

  // IGPDatasetValue
  HRESULT get_Kind(halvexGPDatasetKind* kind) override {
    if (!kind) return E_POINTER;
    // Looks at the type kind because the value kind is dataset for all of these. Feature class is
    // the answer for whatever is not listed.
    switch (type_kind_) {
      case TypeKind::raster_dataset: *kind = halvexGPDatasetRasterDataset; break;
      case TypeKind::raster_layer: *kind = halvexGPDatasetRasterLayer; break;
      case TypeKind::feature_layer: *kind = halvexGPDatasetFeatureLayer; break;
      case TypeKind::field: *kind = halvexGPDatasetField; break;
      default: *kind = halvexGPDatasetFeatureClass; break;
    }
    return S_OK;
  }

  // Asks only the field that this kind stores. Text, SQL expressions and datasets share the
  // default case because all three live in text_.
  bool is_empty() const {
    switch (kind_) {
      case ValueKind::number:
      case ValueKind::linear_unit:
      case ValueKind::date: return !has_number_;
      case ValueKind::multi_value: return members_.empty();
      case ValueKind::envelope: return !envelope_;
      case ValueKind::coordinate_system: return !sr_;
      default: return text_.empty();
    }
  }

  // The counterpart of set_text: each kind writes a form that its own case there can read. An
  // empty value gives an empty text and S_OK, so an empty result is not an error.
  HRESULT as_text(std::u16string& t) const {
    t.clear();
    switch (kind_) {
      case ValueKind::number:
        if (has_number_) t = number_text(number_);
        return S_OK;
      case ValueKind::linear_unit:
        // Written as number, blank, unit name, for example "5 Feet". Table names hold no blanks,
        // and set_text cuts at the first blank to get both parts back.
        if (has_number_) t = number_text(number_) + u" " + std::u16string(unit_name(units_));
        return S_OK;
      case ValueKind::date:
        if (has_number_) {
          SYSTEMTIME st{};
          if (!VariantTimeToSystemTime(number_, &st)) return com::report_error(E_FAIL, "The date cannot be shown");
          char buf[32];
          // Month comes first and only the day is written, without a time. The year is padded to
          // four digits, so 4 March 2024 gives "3/4/2024".
          std::snprintf(buf, sizeof buf, "%u/%u/%04u", unsigned(st.wMonth), unsigned(st.wDay), unsigned(st.wYear));
          t = com::to_u16(buf);
        }
        return S_OK;
      case ValueKind::multi_value:
        // Joined with semicolons, the separator that set_text splits on. An empty member still
        // takes its place here, as in "a;;b", but reading that text back drops it.
        for (std::size_t i = 0; i < members_.size(); ++i) {
          if (i) t += u";";
          t += value_text(members_[i].get());
        }
        return S_OK;
      case ValueKind::envelope:
        if (envelope_) {
          double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
          if (HRESULT hr = envelope_->QueryCoords(&x0, &y0, &x1, &y1); FAILED(hr)) return hr;
          t = number_text(x0) + u" " + number_text(y0) + u" " + number_text(x1) + u" " + number_text(y1);
        }
        return S_OK;
      case ValueKind::coordinate_system:
        if (sr_) {
          // WKT comes from a separate interface, which may be absent. The text then stays empty
          // and the call still succeeds.
          ComPtr<ISpatialReferenceWKT> wkt = ComPtr<ISpatialReference>(sr_).as<ISpatialReferenceWKT>();
          Bstr w;
          if (wkt && SUCCEEDED(wkt->get_WKT(w.put()))) t = w.str();
        }
        return S_OK;
      default: t = text_; return S_OK;
    }
  }

  // Parses by kind and stores the result only once the whole text has been accepted, so a refused
  // text leaves the old content untouched. Blank text empties a value of any kind and is never an
  // error.
  HRESULT set_text(std::u16string_view raw) {
    const std::u16string text = trim(raw);
    if (text.empty()) return Empty();
    switch (kind_) {
      case ValueKind::number: {
        double v = 0;
        if (!read_number(text, &v))
          return com::report_error(E_INVALIDARG, u"\"" + text + u"\" is not a number");
        return put_Value(v);
      }
      case ValueKind::linear_unit: {
        // Without a blank, find gives npos: substr then takes the whole text as the number and the
        // unit becomes Unknown. "5 Nautical Miles" splits into "5" and "Nautical Miles", since
        // only the first blank counts.
        const std::size_t blank = text.find(u' ');
        double v = 0;
        halvexUnits u = halvexUnknownUnits;
        if (!read_number(text.substr(0, blank), &v) ||
            (blank != std::u16string::npos && !unit_from_name(trim(text.substr(blank)), &u)))
          return com::report_error(E_INVALIDARG, u"\"" + text + u"\" is not a linear unit");
        // The unit can be set ahead of the number because read_number has already ensured that it
        // is finite, so put_Value will not refuse it and leave the new unit beside an old number.
        units_ = u;
        return put_Value(v);
      }
      case ValueKind::date: {
        unsigned m = 0, d = 0, y = 0;
        char tail = 0;
        // The trailing %c is there to catch leftovers: "3/4/2024" fills three fields, while
        // "3/4/2024x" fills four and is refused. A two-digit year fails the lower limit of 100 and
        // is not guessed into a century.
        if (std::sscanf(utf8(text).c_str(), "%u/%u/%u%c", &m, &d, &y, &tail) != 3 || m < 1 || m > 12 || d < 1 ||
            d > 31 || y < 100 || y > 9999)
          return com::report_error(E_INVALIDARG, u"\"" + text + u"\" is not a date (M/d/yyyy)");
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(m), st.wDay = static_cast<WORD>(d);
        DATE date = 0;
        if (!SystemTimeToVariantTime(&st, &date))
          return com::report_error(E_INVALIDARG, u"\"" + text + u"\" is not a date (M/d/yyyy)");
        return put_Value(date);
      }
      case ValueKind::multi_value: {
        if (!member_type_) return com::report_error(E_UNEXPECTED, "The multi-value has no member type");
        // Items gather in a local list, so when the third of five fails the members held before
        // are still intact.
        std::vector<ComPtr<IGPValue>> members;
        std::size_t start = 0;
        for (;;) {
          const std::size_t semi = text.find(u';', start);
          const std::u16string item = trim(text.substr(start, semi == std::u16string::npos ? semi : semi - start));
          // Empty items are skipped, so "a;;b;" gives two members and a lone ";" gives none.
          if (!item.empty()) {
            ComPtr<IGPValue> v;
            Bstr b(item);
            if (HRESULT hr = member_type_->CreateValue(b, v.put()); FAILED(hr)) return hr;
            members.push_back(v);
          }
          if (semi == std::u16string::npos) break;
          start = semi + 1;
        }
        members_ = std::move(members);
        return S_OK;
      }
      case ValueKind::envelope: {
        double c[4];
        std::size_t start = 0;
        for (int i = 0; i < 4; ++i) {
          while (start < text.size() && text[start] == u' ') ++start;
          std::size_t end = text.find(u' ', start);
          // The first three numbers must be followed by a blank and the fourth must end the text.
          // So "0 0 10" fails for having too few numbers and "0 0 10 20 30" for having too many.
          if (!read_number(text.substr(start, end == std::u16string::npos ? end : end - start), &c[i]) ||
              (i < 3 && end == std::u16string::npos) || (i == 3 && end != std::u16string::npos))
            return com::report_error(E_INVALIDARG, u"\"" + text + u"\" is not an extent (xmin ymin xmax ymax)");
          start = end;
        }
        // Minimum and maximum must be in order and are not swapped. Equal ones pass, so a point or
        // a line is a valid extent.
        if (c[0] > c[2] || c[1] > c[3])
          return com::report_error(E_INVALIDARG, u"\"" + text + u"\" is not an extent (xmin ymin xmax ymax)");
        ComPtr<IEnvelope> e;
        if (HRESULT hr = geometry::create_envelope(c[0], c[1], c[2], c[3], e.put()); FAILED(hr)) return hr;
        envelope_ = e;
        return S_OK;
      }
      case ValueKind::coordinate_system: {
        ComPtr<ISpatialReference> sr;
        double code = 0;
        HRESULT hr;
        // A text that is wholly a number, such as "4326", is taken as a coordinate system code;
        // everything else is handed to the factory as WKT.
        if (read_number(text, &code)) {
          hr = geometry::create_spatial_reference(static_cast<LONG>(code), sr.put());
        } else {
          ComPtr<ISpatialReferenceFactory> f;
          hr = geometry::create_spatial_reference_factory(f.put());
          Bstr b(text);
          if (SUCCEEDED(hr)) hr = f->CreateFromWKT(b, sr.put());
        }
        if (FAILED(hr)) return com::report_error(E_INVALIDARG, "The text is not a coordinate system");
        sr_ = sr;
        return S_OK;
      }
      default: text_ = text; return S_OK;
    }
  }

 private:
  ~Value() override = default;
  ValueKind kind_;
  TypeKind type_kind_;
  ComPtr<IGPDataType> data_type_;
  ComPtr<IGPDataType> member_type_;
  double number_ = 0;
  bool has_number_ = false;
  halvexUnits units_ = halvexUnknownUnits;
  std::u16string text_;
  std::vector<ComPtr<IGPValue>> members_;
  ComPtr<IEnvelope> envelope_;
  ComPtr<ISpatialReference> sr_;
};

// Many to one: all dataset types, and also composite, fall into ValueKind::dataset. Code that
// needs the exact type has to keep the TypeKind beside it.
ValueKind value_kind_of(TypeKind k) {
  switch (k) {
    case TypeKind::number: return ValueKind::number;
    case TypeKind::linear_unit: return ValueKind::linear_unit;
    case TypeKind::text: return ValueKind::text;
    case TypeKind::date: return ValueKind::date;
    case TypeKind::sql_expression: return ValueKind::sql_expression;
    case TypeKind::envelope: return ValueKind::envelope;
    case TypeKind::coordinate_system: return ValueKind::coordinate_system;
    case TypeKind::multi_value: return ValueKind::multi_value;
    default: return ValueKind::dataset;
  }
}

// Not a full inverse of value_kind_of. A dataset always comes back as feature_class, because the
// value kind no longer knows which dataset type it came from.
TypeKind type_kind_of(ValueKind k) {
  switch (k) {
    case ValueKind::number: return TypeKind::number;
    case ValueKind::linear_unit: return TypeKind::linear_unit;
    case ValueKind::text: return TypeKind::text;
    case ValueKind::date: return TypeKind::date;
    case ValueKind::sql_expression: return TypeKind::sql_expression;
    case ValueKind::envelope: return TypeKind::envelope;
    case ValueKind::coordinate_system: return TypeKind::coordinate_system;
    case ValueKind::multi_value: return TypeKind::multi_value;
    default: return TypeKind::feature_class;
  }
}

class DataType final : public com::ComObject<DataType, IGPDataType>,
                       public IGPCompositeDataType,
                       public IGPMultiValueType {
 public:
  explicit DataType(TypeKind kind) : kind_(kind) {}
  HRESULT query_extra(REFIID riid, void** ppv) {
    void* p = nullptr;
    if (riid == IGPCompositeDataType::iid && kind_ == TypeKind::composite) p = static_cast<IGPCompositeDataType*>(this);
    if (riid == IGPMultiValueType::iid && kind_ == TypeKind::multi_value) p = static_cast<IGPMultiValueType*>(this);
    if (!p) return E_NOINTERFACE;
    *ppv = p;
    AddRef();
    return S_OK;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return com::ComObject<DataType, IGPDataType>::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return com::ComObject<DataType, IGPDataType>::AddRef(); }
  ULONG Release() override { return com::ComObject<DataType, IGPDataType>::Release(); }

  TypeKind kind() const { return kind_; }

  HRESULT get_Name(BSTR* Name) override { return Bstr(info(kind_).name).copy_to(Name); }
  HRESULT get_DisplayName(BSTR* DisplayName) override { return Bstr(info(kind_).display).copy_to(DisplayName); }

  HRESULT CreateValue(BSTR text, IGPValue** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    const std::u16string t = trim(com::bstr_view(text));
    if (kind_ == TypeKind::composite) {
      // A composite makes no values of its own, so with no members there is nothing that could
      // read the text, not even an empty one.
      if (members_.empty()) return com::report_error(E_UNEXPECTED, "The composite data type has no member types");
      // A path goes to the member that names its kind of dataset: rasters
      // to a raster type, anything else to the first other type that reads it.
      if (!t.empty()) {
        const bool raster = names_raster(utf8(t));
        // The order of the members decides. With number before text, "5" becomes a number; with
        // text first, it becomes text, because a text value takes whatever it is given.
        for (auto& m : members_) {
          DataType* dt = as_ours(m.get());
          const bool raster_type = dt && (dt->kind_ == TypeKind::raster_dataset || dt->kind_ == TypeKind::raster_layer);
          const bool dataset_type = dt && value_kind_of(dt->kind_) == ValueKind::dataset;
          // Needed because dataset values store their text unchecked: without the skip, the first
          // dataset member would take every path. Members that are not datasets are always tried.
          if (dataset_type && raster != raster_type) continue;
          if (SUCCEEDED(m->CreateValue(text, value))) return S_OK;
        }
      }
      // Serves empty text, and also text that no member took above. A raster path given to a
      // composite of feature types alone is skipped in the loop and still becomes a value of the
      // first member.
      HRESULT hr = members_.front()->CreateValue(text, value);
      if (FAILED(hr) && !t.empty())
        return com::report_error(E_INVALIDARG, u"\"" + t + u"\" is not a value of any member type");
      return hr;
    }
    ComPtr<Value> v = com::make_object<Value>(value_kind_of(kind_), kind_);
    if (!v) return E_OUTOFMEMORY;
    // The value keeps this very type, so get_DataType later returns it with its member type,
    // rather than a newly made one.
    v->set_data_type(this);
    if (kind_ == TypeKind::multi_value) {
      // A multi-value type with no member type set falls back to text. The type is stored, so
      // later values share it and get_MemberDataType reports it from then on.
      if (!member_type_)
        if (HRESULT hr = create_data_type(TypeKind::text, IGPDataType::iid, member_type_.put_void()); FAILED(hr))
          return hr;
      v->set_member_type(member_type_.get());
    }
    // On failure the smart pointer drops the half-made value and the caller's pointer stays null.
    // Ownership passes out only through detach, after the text has been read.
    if (HRESULT hr = v->set_text(t); FAILED(hr)) return hr;
    *value = v.detach();
    return S_OK;
  }

  HRESULT ValidateValue(IGPValue* value, VARIANT_BOOL* valid) override {
    if (!valid) return E_POINTER;
    *valid = VARIANT_FALSE;
    if (!value) return S_OK;
    *valid = accepts(value) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // A composite accepts what any member accepts, and with no members it accepts nothing. Otherwise
  // the value's own data type is compared by kind; its text plays no part. The value must not be
  // null, which ValidateValue has checked.
  bool accepts(IGPValue* value) {
    if (kind_ == TypeKind::composite) {
      for (auto& m : members_) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        if (SUCCEEDED(m->ValidateValue(value, &ok)) && ok) return true;
      }
      return false;
    }
    ComPtr<IGPDataType> vt;
    value->get_DataType(vt.put());
    DataType* other = as_ours(vt.get());
    if (!other) return false;
    // Equal kinds are enough. For two multi-value types the member types are not compared.
    if (other->kind_ == kind_) return true;
    // A feature class serves where a feature layer is asked for, and a raster
    // dataset where a raster layer is, as hosts allow.
    return (kind_ == TypeKind::feature_layer && other->kind_ == TypeKind::feature_class) ||
           (kind_ == TypeKind::raster_layer && other->kind_ == TypeKind::raster_dataset);
  }

  // IGPCompositeDataType
  HRESULT AddDataType(IGPDataType* type) override {
    if (!type) return com::report_error(E_INVALIDARG, "A null data type cannot be added");
    members_.emplace_back(type);
    return S_OK;
  }
  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(members_.size());
    return S_OK;
  }
  HRESULT get_DataType(LONG index, IGPDataType** type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (index < 0 || index >= static_cast<LONG>(members_.size()))
      return com::report_error(E_INVALIDARG, "Data type index out of range");
    return members_[index].copy_to(type);
  }

  // IGPMultiValueType
  HRESULT get_MemberDataType(IGPDataType** type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    return member_type_.copy_to(type);
  }
  HRESULT putref_MemberDataType(IGPDataType* type) override {
    member_type_ = type;
    return S_OK;
  }

  // Our own objects are recognised by their name: a data type of another
  // library is accepted but never equal to one of ours.
  static DataType* as_ours(IGPDataType* t) {
    if (!t) return nullptr;
    Bstr name;
    if (FAILED(t->get_Name(name.put()))) return nullptr;
    for (auto& i : kTypes)
      if (i.name == name.view()) return static_cast<DataType*>(t);
    return nullptr;
  }

 private:
  ~DataType() override = default;
  TypeKind kind_;
  std::vector<ComPtr<IGPDataType>> members_;
  ComPtr<IGPDataType> member_type_;
};

// Values made directly by the factory functions have no data type yet. It is made on first request
// and kept, so later calls return the same object. It is defined down here because it needs
// create_data_type and the multi-value interface.
HRESULT Value::get_DataType(IGPDataType** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!data_type_) {
    if (HRESULT hr = create_data_type(type_kind_, IGPDataType::iid, data_type_.put_void()); FAILED(hr)) return hr;
    // Hands the known member type to the new data type, so that both describe the same kind of
    // items.
    if (member_type_) data_type_.as<IGPMultiValueType>()->putref_MemberDataType(member_type_.get());
  }
  return data_type_.copy_to(type);
}

// ================================================================ domains

class Domain final : public com::ComObject<Domain, IGPDomain>,
                     public IGPCodedValueDomain,
                     public IGPNumericDomain,
                     public IGPTypeDomain,
                     public IGPCompositeDomain {
 public:
  explicit Domain(DomainKind kind) : kind_(kind) {}
  HRESULT query_extra(REFIID riid, void** ppv) {
    void* p = nullptr;
    if (riid == IGPCodedValueDomain::iid && kind_ == DomainKind::coded_value)
      p = static_cast<IGPCodedValueDomain*>(this);
    if (riid == IGPNumericDomain::iid && kind_ == DomainKind::numeric) p = static_cast<IGPNumericDomain*>(this);
    // Feature class and field domains share one interface, since both are a plain list of type
    // numbers.
    if (riid == IGPTypeDomain::iid && (kind_ == DomainKind::feature_class || kind_ == DomainKind::field))
      p = static_cast<IGPTypeDomain*>(this);
    if (riid == IGPCompositeDomain::iid && kind_ == DomainKind::composite) p = static_cast<IGPCompositeDomain*>(this);
    if (!p) return E_NOINTERFACE;
    *ppv = p;
    AddRef();
    return S_OK;
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return com::ComObject<Domain, IGPDomain>::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return com::ComObject<Domain, IGPDomain>::AddRef(); }
  ULONG Release() override { return com::ComObject<Domain, IGPDomain>::Release(); }

  // S_OK comes without a message, S_FALSE with one that says why. Both are success codes, so
  // SUCCEEDED does not tell membership; compare with S_OK.
  HRESULT MemberOf(IGPValue* value, IGPMessage** message) override {
    if (!message) return E_POINTER;
    *message = nullptr;
    std::u16string why;
    if (accepts(value, why)) return S_OK;
    if (HRESULT hr = make_message(halvexGPMessageTypeError, 0, why, message); FAILED(hr)) return hr;
    return S_FALSE;
  }

  // IGPCodedValueDomain
  HRESULT AddCode(VARIANT value, BSTR name) override {
    Variant v;
    // Copies the caller's variant, strings included, so the caller remains free to clear its own.
    // A failed copy returns before either list grows, which keeps codes_ and names_ the same
    // length.
    if (HRESULT hr = VariantCopy(v.put(), &value); FAILED(hr)) return hr;
    codes_.push_back(std::move(v));
    names_.emplace_back(com::bstr_view(name));
    return S_OK;
  }
  HRESULT AddStringCodes(BSTR values, BSTR names, LONG) override {
    auto split = [](std::u16string_view s) {
      std::vector<std::u16string> out;
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = s.find(u',', start);
        std::u16string item = trim(s.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
        if (!item.empty()) out.push_back(std::move(item));
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
      }
      return out;
    };
    auto v = split(com::bstr_view(values)), n = split(com::bstr_view(names));
    // Lengths are compared after blank items are dropped, so "1,,2" pairs with "One,Two". On a
    // mismatch nothing is added; otherwise the pairs go after the codes already present.
    if (v.size() != n.size()) return com::report_error(E_INVALIDARG, "The lists of codes and names differ in length");
    for (std::size_t i = 0; i < v.size(); ++i) {
      codes_.emplace_back(Bstr(v[i]));
      names_.emplace_back(n[i]);
    }
    return S_OK;
  }
  HRESULT get_CodeCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(codes_.size());
    return S_OK;
  }
  HRESULT get_Value(LONG index, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (index < 0 || index >= static_cast<LONG>(codes_.size()))
      return com::report_error(E_INVALIDARG, "Code index out of range");
    return codes_[index].copy_to(value);
  }
  HRESULT get_Name(LONG index, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (index < 0 || index >= static_cast<LONG>(names_.size()))
      return com::report_error(E_INVALIDARG, "Code index out of range");
    return names_[index].copy_to(name);
  }
  HRESULT Empty() override {
    codes_.clear();
    names_.clear();
    return S_OK;
  }

  // IGPNumericDomain
  HRESULT put_Inclusive(VARIANT_BOOL inclusive) override {
    inclusive_ = inclusive != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_IntegerOnly(VARIANT_BOOL integerOnly) override {
    integer_only_ = integerOnly != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetLowerBound(double value) override {
    lower_ = value, has_lower_ = true;
    return S_OK;
  }
  // The flag allows a bound to be taken away again: VARIANT_FALSE makes the domain open upwards
  // whatever number is passed.
  HRESULT SetUpperBound(double value, VARIANT_BOOL set) override {
    upper_ = value, has_upper_ = set != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT GetBounds(VARIANT* lower, VARIANT* upper) override {
    if (!lower || !upper) return E_POINTER;
    // A bound that is not set stays VT_EMPTY, which lets the caller tell "no limit" from a limit
    // of 0.
    VariantInit(lower), VariantInit(upper);
    if (has_lower_) lower->vt = VT_R8, lower->dblVal = lower_;
    if (has_upper_) upper->vt = VT_R8, upper->dblVal = upper_;
    return S_OK;
  }

  // IGPTypeDomain
  HRESULT AddType(LONG type) override {
    types_.push_back(type);
    return S_OK;
  }
  HRESULT get_Count(LONG* Count) override {
    // This one method answers for both the type list and the composite domain, whose interfaces
    // declare the same signature, so the kind has to choose which list is counted.
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(kind_ == DomainKind::composite ? members_.size() : types_.size());
    return S_OK;
  }
  HRESULT get_Type(LONG index, LONG* type) override {
    if (!type) return E_POINTER;
    *type = 0;
    if (index < 0 || index >= static_cast<LONG>(types_.size()))
      return com::report_error(E_INVALIDARG, "Type index out of range");
    *type = types_[index];
    return S_OK;
  }

  // IGPCompositeDomain (a null member: no domain for that data type)
  HRESULT AddDomain(IGPDomain* domain) override {
    members_.emplace_back(domain);
    return S_OK;
  }
  HRESULT get_Domain(LONG index, IGPDomain** domain) override {
    if (!domain) return E_POINTER;
    *domain = nullptr;
    if (index < 0 || index >= static_cast<LONG>(members_.size()))
      return com::report_error(E_INVALIDARG, "Domain index out of range");
    return members_[index].copy_to(domain);
  }

 private:
  ~Domain() override = default;

  // Returns true for membership and otherwise fills why. The first test also lets a null value
  // through, so the cases below can rely on a real one.
  bool accepts(IGPValue* value, std::u16string& why) {
    if (value_empty(value)) return true;  // a missing value is the parameter type's concern
    const std::u16string text = value_text(value);
    switch (kind_) {
      case DomainKind::coded_value: {
        std::u16string list;
        for (std::size_t i = 0; i < codes_.size(); ++i) {
          // Works on a copy because change_type would turn the stored code into a string, and
          // get_Value must go on returning the code in its own type. An integer code 5 becomes "5"
          // and so matches the number 5. The comparison is exact, including case.
          Variant v = codes_[i];
          if (v.vt() != VT_BSTR && FAILED(v.change_type(VT_BSTR))) continue;
          if (com::bstr_view(v->bstrVal) == text) return true;
          list += (i ? u", " : u"") + std::u16string(com::bstr_view(v->bstrVal));
        }
        why = u"The value \"" + text + u"\" is not a member of " + list + u".";
        return false;
      }
      case DomainKind::numeric: {
        ComPtr<IGPDouble> d = ComPtr<IGPValue>(value).as<IGPDouble>();
        double x = 0;
        // Testing for S_OK and not for success also catches S_FALSE, the answer of a number that
        // holds nothing.
        if (!d || d->get_Value(&x) != S_OK) {
          why = u"The value \"" + text + u"\" is not a number.";
          return false;
        }
        // A bound that is not set always passes. With bounds 0 and 10, the value 10 is accepted
        // when inclusive and refused when not.
        const bool low_ok = !has_lower_ || (inclusive_ ? x >= lower_ : x > lower_);
        const bool high_ok = !has_upper_ || (inclusive_ ? x <= upper_ : x < upper_);
        const bool int_ok = !integer_only_ || x == std::floor(x);
        if (low_ok && high_ok && int_ok) return true;
        // The text follows the bounds that are set: "(from 0 to 10)", "(from 0)" or "(up to 10)",
        // and no brackets at all without bounds.
        why = u"The value " + text + u" is out of range";
        if (has_lower_) why += u" (from " + number_text(lower_);
        if (has_upper_) why += std::u16string(has_lower_ ? u" to " : u" (up to ") + number_text(upper_);
        if (has_lower_ || has_upper_) why += u")";
        why += u".";
        return false;
      }
      case DomainKind::feature_class: {
        // Only a feature class that exists can be checked; outputs are not
        // made yet.
        FeaturePath path;
        // An empty type list means no restriction. Text that does not parse as a path passes as
        // well, so acceptance here does not prove that the feature class exists.
        if (types_.empty() || FAILED(parse_feature_path(text, path)) || !feature_class_exists(path)) return true;
        ComPtr<IFeatureClass> fc;
        if (FAILED(open_feature_class(path, fc.put()))) return true;
        halvexGeometryType shape = halvexGeometryNull;
        fc->get_ShapeType(&shape);
        // One match is enough. Apart from the direct comparison, a listed type of 13 also admits
        // polylines.
        for (LONG t : types_)
          if (t == shape || (t == 13 && shape == halvexGeometryPolyline)) return true;
        why = u"The feature class \"" + text + u"\" does not have an allowed geometry type.";
        return false;
      }
      case DomainKind::field: return true;
      case DomainKind::composite: {
        std::u16string last;
        for (auto& m : members_) {
          // A null member stands for a data type without restrictions, so reaching one accepts the
          // value whatever the earlier members said.
          if (!m) return true;
          ComPtr<IGPMessage> msg;
          if (m->MemberOf(value, msg.put()) == S_OK) return true;
          if (msg) {
            Bstr t;
            msg->get_Description(t.put());
            // Each refusal overwrites the one before, so the caller sees the reason given by the
            // last member that supplied a message.
            last = t.str();
          }
        }
        // A composite domain without members restricts nothing and accepts every value.
        why = members_.empty() ? u"" : last;
        return members_.empty();
      }
    }
    return true;
  }

  DomainKind kind_;
  std::vector<Variant> codes_;
  std::vector<Bstr> names_;
  double lower_ = 0, upper_ = 0;
  bool has_lower_ = false, has_upper_ = false, inclusive_ = true, integer_only_ = false;
  std::vector<LONG> types_;
  std::vector<ComPtr<IGPDomain>> members_;
};

}  // namespace

// The view points into the constant table or at a literal, so it stays valid for the whole run. A
// unit that is not listed gets the same name as the Unknown entry.
std::u16string_view unit_name(halvexUnits units) {
  for (auto& u : kUnits)
    if (u.units == units) return u.name;
  return u"Unknown";
}
// When no name matches, the output is left alone, so callers have to test the result or set a
// default first.
bool unit_from_name(std::u16string_view name, halvexUnits* units) {
  for (auto& u : kUnits)
    if (same_ignoring_case_and_blanks(u.name, name)) {
      *units = u.units;
      return true;
    }
  return false;
}
// A result of 0 means that no conversion is possible, either because the unit has no fixed length
// or because it is not in the table. Check for it before dividing.
double metres_per_unit(halvexUnits units) {
  for (auto& u : kUnits)
    if (u.units == units) return u.metres;
  return 0;
}

// Returns an empty text for a null value and for one that cannot be written, so joins and messages
// can use it without checks. Callers that need to know of a failure must call GetAsText
// themselves.
std::u16string value_text(IGPValue* value) {
  if (!value) return {};
  Bstr t;
  if (FAILED(value->GetAsText(t.put()))) return {};
  return t.str();
}
bool value_empty(IGPValue* value) {
  if (!value) return true;
  // Starts as true so that a value whose IsEmpty fails without setting the flag counts as empty.
  VARIANT_BOOL e = VARIANT_TRUE;
  value->IsEmpty(&e);
  return e != VARIANT_FALSE;
}

HRESULT create_data_type(TypeKind kind, REFIID riid, void** ppv) {
  return com::create_object<DataType>(riid, ppv, kind);
}
HRESULT create_domain(DomainKind kind, REFIID riid, void** ppv) { return com::create_object<Domain>(riid, ppv, kind); }
// Goes from the value kind alone, so a dataset value made here is typed as a feature class. Use
// create_value_of_type when the exact dataset type matters, for instance for a raster layer.
HRESULT create_value(ValueKind kind, REFIID riid, void** ppv) {
  return com::create_object<Value>(riid, ppv, kind, type_kind_of(kind));
}
// Keeps the exact type beside the derived value kind. The new value is empty, and a multi-value
// made this way has no member type until one is set, so it refuses text that is not blank.
HRESULT create_value_of_type(TypeKind type, REFIID riid, void** ppv) {
  return com::create_object<Value>(riid, ppv, value_kind_of(type), type);
}

}  // namespace orvane::geoprocessing::detail
