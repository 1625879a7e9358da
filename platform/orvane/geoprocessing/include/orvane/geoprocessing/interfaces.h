// The interfaces of the platform's geoprocessing framework: tools
// (functions) and the factories that offer them, parameters, data types,
// values, domains, messages, the environment manager, the geoprocessing
// utilities, arrays of objects and of VARIANTs, and the geoprocessor that
// runs the platform's own tools by name.
//
// Declared like the other platform interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
// [out] arguments are checked for null (E_POINTER) and cleared before work.
//
// Values are typed by the interfaces they answer: a number answers
// IGPDouble, a linear unit IGPLinearUnit, a multi-value IGPMultiValue, an
// envelope IGPEnvelope, a coordinate system IGPCoordinateSystem, a feature
// class, a raster dataset or a raster layer IGPDatasetValue with its kind.
// Every value answers IGPValue; its text form (GetAsText) is what a tool
// receives when the value is handed to the geoprocessor.
//
// Threading: apartment model; objects are used on the thread that made them.
#pragma once

#include "orvane/geodatabase/interfaces.h"
#include "orvane/system/interfaces.h"

struct IArray;
struct IVariantArray;
struct IGPDataType;
struct IGPValue;
struct IGPDomain;
struct IGPParameter;
struct IGPMessage;
struct IGPMessages;
struct IGPEnvironment;
struct IGPEnvironmentManager;
struct IGPFunction;
struct IGPName;
struct IGPFunctionName;
struct IEnumGPName;
struct IGPFunctionFactory;
struct IGeoProcessorResult;

// ---------------------------------------------------------------- enumerations

#define ORVANE_DECLARED_halvexGPParameterDirection
enum halvexGPParameterDirection : int {
  halvexGPParameterDirectionInput = 0,
  halvexGPParameterDirectionOutput = 1,
};

#define ORVANE_DECLARED_halvexGPParameterType
enum halvexGPParameterType : int {
  halvexGPParameterTypeRequired = 0,
  halvexGPParameterTypeOptional = 1,
  halvexGPParameterTypeDerived = 2,
};

// The kind of one message. Severities order informative < warning < error
// < abort; an empty message (a placeholder that basic validation leaves at
// a parameter's index) has no severity.
#define ORVANE_DECLARED_halvexGPMessageType
enum halvexGPMessageType : int {
  halvexGPMessageTypeEmpty = 0,
  halvexGPMessageTypeInformative = 1,
  halvexGPMessageTypeWarning = 2,
  halvexGPMessageTypeError = 3,
  halvexGPMessageTypeAbort = 4,
};

#define ORVANE_DECLARED_halvexGPMessageSeverity
enum halvexGPMessageSeverity : int {
  halvexGPMessageSeverityInformative = 0,
  halvexGPMessageSeverityWarning = 1,
  halvexGPMessageSeverityError = 2,
  halvexGPMessageSeverityAbort = 3,
};

// What a dataset value names.
#define ORVANE_DECLARED_halvexGPDatasetKind
enum halvexGPDatasetKind : int {
  halvexGPDatasetFeatureClass = 0,
  halvexGPDatasetRasterDataset = 1,
  halvexGPDatasetRasterLayer = 2,
  halvexGPDatasetFeatureLayer = 3,
  halvexGPDatasetField = 4,
};

// The status of a geoprocessor result.
#define ORVANE_DECLARED_halvexJobStatus
enum halvexJobStatus : int {
  halvexJobNew = 0,
  halvexJobExecuting = 3,
  halvexJobSucceeded = 4,
  halvexJobFailed = 5,
};

// ---------------------------------------------------------------- arrays

// An ordered array of objects. Element of an index out of range is
// E_INVALIDARG. Add keeps the caller's object (a reference, not a copy).
#define ORVANE_DECLARED_IArray
struct IArray : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("AAFB54D9-AAF8-11D2-87F3-0000F8751720");
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_Element(LONG index, IUnknown** unk) = 0;
  virtual HRESULT Add(IUnknown* unk) = 0;
  virtual HRESULT Insert(LONG index, IUnknown* unk) = 0;
  virtual HRESULT Remove(LONG index) = 0;
  virtual HRESULT RemoveAll() = 0;

 protected:
  ~IArray() = default;
};

// An ordered array of VARIANTs (copies).
#define ORVANE_DECLARED_IVariantArray
struct IVariantArray : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("2270CAEC-38AF-5F25-A197-3EFECD9F8930");
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_Element(LONG index, VARIANT* value) = 0;
  virtual HRESULT Add(VARIANT value) = 0;
  virtual HRESULT RemoveAll() = 0;

 protected:
  ~IVariantArray() = default;
};

