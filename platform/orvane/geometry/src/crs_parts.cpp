// The parts of a projected coordinate system on PROJ: its projection (the
// conversion method), linear unit, parameters and labels, read from PROJ's
// description of the system, and the definition of a projected system from
// such parts on another geographic system (PROJ builds the conversion and
// the system anew).
//
// The parts are tear-offs of the spatial reference object: each asks the
// object for its current definition, so they always describe what it is now.
#include <memory>
#include <string>
#include <vector>

#include <proj_experimental.h>

#include "crs_internal.h"
#include "orvane/com/object.h"

namespace orvane::geometry::detail {
namespace {

using com::Bstr;
using com::ComObject;
using com::ComPtr;
using com::report_error;

// Serves a projected system's parts as COM objects and builds a system back from such objects. A
// getter of the tear-off asks the owner for its definition text, has PROJ parse it, and wraps the
// wanted Item in an object of its own. Define runs the other way: it takes the Items out of the
// objects it is given, lets PROJ assemble a system on the geographic one, and hands the resulting
// WKT to the owner. The objects handed out are copies, so a changed parameter has no effect on the
// system until it is passed to Define.
constexpr const char* kSource = "ProjectedCoordinateSystem";

std::string text_or_empty(const char* s) { return s ? s : ""; }

// 0 stands for no EPSG code: a null, another authority or a text without a leading number gives
// it, while EPSG with 8801 gives 8801. Define reads 0 as a sign to identify the item by name
// alone.
LONG epsg_code(const char* auth, const char* code) {
  if (!auth || !code || std::string(auth) != "EPSG") return 0;
  return static_cast<LONG>(std::strtol(code, nullptr, 10));
}

// A named item with an EPSG code and, for units and parameters, how its
// values relate to SI (metres or radians; 1 for a scale).
struct Item {
  std::string name;
  LONG code = 0;
  // In the item's own unit, not in SI: an angle of 9 degrees is 9 with a unit_factor of about
  // 0.01745.
  double value = 0;
  std::string unit_name;
  double unit_factor = 1;
  PJ_UNIT_TYPE unit_type = PJ_UT_SCALE;
};

// Our own projection, unit and parameter objects answer this.
struct IItemAccess : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4E9D2B73-1A6C-5F08-B3D5-8C7E0F4A2B19");
  virtual const Item& item() const = 0;

 protected:
  ~IItemAccess() = default;
};

// Holds its own Item, so it can outlive the system it was read from and does not follow later
// changes to it.
template <typename Derived, typename Face>
class ItemObject : public ComObject<Derived, Face, IItemAccess> {
 public:
  explicit ItemObject(Item item) : item_(std::move(item)) {}
  HRESULT get_Name(BSTR* Name) override { return Bstr(item_.name).copy_to(Name); }
  HRESULT get_FactoryCode(LONG* code) override {
    if (!code) return E_POINTER;
    *code = item_.code;
    return S_OK;
  }
  const Item& item() const override { return item_; }

