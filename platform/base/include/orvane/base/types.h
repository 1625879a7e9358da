// Basic COM and OLE automation types with their Win32 names and layouts:
// integer aliases, HRESULT and its codes, GUID, BSTR, VARIANT and SAFEARRAY.
//
// Everything here lives in the global namespace on purpose, so that client
// code reads like ordinary COM client code. `LONG` is 32-bit everywhere: the
// 64-bit C++ `long` of this platform is never used in an interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using CHAR = char;
using FLOAT = float;
using DOUBLE = double;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;
using OLECHAR = char16_t;
using WCHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using BSTR = OLECHAR*;
using OLE_HANDLE = std::int32_t;
using HWND = void*;
using LPVOID = void*;

#ifndef TRUE
// Differs from VARIANT_TRUE, which is -1: a BOOL stored unchanged in a VARIANT_BOOL gives 1, and a
// comparison with VARIANT_TRUE then fails.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Sets all 16 bits, so that a bitwise NOT turns it into VARIANT_FALSE and back. Test against
// VARIANT_FALSE rather than for equality with 1.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_EN_US = 0x0409;

// ---------------------------------------------------------------- HRESULT

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
// The severity is the top bit, which is the sign of the 32-bit integer, so a sign test is enough.
// S_FALSE (1) therefore counts as success.
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT HRESULT_CODE(HRESULT hr) { return hr & 0xFFFF; }
// Shifting a negative value right brings in copies of the sign bit, and the mask removes them
// along with the severity. For 0x80070005 the shift gives 0xFFFF8007 and the mask leaves 7,
// FACILITY_WIN32.
constexpr HRESULT HRESULT_FACILITY(HRESULT hr) { return (hr >> 16) & 0x1FFF; }
// The parts are joined without masking, so sev must be 0 or 1 and code must fit in 16 bits, or it
// runs into the facility. MAKE_HRESULT(1, 4, 0x200) gives 0x80040200.
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code) {
  return static_cast<HRESULT>((sev << 31) | (fac << 16) | code);
}
// Zero stays S_OK, and a value whose low 32 bits are already negative as an HRESULT passes
// through, so applying it twice does no harm. A plain code is cut to 16 bits and gets facility 7
// and the error bit: 2 becomes 0x80070002. The cast also drops the upper half of the 64-bit
// unsigned long before the test.
constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x) {
  return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                      : static_cast<HRESULT>((x & 0x0000FFFF) | (7 << 16) | 0x80000000);
}

inline constexpr unsigned FACILITY_ITF = 4;
inline constexpr unsigned FACILITY_WIN32 = 7;
inline constexpr unsigned SEVERITY_ERROR = 1;