// An ordered list of texts: a parameter's dependencies.
#define ORVANE_DECLARED_IGPStringList
struct IGPStringList : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3EDAADAC-469F-5B40-9577-642BCFB923E2");
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_Element(LONG index, BSTR* text) = 0;
  virtual HRESULT Add(BSTR text) = 0;

 protected:
  ~IGPStringList() = default;
};

// ---------------------------------------------------------------- data types and values

// A kind of value. CreateValue makes a value of this type from its text
// form; a text the type cannot read is refused with E_INVALIDARG and a
// message. The empty text makes the type's empty value.
#define ORVANE_DECLARED_IGPDataType
struct IGPDataType : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("139A57B7-F893-5EF2-A8E9-183B2BB4FC0D");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT get_DisplayName(BSTR* DisplayName) = 0;
  virtual HRESULT CreateValue(BSTR text, IGPValue** value) = 0;
  // S_OK when the value is of this type (for a composite: of one member).
  virtual HRESULT ValidateValue(IGPValue* value, VARIANT_BOOL* valid) = 0;

 protected:
  ~IGPDataType() = default;
};

// A composite data type accepts values of any of its member types; its
// CreateValue tries the members in order.
#define ORVANE_DECLARED_IGPCompositeDataType
struct IGPCompositeDataType : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D9197BBE-4B84-525E-B4CD-330C306C625F");
  virtual HRESULT AddDataType(IGPDataType* type) = 0;
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_DataType(LONG index, IGPDataType** type) = 0;

 protected:
  ~IGPCompositeDataType() = default;
};

// The member type of a multi-value type; its values are lists separated by
// ";".
#define ORVANE_DECLARED_IGPMultiValueType
struct IGPMultiValueType : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("91BA8CB4-7B9B-5FBF-A846-F01C5B7C6F62");
  virtual HRESULT get_MemberDataType(IGPDataType** type) = 0;
  virtual HRESULT putref_MemberDataType(IGPDataType* type) = 0;

 protected:
  ~IGPMultiValueType() = default;
};

// A value. IsEmpty: VARIANT_TRUE for a value that holds nothing. Empty
// clears it. SetAsText parses the type's text form (E_INVALIDARG for a text
// it cannot read, leaving the value as it was).
#define ORVANE_DECLARED_IGPValue
struct IGPValue : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D3BFC82E-FC4C-5027-A0AA-FCBCA54DCF08");
  virtual HRESULT get_DataType(IGPDataType** type) = 0;
  virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;
  virtual HRESULT Empty() = 0;
  virtual HRESULT GetAsText(BSTR* text) = 0;
  virtual HRESULT SetAsText(BSTR text) = 0;

 protected:
  ~IGPValue() = default;
};

// A number (double value). get_Value of an empty value is S_FALSE with 0.
#define ORVANE_DECLARED_IGPDouble
struct IGPDouble : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0C354808-969D-43D0-89B6-72FA7F1CE56D");
  virtual HRESULT get_Value(double* value) = 0;
  virtual HRESULT put_Value(double value) = 0;

 protected:
  ~IGPDouble() = default;
};

// A number with a linear unit; text form "<number> <unit name>". ConvertValue
// gives the number in another unit (E_FAIL for unknown or angular units
// against linear ones, and for an unknown unit).
#define ORVANE_DECLARED_IGPLinearUnit
struct IGPLinearUnit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A274FB34-0C8C-5370-843B-6F82043DD37B");
  virtual HRESULT get_Value(double* value) = 0;
  virtual HRESULT put_Value(double value) = 0;
  virtual HRESULT get_Units(halvexUnits* units) = 0;
  virtual HRESULT put_Units(halvexUnits units) = 0;
  virtual HRESULT ConvertValue(halvexUnits units, double* value) = 0;

 protected:
  ~IGPLinearUnit() = default;
};

// A date value; its text form is "M/d/yyyy".
#define ORVANE_DECLARED_IGPDate
struct IGPDate : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("ADBFDD15-68FB-5A81-93F1-A27D048A1E3D");
  virtual HRESULT get_Value(DATE* value) = 0;
  virtual HRESULT put_Value(DATE value) = 0;

 protected:
  ~IGPDate() = default;
};

// A list of values of one member type; text form: the members' texts
// joined by ";".
#define ORVANE_DECLARED_IGPMultiValue
struct IGPMultiValue : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("409498CC-36C7-5EC5-9372-085A231E7E10");
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_Value(LONG index, IGPValue** value) = 0;
  virtual HRESULT AddValue(IGPValue* value) = 0;

 protected:
  ~IGPMultiValue() = default;
};

