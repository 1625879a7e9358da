// The standard COM interfaces that the platform runtime declares: IUnknown and
// IDispatch, error information, class factories, streams and persistence,
// connection points, GUID enumeration and the component categories manager.
//
// Each interface carries its IID as `T::iid`, which `uuidof<T>()` and ComPtr
// read, and its base as `T::base_type` (IUnknown has none), which the
// QueryInterface table of ComObject walks. Interfaces have a protected, non-virtual destructor: no vtable slot is
// spent on it (slot order is the IDL's), and no one deletes an interface.
#pragma once

#include "orvane/com/types.h"

// Ties interface IDs, written as text, to abstract interface types at compile time, so that a
// pointer's type alone is enough to ask an object for that interface. The macro gives an interface
// its static iid; uuidof and the typed QueryInterface read it, and the IID_ constants at the end
// copy it, so the text stands in one place per interface. Implementing classes supply the virtual
// functions, which report through an HRESULT and hand results out through pointer arguments. An
// interface that left out the macro would silently inherit the iid of its base and be mistaken for
// it.
#define DRAV_INTERFACE_IID(text) static constexpr IID iid = make_guid(text)

// Returns a reference to the static member, so the result outlives the call and works in constant
// expressions. A type without an iid fails to compile here.
template <typename T>
constexpr const IID& uuidof() {
  return T::iid;
}

