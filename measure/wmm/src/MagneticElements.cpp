// MagneticElements (one point's inputs and results, stored as given) and
// EnumMagneticElements (an ordered list of them with a cursor).
#include <vector>

#include <orvane/com/factory.h>

#include <Ondrel/measure.h>

#include "drav/measure/MagneticClasses.h"

namespace drav::measure {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// Each use expands to a getter and setter pair over one member. The getter refuses a null pointer
// with E_POINTER; the setter stores any double as it comes, with no check of range or NaN, so a
// caller that needs a valid latitude or axis has to check it before.
#define DRAV_MAGNETIC_PROPERTY(Name, member)   \
  HRESULT get_##Name(double* pVal) override {  \
    if (!pVal) return E_POINTER;               \
    *pVal = member;                            \
    return S_OK;                               \
  }                                            \
  HRESULT put_##Name(double newVal) override { \
    member = newVal;                           \
    return S_OK;                               \
  }

// No value here is derived from another. After put_Northerly(20000) the Horizontal_Intensity still
// reads 0 until put_Horizontal_Intensity is called, so whoever fills the object must set the
// results consistently.
class CMagneticElements final
    : public orvane::com::AggregatableObject<CMagneticElements, IMagneticElements,
                                             orvane::com::SupportErrorInfo<IMagneticElements>> {
 public:
  DRAV_MAGNETIC_PROPERTY(Latitude, latitude_)
  DRAV_MAGNETIC_PROPERTY(Longitude, longitude_)
  DRAV_MAGNETIC_PROPERTY(Parallel1, parallel1_)
  DRAV_MAGNETIC_PROPERTY(Parallel2, parallel2_)
  DRAV_MAGNETIC_PROPERTY(SemiMajorAxis, semi_major_)
  DRAV_MAGNETIC_PROPERTY(SemiMinorAxis, semi_minor_)
  DRAV_MAGNETIC_PROPERTY(Northerly, northerly_)
  DRAV_MAGNETIC_PROPERTY(Easterly, easterly_)
  DRAV_MAGNETIC_PROPERTY(Vertical, vertical_)
  DRAV_MAGNETIC_PROPERTY(Inclination, inclination_)
  DRAV_MAGNETIC_PROPERTY(Declination, declination_)
  DRAV_MAGNETIC_PROPERTY(Total_Intensity, total_)
  DRAV_MAGNETIC_PROPERTY(Horizontal_Intensity, horizontal_)
  DRAV_MAGNETIC_PROPERTY(Grid_Variation, grid_variation_)
  DRAV_MAGNETIC_PROPERTY(Annual_Drift, annual_drift_)

  HRESULT get_Error_Message(BSTR* pVal) override {
    // Unlike the numeric getters and get_IsError, this one also leaves error information with a
    // description and source for the caller.
    if (!pVal)
      return orvane::com::report_error(E_POINTER, "Output BSTR is NULL", PROGID_MagneticElements_UTF8,
                                       IMagneticElements::iid);
    return message_.copy_to(pVal);
  }
  HRESULT put_Error_Message(BSTR newVal) override {
    message_ = Bstr(newVal);
    return S_OK;
  }
  HRESULT get_IsError(VARIANT_BOOL* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = is_error_;
    return S_OK;
  }
  HRESULT put_IsError(VARIANT_BOOL newVal) override {
    // The raw VARIANT_BOOL is kept and handed back unchanged, so a nonstandard true such as 1
    // reads back as 1, not as VARIANT_TRUE.
    is_error_ = newVal;
    return S_OK;
  }

 private:
  double latitude_ = 0, longitude_ = 0, parallel1_ = 0, parallel2_ = 0, semi_major_ = 0, semi_minor_ = 0;
  double northerly_ = 0, easterly_ = 0, vertical_ = 0, inclination_ = 0, declination_ = 0, annual_drift_ = 0;
  double grid_variation_ = 0, total_ = 0, horizontal_ = 0;
  Bstr message_{u""};  // empty, not null
  VARIANT_BOOL is_error_ = VARIANT_FALSE;
};

#undef DRAV_MAGNETIC_PROPERTY

class CEnumMagneticElements final
    : public orvane::com::AggregatableObject<CEnumMagneticElements, IEnumMagneticElements,
                                             orvane::com::SupportErrorInfo<IEnumMagneticElements>> {
 public:
  ONDREL_DECLARE_IEnumMagneticElements

 private:
  // Each entry holds its own reference to the object, not a copy of its values: a later change to
  // an added element shows in the list. Duplicates and nulls are kept.
  std::vector<ComPtr<IMagneticElements>> entries_;
  std::size_t cursor_ = 0;
};

// Add leaves the cursor alone, so a walk that ended can go on: with two entries read and a third
// added, the next call of Next returns the third without a Reset.
HRESULT CEnumMagneticElements::Reset() {
  cursor_ = 0;
  return S_OK;
}

// An empty entry (a null that was added) ends a walk like the end does.
HRESULT CEnumMagneticElements::Next(IMagneticElements** ipMagneticElements) {
  if (!ipMagneticElements) return E_POINTER;
  *ipMagneticElements = nullptr;
  if (cursor_ >= entries_.size()) return S_FALSE;
  // The cursor moves before the entry is tested, so a null entry gives S_FALSE once and the
  // following call continues with the entry after it.
  const ComPtr<IMagneticElements>& e = entries_[cursor_++];
  if (!e) return S_FALSE;
  return e.copy_to(ipMagneticElements);
}

HRESULT CEnumMagneticElements::Add(IMagneticElements* ipMagneticElements) {
  // An exception must not leave a COM method, so a failed growth of the vector becomes an HRESULT.
  try {
    entries_.emplace_back(ipMagneticElements);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace

HRESULT CreateMagneticElements(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CMagneticElements>(outer, riid, ppv);
}
HRESULT CreateEnumMagneticElements(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CEnumMagneticElements>(outer, riid, ppv);
}

}  // namespace drav::measure