// An extent; text form "xmin ymin xmax ymax".
#define ORVANE_DECLARED_IGPEnvelope
struct IGPEnvelope : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("8E4BA57A-6257-5CC8-B020-528F7391348E");
  virtual HRESULT get_Envelope(IEnvelope** envelope) = 0;
  virtual HRESULT putref_Envelope(IEnvelope* envelope) = 0;

 protected:
  ~IGPEnvelope() = default;
};

// A coordinate system; text form: its well-known text (empty when none).
#define ORVANE_DECLARED_IGPCoordinateSystem
struct IGPCoordinateSystem : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("187052AC-A81C-54E8-B180-1C4EF4AA02FD");
  virtual HRESULT get_SpatialReference(ISpatialReference** sr) = 0;
  virtual HRESULT putref_SpatialReference(ISpatialReference* sr) = 0;

 protected:
  ~IGPCoordinateSystem() = default;
};

// A value that names a dataset (feature class, raster, field) by its path
// or name: the text form is that path.
#define ORVANE_DECLARED_IGPDatasetValue
struct IGPDatasetValue : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("400E6F97-FDB6-53B1-B9CA-FD94A10FFAE8");
  virtual HRESULT get_Kind(halvexGPDatasetKind* kind) = 0;

 protected:
  ~IGPDatasetValue() = default;
};

// ---------------------------------------------------------------- domains

// What values a parameter admits. MemberOf gives S_OK and null for a value
// in the domain, S_FALSE and an error message for one outside it.
#define ORVANE_DECLARED_IGPDomain
struct IGPDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("8372EC38-FB56-578C-A31F-F320E5EA1C73");
  virtual HRESULT MemberOf(IGPValue* value, IGPMessage** message) = 0;

 protected:
  ~IGPDomain() = default;
};

// Codes with names. AddStringCodes takes lists separated by ", " (values
// and names) and adds one text code per item.
#define ORVANE_DECLARED_IGPCodedValueDomain
struct IGPCodedValueDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("EA4B6F9D-327D-5485-98F5-B1A71C1B004D");
  virtual HRESULT AddCode(VARIANT value, BSTR name) = 0;
  virtual HRESULT AddStringCodes(BSTR values, BSTR names, LONG reserved) = 0;
  virtual HRESULT get_CodeCount(LONG* Count) = 0;
  virtual HRESULT get_Value(LONG index, VARIANT* value) = 0;
  virtual HRESULT get_Name(LONG index, BSTR* name) = 0;
  virtual HRESULT Empty() = 0;

 protected:
  ~IGPCodedValueDomain() = default;
};

// A numeric range. The first flag says whether the bounds admit their own
// value (VARIANT_TRUE: inclusive), the second whether the value must be an
// integer. An unset bound is open.
#define ORVANE_DECLARED_IGPNumericDomain
struct IGPNumericDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E900DA67-0E1D-57A9-83A9-5E59D8C5DF6C");
  virtual HRESULT put_Inclusive(VARIANT_BOOL inclusive) = 0;
  virtual HRESULT put_IntegerOnly(VARIANT_BOOL integerOnly) = 0;
  virtual HRESULT SetLowerBound(double value) = 0;
  virtual HRESULT SetUpperBound(double value, VARIANT_BOOL set) = 0;
  virtual HRESULT GetBounds(VARIANT* lower, VARIANT* upper) = 0;

 protected:
  ~IGPNumericDomain() = default;
};

// Allowed geometry types of a feature class (halvexGeometryType codes) or
// allowed field types of a field (halvexFieldType codes).
#define ORVANE_DECLARED_IGPTypeDomain
struct IGPTypeDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("90F42530-8894-5871-A7F5-61D5504D65E2");
  virtual HRESULT AddType(LONG type) = 0;
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_Type(LONG index, LONG* type) = 0;

 protected:
  ~IGPTypeDomain() = default;
};

// One domain per member of a composite data type (null: no domain).
#define ORVANE_DECLARED_IGPCompositeDomain
struct IGPCompositeDomain : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("5E174D1B-EFC5-5483-B1E2-2BB3DE55DFDC");
  virtual HRESULT AddDomain(IGPDomain* domain) = 0;
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT get_Domain(LONG index, IGPDomain** domain) = 0;

 protected:
  ~IGPCompositeDomain() = default;
};

// ---------------------------------------------------------------- parameters