 protected:
  ~ItemObject() override = default;
  Item item_;
};

class CProjection final : public ItemObject<CProjection, IProjection> {
 public:
  using ItemObject::ItemObject;
};

class CLinearUnit final : public ItemObject<CLinearUnit, ILinearUnit> {
 public:
  using ItemObject::ItemObject;
  HRESULT get_MetersPerUnit(double* v) override {
    if (!v) return E_POINTER;
    *v = item_.unit_factor;
    return S_OK;
  }
};

class CParameter final : public ItemObject<CParameter, IParameter> {
 public:
  using ItemObject::ItemObject;
  HRESULT get_Value(double* v) override {
    if (!v) return E_POINTER;
    *v = item_.value;
    return S_OK;
  }
  HRESULT put_Value(double v) override {
    item_.value = v;
    return S_OK;
  }
};

// What PROJ tells of a projected system's conversion and axes.
struct Parts {
  Item method;
  Item unit;
  std::vector<Item> parameters;
};

// Builds the PROJ objects anew on each call and drops them at the end. The names and codes PROJ
// returns are pointers into those objects, so they are copied into strings while op and cs are
// alive.
HRESULT read_parts(const CrsText& text, Parts& parts) {
  PJ_CONTEXT* ctx = thread_proj_context();
  PjPtr crs(proj_create(ctx, text.definition.c_str()));
  PjPtr op(crs ? proj_crs_get_coordoperation(ctx, crs.get()) : nullptr);
  // op is null both when the text cannot be parsed and when the system has no conversion, as with
  // a geographic one.
  if (!op) return report_error(E_FAIL, "The projection of " + text.name + " cannot be read", kSource);
  const char* name = nullptr;
  const char* auth = nullptr;
  const char* code = nullptr;
  // A method that cannot be read is no error here: it keeps an empty name and code 0.
  if (proj_coordoperation_get_method_info(ctx, op.get(), &name, &auth, &code)) {
    parts.method.name = text_or_empty(name);
    parts.method.code = epsg_code(auth, code);
  }
  int n = proj_coordoperation_get_param_count(ctx, op.get());
  // GetParameters relies on this bound, as it writes one pointer per parameter into an array of
  // kMaxProjectionParameters slots.
  for (int i = 0; i < n && i < kMaxProjectionParameters; ++i) {
    const char* pname = nullptr;
    const char* pauth = nullptr;
    const char* pcode = nullptr;
    const char* uname = nullptr;
    const char* ucategory = nullptr;
    Item p;
    if (!proj_coordoperation_get_param(ctx, op.get(), i, &pname, &pauth, &pcode, &p.value, nullptr, &p.unit_factor,
                                       &uname, nullptr, nullptr, &ucategory))
      continue;
    p.name = text_or_empty(pname);
    p.code = epsg_code(pauth, pcode);
    p.unit_name = text_or_empty(uname);
    std::string category = text_or_empty(ucategory);
    p.unit_type = category == "angular" ? PJ_UT_ANGULAR : category == "linear" ? PJ_UT_LINEAR : PJ_UT_SCALE;
    parts.parameters.push_back(std::move(p));
  }
  PjPtr cs(proj_crs_get_coordinate_system(ctx, crs.get()));
  const char* unit_name = nullptr;
  const char* unit_auth = nullptr;
  const char* unit_code = nullptr;
  double factor = 1;
  // The unit of the first axis stands for the whole system; the second axis is not asked.
  if (!cs || !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, &unit_name, &unit_auth,
                                    &unit_code))
    return report_error(E_FAIL, "The linear unit of " + text.name + " cannot be read", kSource);
  parts.unit.name = text_or_empty(unit_name);
  parts.unit.code = epsg_code(unit_auth, unit_code);
  // Define passes unit_name to PROJ, not name, so a linear unit needs its name in both.
  parts.unit.unit_name = parts.unit.name;
  parts.unit.unit_factor = factor;
  parts.unit.unit_type = PJ_UT_LINEAR;
  return S_OK;
}

// The result starts as null and then takes over the new object's reference through detach, so the
// caller must release it.
template <typename T, typename I>
HRESULT hand_out(Item item, I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto obj = com::make_object<T>(std::move(item));
  if (!obj) return E_OUTOFMEMORY;
  *out = obj.detach();
  return S_OK;
}

// Only objects of this library answer IItemAccess, so a foreign implementation of IProjection is
// refused, and so is a null. The pointer given out leads into the object itself: keep has to live
// as long as out is used.
HRESULT item_of(IUnknown* unk, const Item*& out, ComPtr<IItemAccess>& keep) {
  if (!unk || FAILED(unk->QueryInterface(IItemAccess::iid, keep.put_void())))
    return report_error(E_INVALIDARG, "Projections, units and parameters must come from a projected system", kSource,
                        IProjectedCoordinateSystemEdit::iid);
  out = &keep->item();
  return S_OK;
}

std::string bstr_text(BSTR b) { return b ? com::to_utf8(com::bstr_view(b)) : std::string(); }

// The tear-off: both interfaces over the owning spatial reference.
class CProjectedParts final : public IProjectedCoordinateSystemParts, public IProjectedCoordinateSystemEdit {
 public:
  // The reference to the owner keeps it alive while a caller holds only the tear-off. The
  // destructor takes back the module's object count.
  explicit CProjectedParts(IUnknown* owner) : owner_(owner) { com::this_module().objects.fetch_add(1); }