// These three virtual functions fill the first slots of every interface below. The static iid and
// the template overload take no slot, so adding such members leaves the binary layout alone, while
// adding or moving a virtual function breaks existing callers.
struct IUnknown {
  DRAV_INTERFACE_IID("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  // Typed convenience, as COM headers offer it: QueryInterface(&pFoo).
  template <typename Q>
  HRESULT QueryInterface(Q** pp) {
    // Q is deduced from the argument, so the IID and the pointer type cannot disagree: an
    // IStream** asks for IStream::iid. ComObject's own QueryInterface hides this overload by name,
    // so it is reached through an interface pointer, not through a pointer to the implementing
    // class.
    return QueryInterface(Q::iid, reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;
};

// ---------------------------------------------------------------- automation

struct ITypeInfo;
struct ITypeLib;

// Arguments stand in reverse order, with the named ones first, and cArgs includes the named ones.
// For f(a, b) without names, rgvarg[0] is b and rgvarg[1] is a; with cArgs 3 and cNamedArgs 1,
// rgvarg[0] belongs to rgdispidNamedArgs[0].
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Filled by Invoke when the called member raises an exception. The caller of Invoke then owns the
// three strings and frees them.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  // When set, the caller runs this before reading the other fields, since the callee may have put
  // off filling them.
  HRESULT(*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// The four kinds are separate bits, so a caller that cannot tell a call from a property read
// passes both: 0x1 | 0x2 = 0x3. Test them with a mask, not with equality.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
// Names the new value in a property put: that argument is passed as a named one with this ID, so
// cNamedArgs is at least 1.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

struct IDispatch : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("00020400-0000-0000-C000-000000000046");
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and the rest are parameters of it, so rgDispId needs room for
  // cNames entries. A name that is not found gets DISPID_UNKNOWN.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                DISPID* rgDispId) = 0;
  // puArgErr receives an index into rgvarg, so it counts in that array's reversed order.
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

// ---------------------------------------------------------------- error information

struct IErrorInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1CF2B120-547D-101B-8E65-08002B2BD119");
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

// The writing side of error information; readers see the same data through IErrorInfo, which the
// object is queried for before it is set on the thread.
struct ICreateErrorInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("22F03340-547D-101B-8E65-08002B2BD119");
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("DF0B3D60-548F-101B-8E65-08002B2BD119");
  // The answer is S_OK or S_FALSE, and both pass SUCCEEDED, so callers must compare with S_OK.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// ---------------------------------------------------------------- class objects

struct IClassFactory : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("00000001-0000-0000-C000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  // Calls must balance: ClassFactory adds or subtracts one each time, so two locks need two
  // unlocks before can_unload_now can return S_OK.
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};

// ---------------------------------------------------------------- streams and persistence

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
// With STATFLAG_NONAME, Stat leaves out pwcsName, so there is no name to free.
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };

struct STATSTG {
  LPOLESTR pwcsName;  // allocated with CoTaskMemAlloc; caller frees
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0C733A30-2A1C-11CE-ADE5-00AA0044773D");
  // Reading fewer than cb bytes at the end of the stream is not a failure code, so callers check
  // *pcbRead as well as the HRESULT.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  using base_type = ISequentialStream;
  DRAV_INTERFACE_IID("0000000C-0000-0000-C000-000000000046");
  // The move is signed and relative to the origin; moving by 0 from STREAM_SEEK_CUR just reports
  // the current position.
  virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                         ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  // The clone shares the bytes but has its own seek position.
  virtual HRESULT Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};

struct IPersist : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0000010C-0000-0000-C000-000000000046");
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStream : IPersist {
  using base_type = IPersist;
  DRAV_INTERFACE_IID("00000109-0000-0000-C000-000000000046");
  // S_OK means changed and S_FALSE unchanged, so SUCCEEDED is true for both.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* pStm) = 0;
  // With fClearDirty false the object stays dirty, which suits saving a copy elsewhere.
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

 protected:
  ~IPersistStream() = default;
};

// ---------------------------------------------------------------- connection points

struct IConnectionPointContainer;

// An enumerator hands out pUnk with a reference added, which the receiver releases.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B196B287-BAB4-101A-B69C-00AA00341D07");
  // S_FALSE means fewer than cConnections were delivered; only the first *pcFetched entries are
  // then valid.
  virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

 protected:
  ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B196B286-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  // The connection point holds the sink until Unadvise gets this cookie. A sink that also holds
  // the source forms a cycle that reference counting alone cannot end.
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B196B285-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("B196B284-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// ---------------------------------------------------------------- GUID enumeration, categories

struct IEnumGUID : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0002E000-0000-0000-C000-000000000046");
  virtual HRESULT Next(ULONG celt, GUID* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumGUID** ppenum) = 0;

 protected:
  ~IEnumGUID() = default;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;

struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  // The size includes the terminating null, which leaves 127 characters of text.
  OLECHAR szDescription[128];
};

struct IEnumCATEGORYINFO : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0002E011-0000-0000-C000-000000000046");
  virtual HRESULT Next(ULONG celt, CATEGORYINFO* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumCATEGORYINFO** ppenum) = 0;

 protected:
  ~IEnumCATEGORYINFO() = default;
};

struct ICatRegister : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0002E012-0000-0000-C000-000000000046");
  virtual HRESULT RegisterCategories(ULONG cCategories, CATEGORYINFO* rgCategoryInfo) = 0;
  virtual HRESULT UnRegisterCategories(ULONG cCategories, CATID* rgcatid) = 0;
  // Implemented categories state what the class offers; the required ones below state what it
  // needs from its container.
  virtual HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;

 protected:
  ~ICatRegister() = default;
};

struct ICatInformation : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0002E013-0000-0000-C000-000000000046");
  virtual HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenumCategoryInfo) = 0;
  // The text is allocated for the caller, who frees it with CoTaskMemFree.
  virtual HRESULT GetCategoryDesc(REFCATID rcatid, LCID lcid, LPOLESTR* pszDesc) = 0;
  // Selects classes that implement at least one category of the first list and require none
  // outside the second.
  virtual HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID* rgcatidImpl, ULONG cRequired,
                                          const CATID* rgcatidReq, IEnumGUID** ppenumClsid) = 0;
  // A class that does not match gives S_FALSE, a success code, so compare with S_OK.
  virtual HRESULT IsClassOfCategories(REFCLSID rclsid, ULONG cImplemented, const CATID* rgcatidImpl,
                                      ULONG cRequired, const CATID* rgcatidReq) = 0;
  virtual HRESULT EnumImplCategoriesOfClass(REFCLSID rclsid, IEnumGUID** ppenumCatid) = 0;
  virtual HRESULT EnumReqCategoriesOfClass(REFCLSID rclsid, IEnumGUID** ppenumCatid) = 0;

 protected:
  ~ICatInformation() = default;
};

// The component categories manager, served by the platform runtime itself.
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = make_guid("0002E005-0000-0000-C000-000000000046");

// Copies of the iid members for code that uses the traditional names. GUIDs compare by value, so
// either form matches in QueryInterface. They stand last because reading T::iid needs the complete
// type.
inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_IErrorInfo = IErrorInfo::iid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;
inline constexpr IID IID_ISequentialStream = ISequentialStream::iid;
inline constexpr IID IID_IStream = IStream::iid;
inline constexpr IID IID_IPersist = IPersist::iid;
inline constexpr IID IID_IPersistStream = IPersistStream::iid;
inline constexpr IID IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr IID IID_IEnumConnections = IEnumConnections::iid;
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;
inline constexpr IID IID_IEnumGUID = IEnumGUID::iid;
inline constexpr IID IID_IEnumCATEGORYINFO = IEnumCATEGORYINFO::iid;
inline constexpr IID IID_ICatRegister = ICatRegister::iid;
inline constexpr IID IID_ICatInformation = ICatInformation::iid;