// One parameter of a tool. A new parameter is an enabled, required input
// without name, type, value or domain. Altered says whether the value was
// set since the parameter was made (or since the last validation cleared
// it); HasBeenValidated whether validation has seen the current value.
#define ORVANE_DECLARED_IGPParameter
struct IGPParameter : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("AC59E9B8-07ED-5DEC-A943-8E18BD3E6239");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT get_DisplayName(BSTR* DisplayName) = 0;
  virtual HRESULT get_Direction(halvexGPParameterDirection* Direction) = 0;
  virtual HRESULT get_ParameterType(halvexGPParameterType* Type) = 0;
  virtual HRESULT get_DataType(IGPDataType** Type) = 0;
  virtual HRESULT get_Value(IGPValue** Value) = 0;
  virtual HRESULT get_Domain(IGPDomain** Domain) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* Enabled) = 0;
  virtual HRESULT get_Altered(VARIANT_BOOL* Altered) = 0;
  virtual HRESULT get_HasBeenValidated(VARIANT_BOOL* Validated) = 0;
  virtual HRESULT get_Category(BSTR* Category) = 0;
  virtual HRESULT get_Dependencies(IGPStringList** Dependencies) = 0;
  virtual HRESULT get_ControlCLSID(IUID** ControlCLSID) = 0;

 protected:
  ~IGPParameter() = default;
};

#define ORVANE_DECLARED_IGPParameterEdit
struct IGPParameterEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("CF5D4772-59EA-5942-AED4-2BE7A7B8889F");
  virtual HRESULT put_Name(BSTR Name) = 0;
  virtual HRESULT put_DisplayName(BSTR DisplayName) = 0;
  virtual HRESULT put_Direction(halvexGPParameterDirection Direction) = 0;
  virtual HRESULT put_ParameterType(halvexGPParameterType Type) = 0;
  virtual HRESULT putref_DataType(IGPDataType* Type) = 0;
  virtual HRESULT putref_Value(IGPValue* Value) = 0;
  virtual HRESULT putref_Domain(IGPDomain* Domain) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL Enabled) = 0;
  virtual HRESULT put_Altered(VARIANT_BOOL Altered) = 0;
  virtual HRESULT put_HasBeenValidated(VARIANT_BOOL Validated) = 0;
  virtual HRESULT put_Category(BSTR Category) = 0;
  virtual HRESULT putref_Dependencies(IGPStringList* Dependencies) = 0;
  // Adds one name to the dependency list (made when there is none).
  virtual HRESULT AddDependency(BSTR name) = 0;
  virtual HRESULT putref_ControlCLSID(IUID* ControlCLSID) = 0;

 protected:
  ~IGPParameterEdit() = default;
};

// ---------------------------------------------------------------- messages

// One message: its kind, error code and text.
#define ORVANE_DECLARED_IGPMessage
struct IGPMessage : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("3B031FA6-BAFD-5969-B60E-BC7C0B504EB9");
  virtual HRESULT get_Type(halvexGPMessageType* Type) = 0;
  virtual HRESULT put_Type(halvexGPMessageType Type) = 0;
  virtual HRESULT get_ErrorCode(LONG* code) = 0;
  virtual HRESULT put_ErrorCode(LONG code) = 0;
  virtual HRESULT get_Description(BSTR* text) = 0;
  virtual HRESULT put_Description(BSTR text) = 0;
  virtual HRESULT IsError(VARIANT_BOOL* result) = 0;
  virtual HRESULT IsWarning(VARIANT_BOOL* result) = 0;
  virtual HRESULT IsInformational(VARIANT_BOOL* result) = 0;

 protected:
  ~IGPMessage() = default;
};

// An ordered list of messages. Replace puts a new message at an existing
// index (E_INVALIDARG past the end). MaxSeverity is the highest severity
// of the list (informative for a list without warnings or errors).
#define ORVANE_DECLARED_IGPMessages
struct IGPMessages : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0696AA9D-C26B-4A3E-89B7-3763EA11F16C");
  virtual HRESULT get_Count(LONG* Count) = 0;
  virtual HRESULT GetMessage(LONG index, IGPMessage** message) = 0;
  virtual HRESULT Add(IGPMessage* message) = 0;
  virtual HRESULT AddMessage(BSTR text) = 0;
  virtual HRESULT AddWarning(BSTR text) = 0;
  virtual HRESULT AddError(LONG code, BSTR text) = 0;
  virtual HRESULT AddAbort(BSTR text) = 0;
  virtual HRESULT Replace(LONG index, IGPMessage* message) = 0;
  virtual HRESULT AddMessages(IGPMessages* messages) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT get_MaxSeverity(halvexGPMessageSeverity* severity) = 0;

 protected:
  ~IGPMessages() = default;
};