  // Answers its two interfaces itself and sends the rest, IUnknown included, to the owner. COM
  // identity depends on that: a part asked for IUnknown must give the spatial reference's own.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IProjectedCoordinateSystemParts::iid)
      *ppv = static_cast<IProjectedCoordinateSystemParts*>(this);
    else if (riid == IProjectedCoordinateSystemEdit::iid)
      *ppv = static_cast<IProjectedCoordinateSystemEdit*>(this);
    else
      return owner_->QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    // The new count goes into a local, because after the delete the member may no longer be read.
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // ------------------------------------------------------------ parts

  HRESULT get_Projection(IProjection** out) override {
    Parts parts;
    HRESULT hr = current(parts);
    if (FAILED(hr)) return hr;
    return hand_out<CProjection>(std::move(parts.method), out);
  }
  HRESULT get_CoordinateUnit(ILinearUnit** out) override {
    Parts parts;
    HRESULT hr = current(parts);
    if (FAILED(hr)) return hr;
    return hand_out<CLinearUnit>(std::move(parts.unit), out);
  }
  // The array must have room for 16 pointers however few the system needs, because all of them are
  // set to null first. With 5 parameters, count ends at 5 and slots 5 to 15 stay null.
  HRESULT GetParameters(IParameter** parameters, LONG* count) override {
    if (!parameters || !count) return E_POINTER;
    *count = 0;
    for (LONG i = 0; i < kMaxProjectionParameters; ++i) parameters[i] = nullptr;
    Parts parts;
    HRESULT hr = current(parts);
    if (FAILED(hr)) return hr;
    for (Item& p : parts.parameters) {
      hr = hand_out<CParameter>(std::move(p), &parameters[*count]);
      if (FAILED(hr)) {
        // count is raised only after an object is finished, so it marks exactly the ones to
        // release; the caller gets the whole list or nothing.
        for (LONG i = 0; i < *count; ++i) parameters[i]->Release(), parameters[i] = nullptr;
        *count = 0;
        return hr;
      }
      ++*count;
    }
    return S_OK;
  }
  HRESULT get_Alias(BSTR* out) override { return label(&CrsLabels::alias, out); }
  HRESULT get_Abbreviation(BSTR* out) override { return label(&CrsLabels::abbreviation, out); }
  HRESULT get_Remarks(BSTR* out) override { return label(&CrsLabels::remarks, out); }
  HRESULT get_Usage(BSTR* out) override { return label(&CrsLabels::usage, out); }

  // ------------------------------------------------------------ definition