// Literals such as 0x80004005 do not fit a signed 32-bit int. Going through uint32_t keeps exactly
// those 32 bits, and the second cast makes them the negative number that FAILED looks for.
#define DRAV_HR(x) static_cast<HRESULT>(static_cast<std::uint32_t>(x))
inline constexpr HRESULT S_OK = 0;
// Passes SUCCEEDED just as S_OK does. Code that must tell the two apart has to compare with S_OK
// directly.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = DRAV_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = DRAV_HR(0x80004002);
inline constexpr HRESULT E_POINTER = DRAV_HR(0x80004003);
inline constexpr HRESULT E_ABORT = DRAV_HR(0x80004004);
inline constexpr HRESULT E_FAIL = DRAV_HR(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = DRAV_HR(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = DRAV_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = DRAV_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = DRAV_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = DRAV_HR(0x80070057);
inline constexpr HRESULT CO_E_NOTINITIALIZED = DRAV_HR(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = DRAV_HR(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = DRAV_HR(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = DRAV_HR(0x800401F9);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = DRAV_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = DRAV_HR(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = DRAV_HR(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = DRAV_HR(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = DRAV_HR(0x80040152);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = DRAV_HR(0x80040153);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = DRAV_HR(0x80040154);
inline constexpr HRESULT REGDB_E_IIDNOTREG = DRAV_HR(0x80040155);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = DRAV_HR(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = DRAV_HR(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = DRAV_HR(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = DRAV_HR(0x80040203);
// Shares its value with CONNECT_E_NOCONNECTION, as SELFREG_E_CLASS does with
// CONNECT_E_ADVISELIMIT. Codes of FACILITY_ITF get their meaning from the interface that returned
// them, so the number alone does not tell which one is meant, and one switch cannot have both as
// cases.
inline constexpr HRESULT SELFREG_E_TYPELIB = DRAV_HR(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = DRAV_HR(0x80040201);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = DRAV_HR(0x8002802B);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = DRAV_HR(0x8002801D);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = DRAV_HR(0x80029C4A);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = DRAV_HR(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = DRAV_HR(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = DRAV_HR(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = DRAV_HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = DRAV_HR(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = DRAV_HR(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = DRAV_HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = DRAV_HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = DRAV_HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = DRAV_HR(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = DRAV_HR(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = DRAV_HR(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = DRAV_HR(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = DRAV_HR(0x8002000F);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = DRAV_HR(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = DRAV_HR(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = DRAV_HR(0x80030003);
// Has the same low code, 5, as E_ACCESSDENIED but another facility, so the two are unequal. A
// caller that handles both sources must test for both values.
inline constexpr HRESULT STG_E_ACCESSDENIED = DRAV_HR(0x80030005);
inline constexpr HRESULT STG_E_INVALIDPOINTER = DRAV_HR(0x80030009);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = DRAV_HR(0x80030008);
inline constexpr HRESULT STG_E_READFAULT = DRAV_HR(0x8003001E);
inline constexpr HRESULT STG_E_WRITEFAULT = DRAV_HR(0x8003001D);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = DRAV_HR(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = DRAV_HR(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = DRAV_HR(0x800300FB);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = DRAV_HR(0x80030109);
// The same number that HRESULT_FROM_WIN32(2) gives, and not equal to STG_E_FILENOTFOUND, whose
// facility is 3.
inline constexpr HRESULT ERROR_FILE_NOT_FOUND_HR = DRAV_HR(0x80070002);
inline constexpr HRESULT ERROR_PATH_NOT_FOUND_HR = DRAV_HR(0x80070003);
inline constexpr HRESULT ERROR_MOD_NOT_FOUND_HR = DRAV_HR(0x8007007E);
inline constexpr HRESULT ERROR_PROC_NOT_FOUND_HR = DRAV_HR(0x8007007F);
inline constexpr HRESULT ERROR_INVALID_DATA_HR = DRAV_HR(0x8007000D);
inline constexpr HRESULT ERROR_ALREADY_EXISTS_HR = DRAV_HR(0x800700B7);
// The Win32 codes that the registry hive gives, as HRESULTs.
inline constexpr HRESULT ERROR_MORE_DATA_HR = DRAV_HR(0x800700EA);
// Is negative, so FAILED is true for it. An enumeration loop has to check for this value first if
// it is to tell the normal end from an error.
inline constexpr HRESULT ERROR_NO_MORE_ITEMS_HR = DRAV_HR(0x80070103);
inline constexpr HRESULT ERROR_BADDB_HR = DRAV_HR(0x800703F1);
inline constexpr HRESULT ERROR_CANTREAD_HR = DRAV_HR(0x800703F4);
inline constexpr HRESULT ERROR_CANTWRITE_HR = DRAV_HR(0x800703F5);
inline constexpr HRESULT ERROR_FILE_CORRUPT_HR = DRAV_HR(0x80070570);
inline constexpr HRESULT ERROR_UNSUPPORTED_TYPE_HR = DRAV_HR(0x8007065E);

// ---------------------------------------------------------------- GUID

// The Windows memory layout: 16 bytes, Data1..Data3 in host (little-endian)
// order, Data4 as bytes.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  // Holds the last two groups of the text form, two bytes and then six, in the order in which they
  // are written.
  std::uint8_t Data4[8];
};
// The fields add up to 4 + 2 + 2 + 8 bytes, so there is no padding. operator< relies on this when
// it compares raw memory.
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFCATID = const CATID&;

// Compares field by field because memcmp cannot be used in a constant expression.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// A consistent order for sorted containers, not a numeric one. With the low byte first in memory,
// a Data1 of 0x00000100 (bytes 00 01 00 00) sorts before 0x00000001 (bytes 01 00 00 00).
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID CLSID_NULL = GUID_NULL;
inline constexpr GUID IID_NULL = GUID_NULL;

namespace orvane::com::detail {
constexpr int hexval(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
// Reads n digits, the first being the most significant: "1F" gives 1, then 1 * 16 + 15 = 31. The
// result holds up to 16 digits, and the characters must be hex digits, because the -1 of hexval is
// not checked here.
constexpr std::uint64_t hexrun(const char* s, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | static_cast<std::uint64_t>(hexval(s[i]));
  return v;
}
}  // namespace orvane::com::detail

// Compile-time GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces).
constexpr GUID make_guid(const char (&s)[37]) {
  using orvane::com::detail::hexrun;
  // The array size of 37 is 36 characters plus the terminator. Dashes stand at offsets 8, 13, 18
  // and 23, so the groups start at 0, 9, 14, 19 and 24. The dashes are skipped, not checked. The
  // empty braces zero Data4 until it is filled below.
  GUID g{static_cast<std::uint32_t>(hexrun(s, 8)), static_cast<std::uint16_t>(hexrun(s + 9, 4)),
         static_cast<std::uint16_t>(hexrun(s + 14, 4)), {}};
  g.Data4[0] = static_cast<std::uint8_t>(hexrun(s + 19, 2));
  g.Data4[1] = static_cast<std::uint8_t>(hexrun(s + 21, 2));
  // Takes the twelve digits of the last group in pairs, from offset 24 for i = 0 to offset 34 for
  // i = 5, and fills Data4[2] to Data4[7].
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(hexrun(s + 24 + 2 * i, 2));
  return g;
}

// ---------------------------------------------------------------- large integers

union LARGE_INTEGER {
  // The low half comes first to match the little-endian layout of QuadPart, which shares the same
  // eight bytes. A QuadPart of 0x100000002 shows LowPart 2 and HighPart 1.
  struct {
    DWORD LowPart;
    // Signed, since it carries the sign of QuadPart: -1 appears as HighPart -1 and LowPart
    // 0xFFFFFFFF. The unsigned union below has a DWORD here.
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// Two 32-bit halves, aligned to four bytes rather than eight. Build the 64-bit value by shifting
// the high half left by 32 and adding the low half, not by casting the pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  // Stands between month and day, so an initializer list written as year, month, day would put the
  // day here.
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// ---------------------------------------------------------------- VARIANT

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_CLSID = 72,
  // Flags that are combined with an element type: an array of doubles is VT_ARRAY | VT_R8, or
  // 0x2005. A switch on vt misses such values unless the flags are dealt with first.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  // Strips the flags to leave the element type: 0x2005 & 0x0FFF is 5, VT_R8.
  VT_TYPEMASK = 0x0FFF,
};

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

// A currency amount as an integer scaled by 10,000, so 1.25 is stored as 12500.
struct CY {
  LONGLONG int64;
};

// A tagged union: vt tells which member below is in use, and nothing in the type enforces it.
// Write vt and the matching member together. It has no destructor, so a held string, array or
// interface pointer must be released explicitly.
struct VARIANT {
  VARTYPE vt;
  // The three reserved words bring the header to eight bytes, so the union starts at offset 8,
  // aligned for its 64-bit members.
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    // The pointer members belong to types with VT_BYREF: VT_BYREF | VT_I4 uses plVal. They refer
    // to storage outside the VARIANT, which must outlive it.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    // With two pointers this is the largest member. It makes the union 16 bytes, where the others
    // need at most eight.
    struct {
      void* pvRecord;
      void* pRecInfo;
    } rec;
  };
};
using VARIANTARG = VARIANT;
// Eight bytes of header plus the 16-byte union. This holds with 64-bit pointers; a new member
// larger than 16 bytes would break it.
static_assert(sizeof(VARIANT) == 24);

// The accessors take a pointer and yield an lvalue, so they also serve for assignment. They do not
// look at vt; the caller has to check it first.
#define V_VT(X) ((X)->vt)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_I8(X) ((X)->llVal)
#define V_UI1(X) ((X)->bVal)
#define V_UI4(X) ((X)->ulVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ARRAY(X) ((X)->parray)
#define V_ERROR(X) ((X)->scode)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_BYREF(X) ((X)->byref)
#define V_ISBYREF(X) (((X)->vt & VT_BYREF) != 0)
#define V_ISARRAY(X) (((X)->vt & VT_ARRAY) != 0)

// Flags of VariantChangeType(Ex).
inline constexpr unsigned short VARIANT_NOVALUEPROP = 0x01;
inline constexpr unsigned short VARIANT_ALPHABOOL = 0x02;
inline constexpr unsigned short VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr unsigned short VARIANT_LOCALBOOL = 0x10;

// Results of VarCmp / VarBstrCmp.
inline constexpr HRESULT VARCMP_LT = 0;
// Equality is 1, not 0, and VARCMP_LT has the value of S_OK. Testing a comparison result against
// S_OK therefore asks for "less than". Subtracting 1 from the first three gives the usual -1, 0
// and 1.
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;

// Flags of VarBstrCmp / VarCmp.
inline constexpr ULONG NORM_IGNORECASE = 0x00000001;

// ---------------------------------------------------------------- SAFEARRAY

struct SAFEARRAYBOUND {
  // A count, not an upper bound: valid indexes run from lLbound to lLbound + cElements - 1. With
  // lLbound 1 and cElements 5 they are 1 to 5; a count of 0 means no elements.
  ULONG cElements;
  LONG lLbound;
};

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
// This bit and the next three mark elements that hold a resource, so freeing the data block alone
// would leak what they refer to.
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  // A count rather than a flag, so locks nest and must be matched by as many unlocks.
  ULONG cLocks;
  void* pvData;
  // Declared with one entry but used as cDims entries that follow the header. sizeof(SAFEARRAY)
  // covers one dimension; a descriptor with three needs room for two more SAFEARRAYBOUNDs.
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

// ---------------------------------------------------------------- class contexts

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  // The combined values are unions of bits: CLSCTX_INPROC is 0x3, CLSCTX_SERVER 0x15 and
  // CLSCTX_ALL 0x17. Test them with & and not with ==.
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

enum COINIT : DWORD {
  COINIT_APARTMENTTHREADED = 0x2,
  // Zero, so it cannot be found with &. Multithreaded means that the COINIT_APARTMENTTHREADED bit
  // is absent.
  COINIT_MULTITHREADED = 0x0,
};