// ---------------------------------------------------------------- environments

// One environment setting: its name and value.
#define ORVANE_DECLARED_IGPEnvironment
struct IGPEnvironment : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("09B13B13-4F84-5E12-A1A1-E2E0550E04EA");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT get_Value(IGPValue** Value) = 0;
  virtual HRESULT putref_Value(IGPValue* Value) = 0;

 protected:
  ~IGPEnvironment() = default;
};

// The environment settings of a host: "outputCoordinateSystem" and
// "cartographicCoordinateSystem" (coordinate-system values, empty at
// first). FindEnvironment of another name gives S_OK and null.
#define ORVANE_DECLARED_IGPEnvironmentManager
struct IGPEnvironmentManager : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("D85FBBCF-A35F-5971-BD7E-F40123EADD38");
  virtual HRESULT FindEnvironment(BSTR name, IGPEnvironment** environment) = 0;
  virtual HRESULT get_EnvironmentCount(LONG* Count) = 0;
  virtual HRESULT GetEnvironment(LONG index, IGPEnvironment** environment) = 0;

 protected:
  ~IGPEnvironmentManager() = default;
};

// The two switches of the environment manager: whether tools may write
// over existing outputs (off at first) and whether outputs are added to the
// map (on at first).
#define ORVANE_DECLARED_IGeoProcessorSettings
struct IGeoProcessorSettings : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E6A5B1C0-C8BE-4F8A-93F7-EA90324B5B33");
  virtual HRESULT get_OverwriteOutput(VARIANT_BOOL* overwrite) = 0;
  virtual HRESULT put_OverwriteOutput(VARIANT_BOOL overwrite) = 0;
  virtual HRESULT get_AddOutputsToMap(VARIANT_BOOL* add) = 0;
  virtual HRESULT put_AddOutputsToMap(VARIANT_BOOL add) = 0;

 protected:
  ~IGeoProcessorSettings() = default;
};

// ---------------------------------------------------------------- utilities

// Helpers that tools call on parameters and values.
//   UnpackGPValue        the value of a parameter, or the value itself.
//   InternalValidate     basic validation of values against a tool's
//                        parameters: one message per parameter (empty when
//                        the value is fine, an error for a missing required
//                        value, a value of the wrong type, a value outside
//                        the domain, a missing input dataset, or an output
//                        that exists while overwriting is off). With
//                        updateValues the values are copied into the
//                        parameters and marked validated.
//   Exists               whether the dataset a value names exists.
//   OpenDataset          the dataset a value names: IFeatureClass for a
//                        feature class, IRasterDataset for a raster.
//   DecodeFeatureClass   the feature class of a value and its query filter
//                        (null: every feature).
//   BeginFeatureClassEdit / EndFeatureClassEdit  the edit session on the
//                        workspace of a feature class (discard: drop it);
//   StartEditOperation / StopEditOperation  one edit operation in it.
#define ORVANE_DECLARED_IGPUtilities
struct IGPUtilities : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A56F44D6-918E-59F2-8C17-B0D2164776B2");
  virtual HRESULT UnpackGPValue(IUnknown* parameterOrValue, IGPValue** value) = 0;
  virtual HRESULT InternalValidate(IArray* parameters, IArray* values, VARIANT_BOOL updateValues,
                                   VARIANT_BOOL openDatasets, IGPEnvironmentManager* environment,
                                   IGPMessages** messages) = 0;
  virtual HRESULT Exists(IGPValue* value, VARIANT_BOOL* exists) = 0;
  virtual HRESULT OpenDataset(IGPValue* value, IUnknown** dataset) = 0;
  virtual HRESULT DecodeFeatureClass(IGPValue* value, IFeatureClass** featureClass, IQueryFilter** filter) = 0;
  virtual HRESULT BeginFeatureClassEdit(IUnknown* featureClass) = 0;
  virtual HRESULT StartEditOperation(IWorkspaceEdit* edit) = 0;
  virtual HRESULT StopEditOperation(IWorkspaceEdit* edit, BSTR name) = 0;
  virtual HRESULT EndFeatureClassEdit(VARIANT_BOOL discard) = 0;

 protected:
  ~IGPUtilities() = default;
};

// ---------------------------------------------------------------- tools

