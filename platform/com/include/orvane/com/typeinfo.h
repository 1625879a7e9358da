// Type information: ITypeLib and ITypeInfo with the Win32 names and the
// subset of their structures that the runtime and its clients need, the
// functions that load, register and unregister a type library, and the
// format of the table from which a library's type information is served.
//
// Where type libraries come from. A type library is carried by a shared
// library that exports
//
//     extern "C" const orvane::com::typelib::Library* DravTypeLibTable();
//
// (the type-library generator writes that table from the IDL). LoadTypeLib
// loads such a shared library by path, once per process, and serves its
// table. Registration follows the Win32 layout of the registry hive:
//
//   HKCR\TypeLib\{libid}\<major>.<minor>          @ = help string of the library
//                       \<major>.<minor>\0\win32  @ = absolute path of the .so
//                       \<major>.<minor>\FLAGS    @ = library flags, decimal
//                       \<major>.<minor>\HELPDIR  @ = help folder
//   HKCR\Interface\{iid}                          @ = interface name
//                  \ProxyStubClsid, \ProxyStubClsid32   @ = the automation marshaller
//                  \TypeLib                       @ = {libid}, Version = "<major>.<minor>"
//
// The path lives under the "win32" platform subkey, as on the platform whose
// layout this follows; the locale subkey is always 0 (language neutral),
// and LoadRegTypeLib falls back from the requested locale to its primary
// language and then to 0. Interface entries are written for the
// interfaces that automation can marshal: [oleautomation] and dual
// interfaces and dispinterfaces.
//
// Lifetime: a loaded library and its ITypeInfo objects stay in memory until
// the process ends (its shared library is never unloaded); the ITypeInfo
// objects count their references on their library.
//
// Threading: every function and method may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvane/com/api.h"
#include "orvane/com/interfaces.h"

// ---------------------------------------------------------------- codes and flags

inline constexpr HRESULT TYPE_E_REGISTRYACCESS = DRAV_HR(0x8002801C);
inline constexpr HRESULT TYPE_E_INVALIDSTATE = DRAV_HR(0x80028029);
inline constexpr HRESULT TYPE_E_BADMODULEKIND = DRAV_HR(0x800288BD);
inline constexpr HRESULT TYPE_E_WRONGTYPEKIND = DRAV_HR(0x8002802A);
inline constexpr HRESULT TYPE_E_INVDATAREAD = DRAV_HR(0x80028018);
inline constexpr HRESULT TYPE_E_UNSUPFORMAT = DRAV_HR(0x80028019);

using HREFTYPE = DWORD;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND : int {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8,
};

enum SYSKIND : int { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum INVOKEKIND : int {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

enum FUNCKIND : int { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum CALLCONV : int { CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND : int { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

// TYPEATTR::wTypeFlags
inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FLICENSED = 0x4;
inline constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// PARAMDESC::wParamFlags
inline constexpr USHORT PARAMFLAG_NONE = 0x0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FLCID = 0x4;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

// GetImplTypeFlags
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;

// TLIBATTR::wLibFlags
inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;

// ---------------------------------------------------------------- descriptions

struct ARRAYDESC;

// A type: VT_PTR points at another TYPEDESC (lptdesc), VT_SAFEARRAY at its
// element type (lptdesc), VT_USERDEFINED names a type by hreftype (resolve
// it with ITypeInfo::GetRefTypeInfo).
struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;
    ARRAYDESC* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
};

struct IDLDESC {
  std::uintptr_t dwReserved;
  USHORT wIDLFlags;
};

struct PARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
};

struct PARAMDESC {
  PARAMDESCEX* pparamdescex;  // set when PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;      // own members (the bases' members are reached through GetRefTypeOfImplType)
  WORD cVars;       // enumerators of an enumeration, fields of a record
  WORD cImplTypes;  // 1 for an interface with a base, the listed interfaces of a class
  WORD cbSizeVft;   // vtable size in bytes (slots * sizeof(void*))
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;  // TKIND_ALIAS: the aliased type
  IDLDESC idldescType;
};

struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;  // byte offset of the vtable slot
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;          // VAR_PERINSTANCE: byte offset of a record field
    VARIANT* lpvarValue;  // VAR_CONST: the value of an enumerator (VT_I4)
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

// ---------------------------------------------------------------- interfaces

struct ITypeComp;

struct ITypeInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("00020401-0000-0000-C000-000000000046");
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;  // E_NOTIMPL
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  // The member's name, then its parameters' names (up to cMaxNames).
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  // Index 0 of an interface: its base; of a class: its listed interfaces.
  // Index -1 of a dual interface: the interface itself.
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  // Names compare without regard to case; the member is looked up in the
  // interface and its bases. An unknown name gives DISP_E_UNKNOWNNAME with
  // MEMBERID_NIL in its place.
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  // Calls the member of `pvInstance` (a pointer to this interface) with the
  // arguments converted to the parameter types; see DispInvoke.
  virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  // MEMBERID_NIL: the type itself. Any out pointer may be null.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                              WORD* pwOrdinal) = 0;  // TYPE_E_BADMODULEKIND
  virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;  // E_NOTIMPL
  // TKIND_COCLASS: CoCreateInstance of the class.
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;

