// An outer object that aggregates one inner object, and the checks of
// aggregation made with it.
#include "drav/testing/aggregation.h"

#include <cstdio>
#include <string>

#include <orvane/com/guid.h>
#include <orvane/com/object.h>
#include <orvane/com/ptr.h>

namespace drav::testing {
namespace {

using orvane::com::ComPtr;

// The cast to unsigned prints a negative HRESULT as its eight hex digits, so CLASS_E_NOAGGREGATION
// reads 0x80040110. With the prefix and the terminator that takes 11 of the 16 bytes.
std::string hr_text(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// Answers IPersist itself and everything else through the inner object.
class Outer final : public orvane::com::ComObject<Outer, IPersist> {
 public:
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    return S_OK;
  }
  // Until a creator has filled `inner`, a query that comes back here ends in E_NOINTERFACE.
  HRESULT query_extra(REFIID riid, void** ppv) { return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE; }
  ComPtr<IUnknown> inner;

 private:
  ~Outer() override = default;
};

}  // namespace

// The returned reference keeps the outer alive once the local one goes, and the outer in turn owns
// the inner. Null stands for a failed creation and for one that succeeds without handing out an
// object.
ComPtr<IUnknown> make_aggregated(CreateFunction create) {
  ComPtr<Outer> outer = orvane::com::make_object<Outer>();
  if (!outer || FAILED(create(outer->unknown(), IID_IUnknown, outer->inner.put_void())) || !outer->inner) return {};
  return ComPtr<IUnknown>(outer->unknown());
}

::testing::AssertionResult aggregates(CreateFunction create, REFIID iid) {
  const auto failure = [&] {
    return ::testing::AssertionFailure() << "aggregated, asked for " << orvane::com::guid_to_string(iid) << ": ";
  };
  ComPtr<Outer> outer = orvane::com::make_object<Outer>();
  if (!outer) return failure() << "no outer object";

  // Starts out non-null, so a creator that refuses but leaves its out pointer untouched is caught
  // as well.
  void* refused = &refused;
  if (HRESULT hr = create(outer->unknown(), iid, &refused); hr != CLASS_E_NOAGGREGATION)
    return failure() << "asked for the interface itself, the creator answers " << hr_text(hr)
                     << ", expected CLASS_E_NOAGGREGATION";
  if (refused) return failure() << "a refused creation hands out a pointer";

  if (HRESULT hr = create(outer->unknown(), IID_IUnknown, outer->inner.put_void()); FAILED(hr) || !outer->inner)
    return failure() << "asked for IUnknown, the creator answers " << hr_text(hr);
  if (outer->inner.get() == outer->unknown()) return failure() << "the inner unknown is the outer object";

  // Read after the creation, so references the inner may already hold on the outer are part of the
  // baseline.
  const LONG before = outer->ref_count();
  {
    ComPtr<IUnknown> itf;
    if (HRESULT hr = outer->unknown()->QueryInterface(iid, itf.put_void()); FAILED(hr) || !itf)
      return failure() << "the outer object cannot hand out the interface: " << hr_text(hr);
    // An inner interface that delegates AddRef raises the outer's count by exactly one; one that
    // counts on itself leaves it at `before`.
    if (outer->ref_count() != before + 1)
      return failure() << "the interface's reference does not count on the outer object";
    ComPtr<IUnknown> identity;
    itf->QueryInterface(IID_IUnknown, identity.put_void());
    if (identity.get() != outer->unknown()) return failure() << "the interface's IUnknown is not the outer object";
    ComPtr<IPersist> sibling;
    if (FAILED(itf->QueryInterface(IPersist::iid, sibling.put_void())) || !sibling)
      return failure() << "the interface does not reach the outer object's own interfaces";
  }
  if (outer->ref_count() != before)
    return failure() << "releasing the interface leaves references on the outer object";
  // The inner goes while `outer` still holds its reference, so whatever it calls on its outer
  // while being destroyed meets a live object.
  outer->inner.reset();
  return ::testing::AssertionSuccess();
}

}  // namespace drav::testing