// A tool. ParameterInfo gives a new list of new parameters on every call;
// Validate checks values against them (an empty list when updateValues is
// VARIANT_FALSE); Execute runs the tool on the values and reports through
// the messages it is given. A tool that fails adds an error message and
// returns a failing HRESULT.
#define ORVANE_DECLARED_IGPFunction
struct IGPFunction : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("371DD95A-3B31-4BCB-8429-51C0B7D404EE");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT get_DisplayName(BSTR* Name) = 0;
  virtual HRESULT get_ParameterInfo(IArray** ParamArray) = 0;
  virtual HRESULT get_DialogCLSID(IUID** DialogCLSID) = 0;
  virtual HRESULT get_FullName(IName** Name) = 0;
  virtual HRESULT get_HelpFile(BSTR* HelpFile) = 0;
  virtual HRESULT get_HelpContext(LONG* HelpContext) = 0;
  virtual HRESULT get_MetadataFile(BSTR* MetadataFile) = 0;
  virtual HRESULT GetRenderer(IGPParameter* param, IUnknown** renderer) = 0;
  virtual HRESULT Validate(IArray* paramvalues, VARIANT_BOOL updateValues, IGPEnvironmentManager* envMgr,
                           IGPMessages** messages) = 0;
  virtual HRESULT Execute(IArray* paramvalues, ITrackCancel* trackcancel, IGPEnvironmentManager* envMgr,
                          IGPMessages* messages) = 0;

 protected:
  ~IGPFunction() = default;
};

// The name of a tool: what a tool box lists before the tool is made.
#define ORVANE_DECLARED_IGPName
struct IGPName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("6FFD64F8-38BD-5A3E-82F2-146047A9AE0B");
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT put_Name(BSTR Name) = 0;
  virtual HRESULT get_DisplayName(BSTR* Name) = 0;
  virtual HRESULT put_DisplayName(BSTR Name) = 0;
  virtual HRESULT get_Category(BSTR* Category) = 0;
  virtual HRESULT put_Category(BSTR Category) = 0;
  virtual HRESULT get_Description(BSTR* Description) = 0;
  virtual HRESULT put_Description(BSTR Description) = 0;
  virtual HRESULT get_Factory(IUnknown** Factory) = 0;
  virtual HRESULT putref_Factory(IUnknown* Factory) = 0;

 protected:
  ~IGPName() = default;
};

// The name of a tool made by a function factory; the object also answers
// IName, whose Open asks the factory for the tool by name.
#define ORVANE_DECLARED_IGPFunctionName
struct IGPFunctionName : IGPName {
  using base_type = IGPName;
  DRAV_INTERFACE_IID("17A47938-E1ED-4D82-A1D1-D274465FCBC4");
  virtual HRESULT get_HelpFile(BSTR* HelpFile) = 0;
  virtual HRESULT put_HelpFile(BSTR HelpFile) = 0;

 protected:
  ~IGPFunctionName() = default;
};

// Tool names in the order they were added. Next gives S_OK and a name, or
// S_FALSE and null at the end.
#define ORVANE_DECLARED_IEnumGPName
struct IEnumGPName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4DAA55F1-B959-4C53-990B-A871B19BA3D6");
  virtual HRESULT Next(IGPName** name) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumGPName() = default;
};

#define ORVANE_DECLARED_IEnumGPNameEdit
struct IEnumGPNameEdit : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("675FE1BE-C6D4-5E65-81A3-5121A65C0898");
  virtual HRESULT Add(IGPName* name) = 0;

 protected:
  ~IEnumGPNameEdit() = default;
};

// A source of tools, registered in the function-factory category
// (CATID_GPFunctionFactories).
#define ORVANE_DECLARED_IGPFunctionFactory
struct IGPFunctionFactory : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("FF4BBE3F-D10A-580C-B824-8B63DEAC7D43");
  virtual HRESULT get_CLSID(IUID** clsid) = 0;
  virtual HRESULT get_Name(BSTR* Name) = 0;
  virtual HRESULT get_Alias(BSTR* Alias) = 0;
  virtual HRESULT GetFunction(BSTR Name, IGPFunction** function) = 0;
  virtual HRESULT GetFunctionName(BSTR Name, IGPName** name) = 0;
  virtual HRESULT GetFunctionNames(IEnumGPName** names) = 0;
  virtual HRESULT GetFunctionEnvironments(IUnknown** environments) = 0;

 protected:
  ~IGPFunctionFactory() = default;
};

// ---------------------------------------------------------------- the geoprocessor