 protected:
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("00020402-0000-0000-C000-000000000046");
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;  // E_NOTIMPL
  // index -1: the library itself.
  virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  // Case-insensitive: a type name, or a member name of any type. IsName
  // copies the spelling the library uses into szNameBuf when found.
  virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                           USHORT* pcFound) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;

 protected:
  ~ITypeLib() = default;
};

inline constexpr IID IID_ITypeInfo = ITypeInfo::iid;
inline constexpr IID IID_ITypeLib = ITypeLib::iid;

// ---------------------------------------------------------------- the table of a type library

namespace orvane::com::typelib {

// Version of the layout below; LoadTypeLib refuses other versions
// (TYPE_E_UNSUPFORMAT).
inline constexpr std::uint32_t kTableFormat = 1;

// A parameter, field or alias type. `vt` is the base type: a scalar VT_*,
// VT_UNKNOWN / VT_DISPATCH, VT_SAFEARRAY (element in `elem_vt`, and in
// `ref` when the element is VT_USERDEFINED) or VT_USERDEFINED (`ref`).
// `stars` counts the pointers as the IDL writes them: `IFoo*` has one,
// `BSTR*` one, `IUnknown**` two. `ref` >= 0 is an index into
// Library::types; a negative `ref` is -(1 + index) into Library::externals.
// GUID is VT_CLSID.
struct TypeRef {
  VARTYPE vt;
  VARTYPE elem_vt;
  std::uint8_t stars;
  std::int32_t ref;
};

enum class DefaultKind : std::uint8_t { none, integer, real, text, boolean };
struct DefaultValue {
  DefaultKind kind;
  std::int64_t integer;  // integer, boolean (VARIANT_TRUE / VARIANT_FALSE)
  double real;
  const char* text;  // UTF-8
};

struct Param {
  const char* name;
  TypeRef type;
  std::uint16_t flags;  // PARAMFLAG_*
  DefaultValue def;
};

// Calls one member: `self` is a pointer to the interface, args[i] points
// at a value of exactly the C++ type of parameter i.
using Thunk = HRESULT (*)(void* self, void** args);

struct Member {
  const char* name;
  const char* help;  // null when the IDL gives none
  MEMBERID memid;
  std::uint16_t invkind;  // INVOKE_*
  std::int16_t slot;      // vtable slot; -1 in a dispinterface
  std::uint16_t cparams;
  const Param* params;
  TypeRef ret;
  Thunk thunk;  // null in a dispinterface
};

struct Constant {
  const char* name;
  std::int32_t value;
  const char* help;
};

struct Field {
  const char* name;
  TypeRef type;
  std::size_t offset;
};

struct Impl {
  std::int32_t ref;     // as TypeRef::ref
  std::uint16_t flags;  // IMPLTYPEFLAG_*
};

struct Type {
  TYPEKIND kind;
  const char* name;
  GUID guid;
  bool has_guid;
  std::uint16_t flags;  // TYPEFLAG_*
  const char* help;
  std::int32_t base;           // interfaces: as TypeRef::ref
  std::uint16_t vtable_slots;  // interfaces: slots including the bases'
  std::uint32_t size;          // enumerations and records
  const Member* members;
  std::uint16_t cmembers;
  const Constant* constants;
  std::uint16_t cconstants;
  const Field* fields;
  std::uint16_t cfields;
  const Impl* impls;
  std::uint16_t cimpls;
  TypeRef alias;
  bool class_factory;  // classes: whether the implementing library has a factory
};

// A type of another library that this one refers to.
struct External {
  const char* name;
  TYPEKIND kind;  // TKIND_INTERFACE or TKIND_ENUM
  GUID guid;      // GUID_NULL when the library does not know it
};

struct Import {
  const char* name;
  GUID guid;
};

struct Library {
  std::uint32_t format;  // kTableFormat
  const char* name;
  GUID libid;
  WORD major;
  WORD minor;
  LCID lcid;
  WORD flags;  // LIBFLAG_*
  const char* help;
  const Type* types;
  std::uint32_t ctypes;
  const External* externals;
  std::uint32_t cexternals;
  const Import* imports;
  std::uint32_t cimports;
};

using TableFunction = const Library* (*)();
inline constexpr const char* kTableFunctionName = "DravTypeLibTable";

}  // namespace orvane::com::typelib

// ---------------------------------------------------------------- functions

// Loads the type library carried by the shared library at `szFile` (an
// absolute path). TYPE_E_CANTLOADLIBRARY when it does not load or exports no
// table, TYPE_E_UNSUPFORMAT for a table of another format.
DRAV_COM_API HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// Loads a registered type library: the highest registered minor version
// >= wVerMinor of major version wVerMajor, under the locale, its primary
// language or 0. TYPE_E_LIBNOTREGISTERED when none is registered.
DRAV_COM_API HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
// The registered path (a new BSTR) of that library.
DRAV_COM_API HRESULT QueryPathOfRegTypeLib(REFGUID guid, WORD wMaj, WORD wMin, LCID lcid, BSTR* lpbstrPathName);
// Writes the library's keys and its interfaces' entries in one registry
// batch (layout above). szHelpDir may be null (the folder of szFullPath).
DRAV_COM_API HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes the version's key (and the library's key when no version is
// left) and the entries of its interfaces that still name this library.
// TYPE_E_REGISTRYACCESS when the version is not registered.
DRAV_COM_API HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
// A type library served from a table linked into the caller (not
// registered): what a test or a library serving its own table uses. The
// same table gives the same library object.
DRAV_COM_API HRESULT DravCreateTypeLib(const orvane::com::typelib::Library* table, ITypeLib** pptlib);

// IDispatch over type information, for an object whose interface `ptinfo`
// describes: DispGetIDsOfNames is ptinfo->GetIDsOfNames, DispInvoke is
// ptinfo->Invoke.
//
// Invoke, as the runtime implements it:
//   - wFlags DISPATCH_METHOD, DISPATCH_PROPERTYGET (either or both: a
//     method is preferred), DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYPUTREF;
//     a member id that the interface or a base does not have with that
//     kind gives DISP_E_MEMBERNOTFOUND;
//   - arguments come in reverse order in rgvarg (named ones first; a put
//     passes its value named DISPID_PROPERTYPUT); more than the member
//     takes, or fewer than it needs, gives DISP_E_BADPARAMCOUNT; a missing
//     [optional] or [defaultvalue] argument takes its default;
//   - each argument is converted to its parameter type with
//     VariantChangeType (an interface by QueryInterface); one that does
//     not convert gives DISP_E_TYPEMISMATCH with its index in rgvarg in
//     *puArgErr; [out] and [in, out] parameters need a VT_BYREF argument
//     of their type or of VT_VARIANT;
//   - the [out, retval] value is stored in *pVarResult (VT_EMPTY when the
//     member has none); records cannot travel (DISP_E_BADVARTYPE);
//   - a failing member gives DISP_E_EXCEPTION with EXCEPINFO filled from the
//     thread's error information (scode = the member's HRESULT) when
//     pExcepInfo is given, else the member's HRESULT itself.
DRAV_COM_API HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
DRAV_COM_API HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags,
                                DISPPARAMS* pparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);
