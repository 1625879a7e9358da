// The interfaces of the platform's system library: UID objects, property
// sets, memory blob streams, object and variant streams, copies (IClone),
// name objects, track-cancel objects and progressors.
//
// Interfaces are abstract structs in slot order, as the COM runtime declares
// its own (orvane/com/interfaces.h): `T::iid`, `T::base_type`, members that
// return HRESULT, properties as get_X/put_X/putref_X. Each declaration is
// preceded by `ORVANE_DECLARED_<Interface>`, which the type library's
// generated header tests before it forward-declares a platform interface.
//
// Optional [in] VARIANT* arguments (the "before"/"after" positions of the
// collections) may be null or hold VT_EMPTY or VT_ERROR/DISP_E_PARAMNOTFOUND;
// all three mean "not given".
#pragma once

#include "orvane/com/interfaces.h"

struct IUID;

// ---------------------------------------------------------------- UID

// A GUID held as text. `Value` is a VT_BSTR of the braced GUID text
// ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits); a new object
// holds VT_EMPTY. put_Value accepts only that braced form (either letter
// case) and refuses anything else with E_INVALIDARG, keeping its old value.
#define ORVANE_DECLARED_IUID
struct IUID : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("1714D59B-FB22-11D1-94A2-080009EEBECB");
  virtual HRESULT get_Value(VARIANT* Value) = 0;
  virtual HRESULT put_Value(VARIANT Value) = 0;
  // A new random GUID becomes the value.
  virtual HRESULT Generate() = 0;
  // VARIANT_TRUE when both hold the same GUID (or both hold none).
  virtual HRESULT Compare(IUID* otherID, VARIANT_BOOL* isEqual) = 0;
  virtual HRESULT get_SubType(LONG* SubType) = 0;
  virtual HRESULT put_SubType(LONG SubType) = 0;

 protected:
  ~IUID() = default;
};

// ---------------------------------------------------------------- property set

// Named values. Names are compared without regard to case; SetProperty adds
// a missing name and replaces the value of an existing one (the first
// spelling is kept). GetProperty of a missing name gives VT_EMPTY and S_OK.
// GetProperties takes a SAFEARRAY of BSTR names and gives a SAFEARRAY of
// VARIANT; GetAllProperties gives both arrays in insertion order.
#define ORVANE_DECLARED_IPropertySet
struct IPropertySet : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("F0BA6ABC-8E9F-11D0-B4AB-0000F8037368");
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT GetProperty(BSTR Name, VARIANT* Value) = 0;
  virtual HRESULT GetProperties(VARIANT Names, VARIANT* Values) = 0;
  virtual HRESULT GetAllProperties(VARIANT* Names, VARIANT* Values) = 0;
  virtual HRESULT SetProperty(BSTR Name, VARIANT Value) = 0;
  virtual HRESULT SetProperties(VARIANT Names, VARIANT Values) = 0;
  virtual HRESULT IsEqual(IPropertySet* PropertySet, VARIANT_BOOL* result) = 0;
  virtual HRESULT RemoveProperty(BSTR Name) = 0;

 protected:
  ~IPropertySet() = default;
};

// ---------------------------------------------------------------- copies

// Copy, assignment and comparison of platform objects.
#define ORVANE_DECLARED_IClone
struct IClone : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("04FBEFE8-8BA4-52DE-B99C-D1DB66EFDA1D");
  virtual HRESULT Clone(IClone** Clone) = 0;
  virtual HRESULT Assign(IClone* src) = 0;
  virtual HRESULT IsEqual(IClone* other, VARIANT_BOOL* equal) = 0;
  // Same object (COM identity).
  virtual HRESULT IsIdentical(IClone* other, VARIANT_BOOL* identical) = 0;

 protected:
  ~IClone() = default;
};

// ---------------------------------------------------------------- streams

// A growable byte buffer; the object also answers IStream (reading and
// writing at its own seek position; clones share the bytes). LoadFromFile
// and ImportFromMemory replace the bytes and rewind; SaveToFile replaces the
// file only once all bytes are written.
// ExportToMemory hands out a copy allocated with CoTaskMemAlloc (the caller
// frees it with CoTaskMemFree; null for an empty buffer).
#define ORVANE_DECLARED_IMemoryBlobStream
struct IMemoryBlobStream : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("BC92995F-E736-11D0-9A93-080009EC734B");
  virtual HRESULT SaveToFile(BSTR path) = 0;
  virtual HRESULT LoadFromFile(BSTR path) = 0;
  virtual HRESULT get_Size(ULONG* size) = 0;
  virtual HRESULT ImportFromMemory(const BYTE* data, ULONG size) = 0;
  virtual HRESULT ExportToMemory(BYTE** data, ULONG* size) = 0;

 protected:
  ~IMemoryBlobStream() = default;
};