// What one tool run gave: its status (halvexJobSucceeded or
// halvexJobFailed), its messages and its outputs (the texts of its output
// parameters).
#define ORVANE_DECLARED_IGeoProcessorResult
struct IGeoProcessorResult : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A381B9FF-7DAB-596B-A202-6C32A995C92D");
  virtual HRESULT get_Status(halvexJobStatus* status) = 0;
  virtual HRESULT get_ReturnValue(VARIANT* value) = 0;
  virtual HRESULT get_MessageCount(LONG* Count) = 0;
  virtual HRESULT GetMessage(LONG index, BSTR* text) = 0;
  virtual HRESULT get_Messages(IGPMessages** messages) = 0;
  virtual HRESULT get_OutputCount(LONG* Count) = 0;
  virtual HRESULT GetOutput(LONG index, VARIANT* value) = 0;

 protected:
  ~IGeoProcessorResult() = default;
};

// Runs tools by name, in this process: the platform's own tools (see
// ListTools) and the tools of every function factory registered in the
// function-factory category. Parameters go in a variant array in the
// tool's order: texts as VT_BSTR, numbers as VT_R8 (or any VARIANT that
// converts to text). Execute hands out the result object also when the run
// fails; a failing run returns a failing HRESULT (an unknown tool
// E_INVALIDARG, any other failure E_FAIL or the tool's own code), with an
// error message in the result and nothing written.
// OverwriteOutput: whether tools may write over existing outputs (off at
// first); the setting of the environment manager (IGeoProcessorSettings)
// is the same switch. SetEnvironmentValue and GetEnvironmentValue read
// and write the environment settings by name.
#define ORVANE_DECLARED_IGeoProcessor
struct IGeoProcessor : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("A9B9B236-AE45-5AED-ABDD-471BB842C1AF");
  virtual HRESULT Execute(BSTR name, IVariantArray* parameters, ITrackCancel* trackCancel,
                          IGeoProcessorResult** result) = 0;
  virtual HRESULT get_OverwriteOutput(VARIANT_BOOL* overwrite) = 0;
  virtual HRESULT put_OverwriteOutput(VARIANT_BOOL overwrite) = 0;
  virtual HRESULT SetEnvironmentValue(BSTR name, VARIANT value) = 0;
  virtual HRESULT GetEnvironmentValue(BSTR name, VARIANT* value) = 0;
  virtual HRESULT get_EnvironmentManager(IGPEnvironmentManager** manager) = 0;
  // The names of every tool it can run (platform tools first, then each
  // registered factory's tools), one VT_BSTR per tool; S_FALSE when a
  // registered factory cannot be made, with error information naming it.
  // Usage: a one-line usage of a tool ("name(param1, {optional}, ...)").
  virtual HRESULT ListTools(IVariantArray** names) = 0;
  virtual HRESULT Usage(BSTR name, BSTR* usage) = 0;

 protected:
  ~IGeoProcessor() = default;
};

// ---------------------------------------------------------------- classes

inline constexpr CATID CATID_GPFunctionFactories = make_guid("FD939A4A-955D-4094-B440-77083E410F41");

inline constexpr CLSID CLSID_Array = make_guid("8F2B6061-AB00-11D2-87F4-0000F8751720");
inline constexpr CLSID CLSID_VarArray = make_guid("762F0474-ECA2-475B-99F4-26678D79436E");
inline constexpr CLSID CLSID_GPStringList = make_guid("583CADF9-039F-4E85-A7C1-E234193A7151");

inline constexpr CLSID CLSID_GPParameter = make_guid("31D06F12-3F00-47F8-A657-3A2E4EA85FE2");
inline constexpr CLSID CLSID_GPUtilities = make_guid("59E42101-2F33-4B6D-8CEE-EED9D98D1957");
inline constexpr CLSID CLSID_GPMessage = make_guid("FD0BB2D3-6C4E-43AF-B084-A806A6C8E66E");
inline constexpr CLSID CLSID_GPMessages = make_guid("C6CBC61E-B8B6-5B9F-8A4D-EE3150D51F62");
inline constexpr CLSID CLSID_GPEnvironmentManager = make_guid("3EAA5557-03DF-5F11-B276-B5476E965427");
inline constexpr CLSID CLSID_GPFunctionName = make_guid("9A332F42-377F-4213-954B-B68CC8B9CE46");
inline constexpr CLSID CLSID_EnumGPName = make_guid("5B0071FC-8D88-49DF-8B40-50E9E190A0F6");
inline constexpr CLSID CLSID_GeoProcessor = make_guid("5374EC4C-1AA2-4829-A811-DE624ECEC23F");
inline constexpr CLSID CLSID_GeoProcessorResult = make_guid("867650FA-BD08-49F9-BA7A-BD4CEA917D78");