  HRESULT Define(BSTR name, BSTR alias, BSTR abbreviation, BSTR remarks, BSTR usage, IGeographicCoordinateSystem* gcs,
                 IProjection* projection, ILinearUnit* unit, IParameter** parameters, LONG count) override {
    if (!gcs || !projection || !unit || (count > 0 && !parameters))
      return report_error(E_POINTER, "The geographic system, projection, unit and parameters are needed", kSource,
                          IProjectedCoordinateSystemEdit::iid);
    // Has to come before the vectors below are sized: a negative count cast to size_t would ask
    // for an enormous one.
    if (count < 0 || count > kMaxProjectionParameters)
      return report_error(E_INVALIDARG, "A projected system takes 0 to 16 parameters", kSource,
                          IProjectedCoordinateSystemEdit::iid);
    CrsText base;
    if (!crs_text_of(gcs, base))
      return report_error(E_INVALIDARG, "The geographic system is not defined", kSource,
                          IProjectedCoordinateSystemEdit::iid);
    ComPtr<IItemAccess> keep_method, keep_unit;
    const Item* method = nullptr;
    const Item* linear = nullptr;
    HRESULT hr = item_of(projection, method, keep_method);
    if (SUCCEEDED(hr)) hr = item_of(unit, linear, keep_unit);
    if (FAILED(hr)) return hr;
    std::vector<ComPtr<IItemAccess>> keep(static_cast<std::size_t>(count));
    std::vector<Item> items;
    for (LONG i = 0; i < count; ++i) {
      const Item* p = nullptr;
      if (FAILED(hr = item_of(parameters[i], p, keep[static_cast<std::size_t>(i)]))) return hr;
      items.push_back(*p);
    }
    // Filled to the end before the descriptions are made. Those hold bare c_str pointers into
    // items and codes, and a later push_back could move the strings and leave the pointers
    // dangling. Both vectors must stay untouched until the conversion exists.
    std::vector<std::string> codes;
    for (const Item& p : items) codes.push_back(std::to_string(p.code));
    std::vector<PJ_PARAM_DESCRIPTION> descriptions;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& p = items[i];
      descriptions.push_back(PJ_PARAM_DESCRIPTION{p.name.c_str(), p.code ? "EPSG" : nullptr,
                                                  p.code ? codes[i].c_str() : nullptr, p.value,
                                                  p.unit_name.empty() ? nullptr : p.unit_name.c_str(), p.unit_factor,
                                                  p.unit_type});
    }
    const std::string method_code = std::to_string(method->code);
    const std::string text_name = bstr_text(name);
    PJ_CONTEXT* ctx = thread_proj_context();
    PjPtr geodetic(proj_create(ctx, base.definition.c_str()));
    PjPtr conversion(proj_create_conversion(ctx, text_name.c_str(), nullptr, nullptr, method->name.c_str(),
                                            method->code ? "EPSG" : nullptr,
                                            method->code ? method_code.c_str() : nullptr,
                                            static_cast<int>(descriptions.size()), descriptions.data()));
    // The axes become easting then northing, whatever order the system had before.
    PjPtr cs(proj_create_cartesian_2D_cs(ctx, PJ_CART2D_EASTING_NORTHING,
                                         linear->unit_name.empty() ? nullptr : linear->unit_name.c_str(),
                                         linear->unit_factor));
    // A part that failed leaves crs and then wkt null, so the single check below covers them all.
    PjPtr crs(geodetic && conversion && cs
                  ? proj_create_projected_crs(ctx, text_name.c_str(), geodetic.get(), conversion.get(), cs.get())
                  : nullptr);
    const char* wkt = crs ? proj_as_wkt(ctx, crs.get(), PJ_WKT2_2019, nullptr) : nullptr;
    if (!wkt)
      return report_error(E_INVALIDARG, "The parts do not make a projected coordinate system", kSource,
                          IProjectedCoordinateSystemEdit::iid);
    // The first step that touches the owner, so a refusal above leaves its definition as it was.
    // The WKT belongs to crs and is copied into a std::string while crs is alive.
    return redefine_projected(
        owner_.get(), wkt, CrsLabels{bstr_text(alias), bstr_text(abbreviation), bstr_text(remarks), bstr_text(usage)});
  }

 private:
  ~CProjectedParts() { com::this_module().objects.fetch_sub(1); }

  HRESULT current(Parts& parts) {
    CrsText text;
    if (!crs_text_of(owner_.get(), text))
      return report_error(E_FAIL, "The projected coordinate system is not defined", kSource,
                          IProjectedCoordinateSystemParts::iid);
    return read_parts(text, parts);
  }

  // A system without a definition answers S_OK with a null string here, whereas current() makes
  // the same state an error.
  HRESULT label(std::string CrsLabels::*which, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CrsText text;
    if (!crs_text_of(owner_.get(), text)) return S_OK;
    return Bstr(text.labels.*which).copy_to(out);
  }

  ComPtr<IUnknown> owner_;
  std::atomic<LONG> refs_{0};
};

}  // namespace

HRESULT query_projected_parts(IUnknown* owner, REFIID riid, void** ppv) {
  if (riid != IProjectedCoordinateSystemParts::iid && riid != IProjectedCoordinateSystemEdit::iid)
    return E_NOINTERFACE;
  auto* parts = new (std::nothrow) CProjectedParts(owner);
  if (!parts) return E_OUTOFMEMORY;
  // Holds the new object through the query. On success the count goes 0, 1, 2 and back to 1, the
  // caller's; with a null ppv it goes 0, 1, 0 and Release deletes the object.
  parts->AddRef();
  HRESULT hr = parts->QueryInterface(riid, ppv);
  parts->Release();
  return hr;
}

}  // namespace orvane::geometry::detail
