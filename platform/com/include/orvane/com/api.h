// The flat API of the COM runtime, with Win32 names and semantics: BSTR,
// VARIANT, SAFEARRAY, GUID text, activation, error information, memory
// streams and task memory.
//
// Every function is exported by liborvanecom.so. The en-US user-default
// locale is fixed: LCIDs are accepted and otherwise ignored.
#pragma once

#include "orvane/com/interfaces.h"

#define DRAV_COM_API extern "C" __attribute__((visibility("default")))

// ---------------------------------------------------------------- task memory

DRAV_COM_API void* CoTaskMemAlloc(std::size_t cb);
DRAV_COM_API void* CoTaskMemRealloc(void* pv, std::size_t cb);
DRAV_COM_API void CoTaskMemFree(void* pv);

// ---------------------------------------------------------------- BSTR
//
// Layout: a 32-bit byte count, the UTF-16 units, a terminating U+0000. The
// pointer points at the first unit. Embedded U+0000 units are allowed; a null
// BSTR and an empty BSTR are distinct values (SysStringLen of both is 0).

DRAV_COM_API BSTR SysAllocString(const OLECHAR* psz);
DRAV_COM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
DRAV_COM_API BSTR SysAllocStringByteLen(const char* psz, UINT len);
DRAV_COM_API BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
DRAV_COM_API BOOL SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
DRAV_COM_API void SysFreeString(BSTR bstrString);
DRAV_COM_API UINT SysStringLen(BSTR pbstr);
DRAV_COM_API UINT SysStringByteLen(BSTR bstr);

// ---------------------------------------------------------------- GUID

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits, 38 units
// plus the terminator; cchMax must be at least 39. Returns the count written
// including the terminator, or 0 when the buffer is too small.
DRAV_COM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// Same text in a CoTaskMemAlloc'ed buffer.
DRAV_COM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
DRAV_COM_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// A braced GUID, or a ProgID registered in the hive (HKCR\<ProgID>\CLSID).
// Malformed text gives CO_E_CLASSSTRING; an unregistered ProgID gives
// REGDB_E_CLASSNOTREG; a null argument E_INVALIDARG.
DRAV_COM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// Braced GUID text only.
DRAV_COM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
DRAV_COM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
DRAV_COM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// Random (version 4) GUID; the random source is injectable for tests.
DRAV_COM_API HRESULT CoCreateGuid(GUID* pguid);

// ---------------------------------------------------------------- initialisation and activation

DRAV_COM_API HRESULT CoInitialize(void* pvReserved);
DRAV_COM_API HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
DRAV_COM_API void CoUninitialize();
// Looks the CLSID up among the runtime's own classes, then in the hive
// (HKCR\CLSID\{...}\InprocServer32 holds an absolute path to a .so), loads
// that library once with dlopen and asks its DllGetClassObject.
DRAV_COM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                      void** ppv);
DRAV_COM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      void** ppv);
// Offers unloading to every loaded library whose DllCanUnloadNow says S_OK.
DRAV_COM_API void CoFreeUnusedLibraries();

// Signatures of the four exports of an in-process server.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();

// ---------------------------------------------------------------- error information
//
// One error object per thread. GetErrorInfo hands it over and clears it
// (S_FALSE and a null pointer when there is none).

DRAV_COM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
DRAV_COM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
DRAV_COM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// ---------------------------------------------------------------- VARIANT

DRAV_COM_API void VariantInit(VARIANTARG* pvarg);
DRAV_COM_API HRESULT VariantClear(VARIANTARG* pvarg);
DRAV_COM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
DRAV_COM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
DRAV_COM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                       VARTYPE vt);
DRAV_COM_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                                         USHORT wFlags, VARTYPE vt);
// VARCMP_LT, VARCMP_EQ, VARCMP_GT or VARCMP_NULL.
DRAV_COM_API HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
DRAV_COM_API HRESULT VarCmp(const VARIANT* pvarLeft, const VARIANT* pvarRight, LCID lcid, ULONG dwFlags);
DRAV_COM_API HRESULT VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);
DRAV_COM_API HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
// TRUE on success.
DRAV_COM_API INT VariantTimeToSystemTime(DOUBLE vtime, SYSTEMTIME* lpSystemTime);
DRAV_COM_API INT SystemTimeToVariantTime(const SYSTEMTIME* lpSystemTime, DOUBLE* pvtime);

// ---------------------------------------------------------------- SAFEARRAY (one dimension in practice)

DRAV_COM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
DRAV_COM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
DRAV_COM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
DRAV_COM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
DRAV_COM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
DRAV_COM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
DRAV_COM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
DRAV_COM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
DRAV_COM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
DRAV_COM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
DRAV_COM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
DRAV_COM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
DRAV_COM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
DRAV_COM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
DRAV_COM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
DRAV_COM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);

// ---------------------------------------------------------------- memory streams

// A growable in-memory IStream. The HGLOBAL of Windows is replaced by an
// opaque handle the runtime owns; pass nullptr to start empty.
using HGLOBAL = void*;
DRAV_COM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);

// ---------------------------------------------------------------- system messages

// The message text of an HRESULT (the role of FormatMessage with
// FORMAT_MESSAGE_FROM_SYSTEM): a new BSTR owned by the caller, or null when
// the code is unknown.
DRAV_COM_API BSTR DravFormatMessage(HRESULT hr);
