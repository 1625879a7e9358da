// SAFEARRAY: creation, element access, locking, copying and resizing.
//
// A descriptor made here is one block: 16 bytes in front of the SAFEARRAY
// (the element VARTYPE sits in the last 4 of them, FADF_HAVEVARTYPE), then
// the descriptor with its bounds. As in OLE automation the descriptor keeps
// the bounds in reverse order (rgsabound[0] is the last dimension given to
// SafeArrayCreate); index vectors and dimension numbers count in the order of
// creation, and the first dimension varies fastest in memory.
// Elements are zero-initialised: null BSTRs and pointers, VT_EMPTY variants.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "orvane/com/api.h"
#include "variant_internal.h"

namespace {

// Space in front of the descriptor. alloc_descriptor adds it, free_descriptor subtracts it and
// stored_vartype reads its last 4 bytes, so the three have to agree.
constexpr std::size_t kPrefix = 16;
constexpr USHORT kFadfStatic = 0x0002;
constexpr USHORT kFadfEmbedded = 0x0004;
// Flags of arrays whose memory belongs to someone else (a stack frame, static data, an enclosing
// structure). SafeArrayDestroy doesn't free such memory, SafeArrayRedim refuses it, and
// SafeArrayCopy drops the flags because its result is on the heap.
constexpr USHORT kNotOwned = FADF_AUTO | kFadfStatic | kFadfEmbedded;
constexpr ULONG kMaxLocks = 0xFFFF;
// Upper limit for the cell count and for the data size in bytes.
constexpr std::size_t kMaxBytes = std::numeric_limits<LONG>::max();

// Size of one cell; 0 marks a type that can't be an element, which makes SafeArrayCreate return
// null. A type added here that owns a resource also needs a flag in features_of and a case in
// content_type, release_cells, copy_cell and SafeArrayPutElement, or it is handled as plain bytes.
ULONG element_size(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Records the type twice: FADF_HAVEVARTYPE says that the exact type is stored in front of the
// descriptor, and the other flags mark elements that must be copied and released one by one.
USHORT features_of(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  return f;
}

// Valid only if FADF_HAVEVARTYPE is set: a descriptor made elsewhere need not have these 4 bytes
// in front of it.
DWORD& stored_vartype(SAFEARRAY* psa) { return *reinterpret_cast<DWORD*>(reinterpret_cast<char*>(psa) - 4); }

// The element type that decides how elements are copied and released.
VARTYPE content_type(SAFEARRAY* psa) {
  // Goes by the flags rather than the stored type, so it also works for descriptors without
  // FADF_HAVEVARTYPE.
  if (psa->fFeatures & FADF_BSTR) return VT_BSTR;
  if (psa->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
  if (psa->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
  if (psa->fFeatures & FADF_VARIANT) return VT_VARIANT;
  return VT_EMPTY;  // plain bytes
}

// SAFEARRAY already contains one bound, so three dimensions need room for two more. `dims` must be
// at least 1, or the subtraction wraps; both callers reject 0 first. calloc leaves the lock count
// at 0 and the data pointer null, which SafeArrayCreate relies on.
SAFEARRAY* alloc_descriptor(UINT dims) {
  const std::size_t size = kPrefix + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<char*>(std::calloc(1, size));
  return block ? reinterpret_cast<SAFEARRAY*>(block + kPrefix) : nullptr;
}

// For descriptors from alloc_descriptor only, since the block starts kPrefix bytes before the
// pointer. The data block is separate and must be freed first.
void free_descriptor(SAFEARRAY* psa) { std::free(reinterpret_cast<char*>(psa) - kPrefix); }

// Number of cells, or false when it does not fit.
bool cell_count(const SAFEARRAY* psa, std::size_t& count) {
  std::size_t n = 1;
  for (UINT i = 0; i < psa->cDims; ++i) {
    const std::size_t e = psa->rgsabound[i].cElements;
    // Dividing the limit avoids an overflow in the product. For 65536 x 65536 cells, n is 65536 in
    // the second round and exceeds 2147483647 / 65536 = 32767, so the count is refused. A
    // dimension of 0 elements makes the total 0 and is valid.
    if (e && n > kMaxBytes / e) return false;
    n *= e;
  }
  count = n;
  return true;
}

// For an array that has passed the size check at creation, 0 simply means that it is empty.
std::size_t cells(const SAFEARRAY* psa) {
  std::size_t n = 0;
  return cell_count(psa, n) ? n : 0;
}

void* cell(SAFEARRAY* psa, std::size_t index) { return static_cast<char*>(psa->pvData) + index * psa->cbElements; }

// Releases the cells from `from` up to but not including `to`, leaving the memory allocated.
// Strings and interface pointers become null, so a later pass over the same cells does no harm.
void release_cells(SAFEARRAY* psa, std::size_t from, std::size_t to) {
  if (!psa->pvData) return;
  const VARTYPE vt = content_type(psa);
  for (std::size_t i = from; i < to; ++i) {
    void* p = cell(psa, i);
    switch (vt) {
      case VT_BSTR: {
        BSTR& b = *static_cast<BSTR*>(p);
        SysFreeString(b);
        b = nullptr;
        break;
      }
      case VT_UNKNOWN:
      case VT_DISPATCH: {
        IUnknown*& u = *static_cast<IUnknown**>(p);
        if (IUnknown* old = u) {
          // Cleared before Release, which may run a destructor that looks at this array again; it
          // then finds null instead of a dying object.
          u = nullptr;
          old->Release();
        }
        break;
      }
      case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(p));
        break;
      default:
        // Plain bytes own nothing, so the first cell ends the whole loop.
        return;
    }
  }
}

// Copies one cell's value from `src` to `dst`, both of the array's kind.
HRESULT copy_cell(VARTYPE kind, ULONG size, void* dst, const void* src) {
  switch (kind) {
    case VT_BSTR: {
      BSTR b = *static_cast<const BSTR*>(src);
      BSTR c = orvane::com::detail::copy_bstr(b);
      // A null string is a valid value and is copied as null; only a null copy of a non-null
      // string means that memory ran out.
      if (b && !c) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(dst) = c;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(dst) = u;
      return S_OK;
    }
    case VT_VARIANT:
      // The destination is treated as raw memory: VariantCopy clears its target first, and without
      // this it would try to release whatever bytes were there. For the same reason no case here
      // releases an old value; SafeArrayPutElement, which overwrites live cells, does that itself.
      VariantInit(static_cast<VARIANT*>(dst));
      return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dst, src, size);
      return S_OK;
  }
}

// Turns one index per dimension into a cell number. With bounds {3 elements from 0} and {4
// elements from 1}, the indices {2, 3} give 2 * 1 + (3 - 1) * 3 = 8. An index outside its bounds
// gives DISP_E_BADINDEX, which in an empty dimension is every index.
HRESULT cell_index(SAFEARRAY* psa, const LONG* indices, std::size_t& index) {
  std::size_t offset = 0, stride = 1;
  for (UINT k = 0; k < psa->cDims; ++k) {
    // The indices come in creation order while the bounds are stored reversed, so the last bound
    // belongs to indices[0].
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - k];
    // Widened first, as the difference of two LONGs may not fit a LONG.
    const std::int64_t rel = static_cast<std::int64_t>(indices[k]) - b.lLbound;
    if (rel < 0 || rel >= static_cast<std::int64_t>(b.cElements)) return DISP_E_BADINDEX;
    offset += static_cast<std::size_t>(rel) * stride;
    stride *= b.cElements;
  }
  index = offset;
  return S_OK;
}

// The highest index must fit a LONG, or SafeArrayGetUBound couldn't report it: a lower bound of
// 2147483647 allows one element but not two.
bool bounds_fit(const SAFEARRAYBOUND& b) {
  return b.cElements == 0 ||
         static_cast<std::int64_t>(b.lLbound) + b.cElements - 1 <= std::numeric_limits<LONG>::max();
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  const ULONG size = element_size(vt);
  // The dimension count is stored in a USHORT, hence the limit of 0xFFFF.
  if (!size || cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
  for (UINT i = 0; i < cDims; ++i)
    if (!bounds_fit(rgsabound[i])) return nullptr;
  SAFEARRAY* psa = alloc_descriptor(cDims);
  if (!psa) return nullptr;
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = features_of(vt);
  psa->cbElements = size;
  stored_vartype(psa) = vt;
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
  std::size_t n = 0;
  // The bounds have to be in the descriptor by now, since cell_count reads them there. The second
  // test limits bytes rather than cells.
  if (!cell_count(psa, n) || n > kMaxBytes / size) {
    free_descriptor(psa);
    return nullptr;
  }
  // An array without cells is valid and keeps a null data pointer.
  if (n) {
    psa->pvData = std::calloc(n, size);
    if (!psa->pvData) {
      free_descriptor(psa);
      return nullptr;
    }
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND b{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &b);
}

// Refuses while locks are held, because someone may still use the data pointer. For memory the
// array doesn't own, the elements are released but the data block and the descriptor stay with
// their owner.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  release_cells(psa, 0, cells(psa));
  if (!(psa->fFeatures & kNotOwned)) {
    std::free(psa->pvData);
    free_descriptor(psa);
  }
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  // A count of 0 would wrap the size computed in alloc_descriptor and in the memcpy below.
  if (psa->cDims == 0) return E_INVALIDARG;
  std::size_t n = 0;
  if (!cell_count(psa, n) || (psa->cbElements && n > kMaxBytes / psa->cbElements)) return E_INVALIDARG;
  SAFEARRAY* out = alloc_descriptor(psa->cDims);
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, psa, sizeof(SAFEARRAY) + (psa->cDims - 1) * sizeof(SAFEARRAYBOUND));
  // The memcpy also brought over the source's ownership flags, lock count and data pointer. All
  // three are reset before anything can fail, so the copy starts unlocked and never shares the
  // source's data.
  out->fFeatures = static_cast<USHORT>(psa->fFeatures & ~kNotOwned);
  out->cLocks = 0;
  out->pvData = nullptr;
  // The stored type lies in front of the descriptor, outside the range of the memcpy.
  if (psa->fFeatures & FADF_HAVEVARTYPE) stored_vartype(out) = stored_vartype(psa);
  if (n && psa->cbElements) {
    out->pvData = std::calloc(n, psa->cbElements);
    if (!out->pvData) {
      free_descriptor(out);
      return E_OUTOFMEMORY;
    }
    const VARTYPE kind = content_type(psa);
    for (std::size_t i = 0; i < n; ++i) {
      HRESULT hr = copy_cell(kind, psa->cbElements, cell(out, i), cell(psa, i));
      if (FAILED(hr)) {
        // Only the cells before `i` hold finished copies. The source is untouched and the caller's
        // pointer stays null.
        release_cells(out, 0, i);
        std::free(out->pvData);
        free_descriptor(out);
        return hr;
      }
    }
  }
  *ppsaOut = out;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    *pvt = static_cast<VARTYPE>(stored_vartype(psa));
    return S_OK;
  }
  const VARTYPE kind = content_type(psa);
  // Without a stored type, plain cells can't be named: a size of 4 fits VT_I4 as well as VT_R4.
  if (kind == VT_EMPTY) return E_INVALIDARG;
  *pvt = kind;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions count from 1 and the bounds are reversed: with three dimensions, nDim 1 reads
  // rgsabound[2] and nDim 3 reads rgsabound[0].
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

// A counter, not a mutex: it makes SafeArrayDestroy and SafeArrayRedim refuse, but doesn't keep
// other threads from the elements. Each success needs one SafeArrayUnlock.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks >= kMaxLocks) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Gives the caller an own copy: a BSTR to free, an interface pointer to release or a VARIANT to
// clear. What `pv` pointed to before is overwritten without being released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  std::size_t index = 0;
  HRESULT hr = cell_index(psa, rgIndices, index);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = SafeArrayLock(psa))) return hr;
  hr = copy_cell(content_type(psa), psa->cbElements, pv, cell(psa, index));
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  const VARTYPE kind = content_type(psa);
  // BSTR and interface elements are given as the value itself (null allowed);
  // every other kind through a pointer to the value.
  if (!pv && kind != VT_BSTR && kind != VT_UNKNOWN && kind != VT_DISPATCH) return E_INVALIDARG;
  std::size_t index = 0;
  HRESULT hr = cell_index(psa, rgIndices, index);
  if (FAILED(hr)) return hr;
  // Releasing the old element may run foreign code; while the lock is held, that code can't
  // destroy or resize the array under `dst`.
  if (FAILED(hr = SafeArrayLock(psa))) return hr;
  void* dst = cell(psa, index);
  switch (kind) {
    case VT_BSTR: {
      BSTR b = static_cast<BSTR>(pv);
      BSTR c = orvane::com::detail::copy_bstr(b);
      if (b && !c) {
        hr = E_OUTOFMEMORY;
        break;
      }
      // Freed after the copy was made, so `pv` may be the cell's own string and a failed copy
      // leaves the old value in place.
      SysFreeString(*static_cast<BSTR*>(dst));
      *static_cast<BSTR*>(dst) = c;
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* u = static_cast<IUnknown*>(pv);
      // AddRef comes before the old pointer's Release: if both are the same object, the reverse
      // order could destroy it in between.
      if (u) u->AddRef();
      IUnknown* old = *static_cast<IUnknown**>(dst);
      *static_cast<IUnknown**>(dst) = u;
      if (old) old->Release();
      break;
    }
    case VT_VARIANT:
      hr = VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(pv));
      break;
    default:
      std::memcpy(dst, pv, psa->cbElements);
      break;
  }
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks || (psa->fFeatures & (FADF_FIXEDSIZE | kNotOwned))) return DISP_E_ARRAYISLOCKED;
  if (!bounds_fit(*psaboundNew)) return E_INVALIDARG;
  // Only the last dimension (rgsabound[0]), the slowest in memory, changes.
  std::size_t others = 1;
  // Cells per step of the last dimension. Since that dimension is the slowest, the remaining cells
  // keep their position and no data has to be moved by index. With 2 x 3 cells resized to 2 x 5,
  // `others` is 2 and the count goes from 6 to 10.
  for (UINT i = 1; i < psa->cDims; ++i) others *= psa->rgsabound[i].cElements;
  const std::size_t old_n = cells(psa);
  const std::size_t e = psaboundNew->cElements;
  if (others && e > kMaxBytes / others / (psa->cbElements ? psa->cbElements : 1)) return E_OUTOFMEMORY;
  const std::size_t new_n = others * e;
  // The cut-off cells must be released while they are still part of the block; realloc would drop
  // their strings and references.
  if (new_n < old_n) release_cells(psa, new_n, old_n);
  if (new_n != old_n) {
    if (new_n == 0) {
      std::free(psa->pvData);
      psa->pvData = nullptr;
    } else {
      // Also serves an array that had no data, since realloc of null allocates. When growing
      // fails, the old block and bounds remain valid.
      void* p = std::realloc(psa->pvData, new_n * psa->cbElements);
      if (!p) return E_OUTOFMEMORY;
      // realloc doesn't clear the added part, and its cells must read as null or VT_EMPTY before
      // they are first released.
      if (new_n > old_n) std::memset(static_cast<char*>(p) + old_n * psa->cbElements, 0,
                                     (new_n - old_n) * psa->cbElements);
      psa->pvData = p;
    }
  }
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}