// Objects written to and read from an underlying IStream. The object stream
// is itself an IStream over that stream (reads, writes and seeks pass
// through). An object is written as its CLSID (16 bytes), the byte length of
// its own data (4 bytes, little-endian) and then that data, as its
// IPersistStream Save (or, failing that, its IPersistVariant Save) writes it.
// A null object is written as the null CLSID and a zero length, and loads as
// null with S_OK. LoadObject creates the object by CLSID.
#define ORVANE_DECLARED_IObjectStream
struct IObjectStream : IStream {
  using base_type = IStream;
  DRAV_INTERFACE_IID("18A45BA7-1266-11D1-86AD-0000F8751720");
  virtual HRESULT get_Stream(IStream** ppStream) = 0;
  virtual HRESULT putref_Stream(IStream* pStream) = 0;
  virtual HRESULT SaveObject(IUnknown* pObject) = 0;
  virtual HRESULT LoadObject(const IID* riid, IUnknown* pUnkOuter, IUnknown** ppObject) = 0;

 protected:
  ~IObjectStream() = default;
};

// VARIANT values written to and read from a stream, one after the other.
#define ORVANE_DECLARED_IVariantStream
struct IVariantStream : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("67A4D650-69E0-11D2-8500-0000F875B9C6");
  virtual HRESULT Write(VARIANT Value) = 0;
  virtual HRESULT Read(VARIANT* Value) = 0;

 protected:
  ~IVariantStream() = default;
};

// The stream under a variant stream.
#define ORVANE_DECLARED_IVariantStreamIO
struct IVariantStreamIO : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("76BE2722-B1F7-4FE4-B358-BFD2198CDA62");
  virtual HRESULT get_Stream(IStream** ppStream) = 0;
  virtual HRESULT putref_Stream(IStream* pStream) = 0;

 protected:
  ~IVariantStreamIO() = default;
};

// Persistence through a variant stream, for objects that do not persist
// through IPersistStream.
#define ORVANE_DECLARED_IPersistVariant
struct IPersistVariant : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("67A4D651-69E0-11D2-8500-0000F875B9C6");
  virtual HRESULT get_ID(IUID** ppID) = 0;
  virtual HRESULT Load(IVariantStream* Stream) = 0;
  virtual HRESULT Save(IVariantStream* Stream) = 0;

 protected:
  ~IPersistVariant() = default;
};

// ---------------------------------------------------------------- names

// A persistable reference to an object, which Open brings into being.
#define ORVANE_DECLARED_IName
struct IName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FA079ABD-8678-5720-A46E-4768A94A9761");
  virtual HRESULT get_NameString(BSTR* NameString) = 0;
  virtual HRESULT put_NameString(BSTR NameString) = 0;
  virtual HRESULT Open(IUnknown** ppUnk) = 0;

 protected:
  ~IName() = default;
};

// ---------------------------------------------------------------- progress and cancel

// Shows a message and progress to the user. Message starts as a null BSTR.
#define ORVANE_DECLARED_IProgressor
struct IProgressor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0E21FD01-1DC9-4230-95CD-64EE2C4266A1");
  virtual HRESULT put_Message(BSTR Message) = 0;
  virtual HRESULT get_Message(BSTR* Message) = 0;
  virtual HRESULT Show() = 0;
  virtual HRESULT Step() = 0;
  virtual HRESULT Hide() = 0;

 protected:
  ~IProgressor() = default;
};

// A progressor over a range: MinRange 0, MaxRange 100, StepValue 1 and
// Position 0 at creation; Step adds StepValue to Position, never beyond
// MaxRange.
#define ORVANE_DECLARED_IStepProgressor
struct IStepProgressor : IProgressor {
  using base_type = IProgressor;
  DRAV_INTERFACE_IID("CCDAD2C7-8EBC-11D1-8732-0000F8751720");
  virtual HRESULT get_MinRange(LONG* MinRange) = 0;
  virtual HRESULT put_MinRange(LONG MinRange) = 0;
  virtual HRESULT get_MaxRange(LONG* MaxRange) = 0;
  virtual HRESULT put_MaxRange(LONG MaxRange) = 0;
  virtual HRESULT get_StepValue(LONG* StepValue) = 0;
  virtual HRESULT put_StepValue(LONG StepValue) = 0;
  virtual HRESULT get_Position(LONG* Position) = 0;
  virtual HRESULT put_Position(LONG Position) = 0;

 protected:
  ~IStepProgressor() = default;
};

// What a recording step progressor saw, for tests: one text per call that
// changed something, in call order: "Message <text>", "Show", "Hide",
// "Step <position>", "Position <n>", "MinRange <n>", "MaxRange <n>",
// "StepValue <n>".
#define ORVANE_DECLARED_IRecordingProgressor
struct IRecordingProgressor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C9EB8D59-A305-53D1-A32E-57D38AB96354");
  virtual HRESULT get_EventCount(LONG* Count) = 0;
  virtual HRESULT GetEvent(LONG Index, BSTR* Event) = 0;
  virtual HRESULT Clear() = 0;

 protected:
  ~IRecordingProgressor() = default;
};