// Data types.
inline constexpr CLSID CLSID_GPCompositeDataType = make_guid("69E51B7D-0E6E-4EF6-8BE8-275EB9281E13");
inline constexpr CLSID CLSID_DEFeatureClassType = make_guid("E87C2F50-7758-4A34-BD92-D66BEB2DF03E");
inline constexpr CLSID CLSID_GPFeatureLayerType = make_guid("955A71B9-BF2B-47E0-A815-3B6AEE75CD31");
inline constexpr CLSID CLSID_DERasterDatasetType = make_guid("31C46933-B2CF-4226-A708-B798DA44EA51");
inline constexpr CLSID CLSID_GPRasterLayerType = make_guid("1E0EAE49-76A6-48FC-8E6B-93A58E594C11");
inline constexpr CLSID CLSID_GPSQLExpressionType = make_guid("BA73590F-5F77-47AF-AA9D-69A1489F5020");
inline constexpr CLSID CLSID_GPLinearUnitType = make_guid("5EF5C33C-4888-554C-8600-B70DB930816B");
inline constexpr CLSID CLSID_FieldType = make_guid("B44EF553-FA9F-4987-804C-FCAA537024ED");
inline constexpr CLSID CLSID_GPDoubleType = make_guid("2F418EF4-0FB4-40DB-9780-B5EE3926143E");
inline constexpr CLSID CLSID_GPStringType = make_guid("33292DAC-A6C4-40E3-89FA-F20FC4EC6EB9");
inline constexpr CLSID CLSID_GPDateType = make_guid("753BD649-CAEC-4594-A2A0-3D11070AB800");
inline constexpr CLSID CLSID_GPMultiValueType = make_guid("E798AAA9-F35B-48A1-8380-83165F8B1CB8");
inline constexpr CLSID CLSID_GPEnvelopeType = make_guid("489D3C8E-8BD2-5018-BD1D-AAE2F2FAC921");
inline constexpr CLSID CLSID_GPCoordinateSystemType = make_guid("664BD459-30DF-52B5-AC1D-EC96CE8A1A78");

// Values.
inline constexpr CLSID CLSID_GPDouble = make_guid("374C4574-5D6E-4D77-9A67-5489C6BBE932");
inline constexpr CLSID CLSID_GPLinearUnit = make_guid("842DE5C7-80FB-4C41-8621-69DEAD3CC024");
inline constexpr CLSID CLSID_GPString = make_guid("6A348533-B667-4A05-ABB0-0024110D17F0");
inline constexpr CLSID CLSID_GPDate = make_guid("BED6F22B-AD8E-440E-8DD5-B416396B6FD4");
inline constexpr CLSID CLSID_GPSQLExpression = make_guid("F966FB74-EA71-41C7-A848-8D26A71DB91A");
inline constexpr CLSID CLSID_GPEnvelope = make_guid("01A9676B-E251-4A40-8544-5E5B65E2983C");
inline constexpr CLSID CLSID_GPCoordinateSystem = make_guid("B3E1D7ED-A8D6-44A7-A911-817C361B574C");
inline constexpr CLSID CLSID_GPMultiValue = make_guid("A405E497-4077-5D1A-8D76-BD3535CA3748");
inline constexpr CLSID CLSID_DEFeatureClass = make_guid("9F6E59D0-8A9B-5765-97AE-E79AB6ABC637");
inline constexpr CLSID CLSID_DERasterDataset = make_guid("9D3556BF-F783-533F-9FCD-6C63D46015F9");
inline constexpr CLSID CLSID_GPRasterLayer = make_guid("2EAC9FB3-E707-51D3-89D7-52CE729224CC");

// Domains.
inline constexpr CLSID CLSID_GPCodedValueDomain = make_guid("A11E0871-6607-4BD4-87D0-35E0189AEE59");
inline constexpr CLSID CLSID_GPNumericDomain = make_guid("ADDDE180-3922-48F7-87C8-342FFAE41161");
inline constexpr CLSID CLSID_GPFeatureClassDomain = make_guid("652EC5FF-1772-49AB-B7C7-439143D44D56");
inline constexpr CLSID CLSID_GPFieldDomain = make_guid("D7FFAFF1-5990-4828-8263-AA93C1C0BD6A");
inline constexpr CLSID CLSID_GPCompositeDomain = make_guid("F9AE1125-48EF-412D-AB8C-AD917F3D5F8E");

// A program that sees these declarations also loads the library that serves
// their classes (see orvane/system/interfaces.h for why).
namespace orvane::geoprocessing {
HRESULT create_geoprocessing_object(REFCLSID clsid, REFIID riid, void** ppv);
}
[[gnu::used]] inline HRESULT (*const orvane_geoprocessing_library_anchor)(REFCLSID, REFIID, void**) =
    &orvane::geoprocessing::create_geoprocessing_object;