// Whether a long operation goes on. Continue answers VARIANT_FALSE once
// Cancel was called, until Reset.
#define ORVANE_DECLARED_ITrackCancel
struct ITrackCancel : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("34C20005-4D3C-11D0-92D8-00805F7C28B0");
  virtual HRESULT Cancel() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT get_CancelOnClick(VARIANT_BOOL* CancelOnClick) = 0;
  virtual HRESULT put_CancelOnClick(VARIANT_BOOL CancelOnClick) = 0;
  virtual HRESULT get_CancelOnKeyPress(VARIANT_BOOL* CancelOnKeyPress) = 0;
  virtual HRESULT put_CancelOnKeyPress(VARIANT_BOOL CancelOnKeyPress) = 0;
  virtual HRESULT Continue(VARIANT_BOOL* Continue) = 0;
  virtual HRESULT get_Progressor(IProgressor** Progressor) = 0;
  virtual HRESULT putref_Progressor(IProgressor* Progressor) = 0;

 protected:
  ~ITrackCancel() = default;
};
// The type library names the track-cancel parameter by its class.
using TrackCancel = ITrackCancel;

// ---------------------------------------------------------------- enumerations

// The platform's units enumeration (type {76AB764F-913C-11D1-88E1-00805F1525F4}
// of the system library). Stored values are not checked: any 32-bit value
// passes through unchanged.
#define ORVANE_DECLARED_halvexUnits
enum halvexUnits : int {
  halvexUnknownUnits = 0,
  halvexInches = 1,
  halvexPoints = 2,
  halvexFeet = 3,
  halvexYards = 4,
  halvexMiles = 5,
  halvexNauticalMiles = 6,
  halvexMillimeters = 7,
  halvexCentimeters = 8,
  halvexMeters = 9,
  halvexKilometers = 10,
  halvexDecimalDegrees = 11,
  halvexDecimeters = 12,
};
inline constexpr GUID TYPEID_halvexUnits = make_guid("76AB764F-913C-11D1-88E1-00805F1525F4");

// ---------------------------------------------------------------- classes

inline constexpr GUID LIBID_orvaneSystem = make_guid("5E1F7BC3-67C5-4AEE-8EC6-C4B73AAC42ED");

inline constexpr CLSID CLSID_UID = make_guid("78FF7FA1-FB2F-11D1-94A2-080009EEBECB");
inline constexpr CLSID CLSID_PropertySet = make_guid("588E5A11-D09B-11D1-AA7C-00C04FA33A15");
inline constexpr CLSID CLSID_MemoryBlobStream = make_guid("BC929960-E736-11D0-9A93-080009EC734B");
inline constexpr CLSID CLSID_ObjectStream = make_guid("043731D0-A7CF-11D1-8BD1-080009EE4E41");
inline constexpr CLSID CLSID_VariantStreamIO = make_guid("12DADD0E-4D96-4599-B4BA-F9246A8AD312");
inline constexpr CLSID CLSID_TrackCancel = make_guid("962EB14C-4D34-527A-9010-425AFB0A479D");
inline constexpr CLSID CLSID_StepProgressor = make_guid("901EA1B8-020F-521F-B8FA-552ABCC82DBE");
inline constexpr CLSID CLSID_RecordingStepProgressor = make_guid("EAFF562B-CA2A-5F61-9AB5-C60FAE38136E");

inline constexpr IID IID_IUID = IUID::iid;
inline constexpr IID IID_IPropertySet = IPropertySet::iid;
inline constexpr IID IID_IClone = IClone::iid;
inline constexpr IID IID_IMemoryBlobStream = IMemoryBlobStream::iid;
inline constexpr IID IID_IObjectStream = IObjectStream::iid;
inline constexpr IID IID_IVariantStream = IVariantStream::iid;
inline constexpr IID IID_IVariantStreamIO = IVariantStreamIO::iid;
inline constexpr IID IID_IPersistVariant = IPersistVariant::iid;
inline constexpr IID IID_IName = IName::iid;
inline constexpr IID IID_IProgressor = IProgressor::iid;
inline constexpr IID IID_IStepProgressor = IStepProgressor::iid;
inline constexpr IID IID_IRecordingProgressor = IRecordingProgressor::iid;
inline constexpr IID IID_ITrackCancel = ITrackCancel::iid;

// A program that sees these declarations also loads the library that serves
// their classes. The runtime knows the classes only once the library has
// registered them, and a linker that drops libraries nothing seems to use
// would otherwise leave it out of a client that only calls CoCreateInstance.
namespace orvane::system {
HRESULT create_system_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_system_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::system::create_system_object;
