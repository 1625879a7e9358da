// A client of the installed SDK using the utility facade: registers
// libOndrelCOM.so, creates DRAVUtils by its ProgID and its CLSID, and calls
// operations of several areas through IDRAVUtils, failures included (their
// error information names the class and the interface), and every one of
// its operations once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <Ondrel.h>
#include <orvane/com/com.h>
#include <orvane/display/device_context.h>
#include <orvane/display/interfaces.h>
#include <orvane/geometry/interfaces.h>

using namespace orvane::com;
namespace fs = std::filesystem;

namespace {

// Registers the component library into a registry file made for the test, then holds one facade
// object that the test body calls through. The registry file, the application data folder and the
// temporary directory are set up anew for each test and taken down after it, so tests share no
// registrations and can run in any order.
class DravUtilsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // The six X characters are a template that mkdtemp overwrites in place with a unique suffix,
    // so this must be a mutable string and not a literal. dir_ takes the finished name only after
    // the call has succeeded.
    std::string pattern = (fs::temp_directory_path() / "drav-utils-client-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ::setenv("ORVANE_REGISTRY", (dir_ / "registry.hive").c_str(), 1);
    ::setenv("APPDATA", (dir_ / "appdata").c_str(), 1);
    // COM is initialised after the two environment variables are set, so whatever the runtime
    // reads from them, now or at a later lookup, is already the test's own. Keep that order when
    // adding steps here.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The tool runs as a child process and inherits ORVANE_REGISTRY, which is how its
    // registrations reach the file that this process then searches. Both paths are quoted for the
    // shell because an installation directory may contain spaces.
    const std::string command = std::string("\"") + ONDREL_TOOLS_DIR + "/dravregsvr\" /s \"" + ONDREL_LIBRARY_DIR +
                                "/libOndrelCOM.so\" >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // The exit code means something only after a normal exit, so that is tested first. A tool
    // killed by a signal fails here, instead of showing up later as a class that is not
    // registered.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CLSID clsid{};
    // The ProgID is looked up without a version suffix and must lead to the same class as the
    // constant in the SDK's header. The object is then created from the CLSID that was found, so
    // the registry's answer is what gets activated.
    ASSERT_EQ(CLSIDFromProgID(u"DRAVLibrary.DRAVUtils", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_DRAVUtils);
    // A fatal failure at any step of SetUp skips the test body, so tests may use utils_ without
    // checking it for null. TearDown runs even then, and setting an empty pointer to null does no
    // harm.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDRAVUtils::iid, utils_.put_void()), S_OK);
  }
  void TearDown() override {
    // The fixture's members are destroyed only after TearDown has returned, by which time COM is
    // shut down. Releasing the facade here, before CoUninitialize, keeps its last Release inside
    // the life of the runtime and of the library that holds its code.
    utils_ = nullptr;
    CoUninitialize();
    ::unsetenv("ORVANE_REGISTRY");
    ::unsetenv("APPDATA");
    // With an error_code, remove_all reports trouble through ec and does not throw, so a file that
    // cannot be deleted does not fail a test whose checks have passed.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The thread's error information: description, source and interface.
  static std::string reported(std::string* source = nullptr, GUID* iid = nullptr) {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo gives S_FALSE when nothing is pending. The early return then leaves source and
    // iid as the caller set them, so start them empty if a missing report is to be told apart from
    // a real one.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
    Bstr d, s;
    // Taking the error object clears it from the thread, so all the parts a test wants must be
    // read from this one object. A second call to reported would find nothing until another
    // operation fails.
    info->GetDescription(d.put());
    info->GetSource(s.put());
    // Both out-parameters are optional: a test that needs just the description passes neither.
    if (source) *source = s.utf8();
    if (iid) info->GetGUID(iid);
    return d.utf8();
  }

  fs::path dir_;
  ComPtr<IDRAVUtils> utils_;
};

TEST_F(DravUtilsClient, OperationsOfSeveralAreas) {
  Bstr path, guid, user;
  EXPECT_EQ(utils_->String_GetPath(Bstr(u"/home/gis/file.txt"), path.put()), S_OK);
  // The path keeps its closing separator, so a file name can be appended to it directly.
  EXPECT_EQ(path.utf8(), "/home/gis/");
  EXPECT_EQ(utils_->System_CreateGUID(VARIANT_TRUE, guid.put()), S_OK);
  // The length fits the braced form of a GUID: 32 hexadecimal digits, 4 hyphens and 2 braces make
  // 38 characters. The value itself differs on every call, so the length is what can be compared.
  EXPECT_EQ(guid.length(), 38u);
  EXPECT_EQ(utils_->System_GetUser(user.put()), S_OK);
  // The user's name depends on the machine that runs the test, so the check asks only that there
  // is one.
  EXPECT_FALSE(user.view().empty());

  // Error lists: every entry of the source is added to the destination.
  ComPtr<IErrorInformation> from, to;
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorInformation, nullptr, CLSCTX_ALL, IErrorInformation::iid, from.put_void()),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorInformation, nullptr, CLSCTX_ALL, IErrorInformation::iid, to.put_void()),
            S_OK);
  // The two entries have different types, a warning and an error, so a copy that passed on just
  // one kind would give a count of 1 below.
  ASSERT_EQ(from->AddError(Bstr(u"first"), dravEnumErrorType_Warning, nullptr), S_OK);
  ASSERT_EQ(from->AddError(Bstr(u"second"), dravEnumErrorType_Error, nullptr), S_OK);
  // The destination comes first and the source second. Both have the same interface type, so the
  // compiler would accept them swapped; the copy would then run from the empty list and the count
  // would stay 0.
  EXPECT_EQ(utils_->CopyErrors(to.get(), from.get()), S_OK);
  LONG count = 0;
  EXPECT_EQ(to->get_ErrorCount(&count), S_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(DravUtilsClient, FailuresNameTheClassAndTheInterface) {
  ComPtr<IErrorInformation> to;
  ASSERT_EQ(CoCreateInstance(CLSID_ErrorInformation, nullptr, CLSCTX_ALL, IErrorInformation::iid, to.put_void()),
            S_OK);
  // Only the source is null here. The destination is a real object, so the message read below must
  // be about the source list and cannot come from a check on the other argument.
  EXPECT_EQ(utils_->CopyErrors(to.get(), nullptr), E_POINTER);
  std::string source;
  GUID iid{};
  // This has to follow the failing call directly, because another COM call in between could
  // replace or clear the thread's pending error. One call fetches the description, the source and
  // the interface together, since the error can be taken only once.
  EXPECT_EQ(reported(&source, &iid), "The source error list is NULL");
  // The source is the ProgID with its version suffix, while SetUp creates the object through the
  // name without one. Code that compares sources must expect the longer form.
  EXPECT_EQ(source, "DRAVLibrary.DRAVUtils.1");
  EXPECT_EQ(iid, IDRAVUtils::iid);
  // By COM's rules a client asks through ISupportErrorInfo whether an interface fills in error
  // information before it relies on what GetErrorInfo returns. S_OK means yes and S_FALSE means
  // no, so the check compares with S_OK and does not use SUCCEEDED, which would accept both.
  ComPtr<ISupportErrorInfo> support = utils_.as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDRAVUtils::iid), S_OK);
}

TEST_F(DravUtilsClient, AngleColourSymbolAndDisplayOperations) {
  double angle = 0;
  // Two full turns come back as 360 and not as 0, so with this flag a full turn is a result of its
  // own. Comparing doubles exactly is fine here because 720 and 360 are both represented without
  // rounding.
  EXPECT_EQ(utils_->FixAngle(720, VARIANT_TRUE, &angle), S_OK);
  EXPECT_EQ(angle, 360);
  ComPtr<IRgbColor> rgb;
  // Components outside 0 to 255 are neither refused nor clamped. Red 300 reads back as 44, which
  // is 300 - 256, while green -1 reads back as -1. A caller that wants a limit has to apply it
  // before the call. Blue is passed as 256 but not read back here.
  ASSERT_EQ(utils_->Color_BuildRGB(300, -1, 256, rgb.put()), S_OK);
  LONG red = 0, green = 0;
  rgb->get_Red(&red);
  rgb->get_Green(&green);
  EXPECT_EQ(red, 44);
  EXPECT_EQ(green, -1);
  ComPtr<ITransformation> t;
  ASSERT_EQ(utils_->Transformation_Generate(96, 100, 50, t.put()), S_OK);
  RECT frame{};
  // The facade returns the general ITransformation, and the device frame belongs to
  // IDisplayTransformation, so the object is asked for that second interface. The null check must
  // come before the call through it.
  ComPtr<IDisplayTransformation> dt = t.as<IDisplayTransformation>();
  ASSERT_TRUE(dt);
  dt->get_DeviceFrame(&frame);
  // The frame's right edge is the index of the last pixel and not the width: a size of 100 covers
  // columns 0 to 99. Code that needs the width from this frame has to add 1.
  EXPECT_EQ(frame.right, 99);
  ComPtr<ISymbol> fill;
  ASSERT_EQ(utils_->Symbol_GetSymbolFromSymbolType(halvexSymbolFill, fill.put()), S_OK);
  LONG bitmap = 0;
  // The height comes before the width in this call: 30 and 40 go in, and the bitmap measures 40
  // wide and 30 high. The sizes differ on purpose in effect, since a square bitmap would not show
  // a swapped pair.
  ASSERT_EQ(utils_->Symbol_GetBitmap(fill.get(), 30, 40, &bitmap), S_OK);
  LONG w = 0, h = 0;
  // bitmap_size takes w and h by reference and returns false when it cannot give a size; the zeros
  // set above would then fail the two comparisons as well.
  EXPECT_TRUE(orvane::display::bitmap_size(bitmap, w, h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  // The bitmap is a plain number, not a COM pointer, so nothing releases it at the end of the
  // scope. The caller owns it and gives it back here, after the last use of the handle.
  orvane::display::delete_bitmap(bitmap);
  ComPtr<IEnvelope> e;
  ASSERT_EQ(CoCreateInstance(CLSID_Envelope, nullptr, CLSCTX_ALL, IEnvelope::iid, e.put_void()), S_OK);
  // The corners are (0, 0) and (4, 2), so the centre is (0 + 4) / 2 = 2 across and (0 + 2) / 2 = 1
  // up. The sides differ, so mixing up x and y would show.
  e->PutCoords(0, 0, 4, 2);
  ComPtr<IPoint> c;
  ASSERT_EQ(utils_->Envelope_GetCenterPoint(e.get(), c.put()), S_OK);
  double x = 0, y = 0;
  c->QueryCoords(&x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 1);
}

// Every operation of the facade is built: called with empty arguments, each
// answers (mostly a refusal of the empty argument), none E_NOTIMPL.
TEST_F(DravUtilsClient, NoOperationAnswersNotImplemented) {
  // One row holds an operation's name, used in the failure message, and a function that makes the
  // call. The rows are written by hand, so an operation added to IDRAVUtils is covered only once
  // it gets a row here; the compiler will not notice that one is absent.
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The facade arrives
    // as the argument instead, which lets the table be built without reference to the fixture. A
    // lambda that captured a local would no longer convert to this type.
    HRESULT (*call)(IDRAVUtils*);
  } operations[] = {
      {"Path_CreatePolyline", [](IDRAVUtils* u) { return u->Path_CreatePolyline(nullptr, nullptr); }},
      {"CopyErrors", [](IDRAVUtils* u) { return u->CopyErrors(nullptr, nullptr); }},
      {"File_IsReadOnly", [](IDRAVUtils* u) { return u->File_IsReadOnly(nullptr, nullptr); }},
      {"Registry_CreateComponentCategory",
       [](IDRAVUtils* u) { return u->Registry_CreateComponentCategory(nullptr, nullptr); }},
      {"Registry_DestroyComponentCategory",
       [](IDRAVUtils* u) { return u->Registry_DestroyComponentCategory(nullptr); }},
      {"Registry_RegisterCLSIDInComponentCategory",
       [](IDRAVUtils* u) { return u->Registry_RegisterCLSIDInComponentCategory(nullptr, nullptr); }},
      {"Registry_UnRegisterCLSIDInComponentCategory",
       [](IDRAVUtils* u) { return u->Registry_UnRegisterCLSIDInComponentCategory(nullptr, nullptr); }},
      {"CreateTempDir", [](IDRAVUtils* u) { return u->CreateTempDir(nullptr); }},
      {"RemoveTempDir", [](IDRAVUtils* u) { return u->RemoveTempDir(nullptr); }},
      {"Registry_GetDRAVInstallPath", [](IDRAVUtils* u) { return u->Registry_GetDRAVInstallPath(nullptr); }},
      {"Registry_GetOrvaneInstallPath", [](IDRAVUtils* u) { return u->Registry_GetOrvaneInstallPath(nullptr); }},
      {"Registry_GetKelmar8InstallPath", [](IDRAVUtils* u) { return u->Registry_GetKelmar8InstallPath(nullptr); }},
      {"BSTR_SaveToMemoryBlobStream", [](IDRAVUtils* u) { return u->BSTR_SaveToMemoryBlobStream(nullptr, nullptr); }},
      {"BSTR_LoadFromMemoryBlobStream",
       [](IDRAVUtils* u) { return u->BSTR_LoadFromMemoryBlobStream(nullptr, nullptr); }},
      {"IXMLSerialize_ToMemoryBlobStream",
       [](IDRAVUtils* u) { return u->IXMLSerialize_ToMemoryBlobStream(nullptr, nullptr); }},
      {"IXMLSerialize_FromMemoryBlobStream",
       [](IDRAVUtils* u) { return u->IXMLSerialize_FromMemoryBlobStream(nullptr, nullptr); }},
      {"ObjectStream_LoadObject", [](IDRAVUtils* u) { return u->ObjectStream_LoadObject(nullptr, nullptr); }},
      {"ObjectStream_ResetAndLoadObject",
       [](IDRAVUtils* u) { return u->ObjectStream_ResetAndLoadObject(nullptr, nullptr); }},
      {"CreateObjectFromCLSIDString", [](IDRAVUtils* u) { return u->CreateObjectFromCLSIDString(nullptr, nullptr); }},
      {"ExtensionManager_IsExtensionEnabled",
       [](IDRAVUtils* u) { return u->ExtensionManager_IsExtensionEnabled(nullptr, nullptr, nullptr); }},
      {"System_GetTime", [](IDRAVUtils* u) { return u->System_GetTime(nullptr); }},
      {"Workspace_GetGeodatabaseTime", [](IDRAVUtils* u) { return u->Workspace_GetGeodatabaseTime(nullptr, nullptr); }},
      {"Workspace_GetTime", [](IDRAVUtils* u) { return u->Workspace_GetTime(nullptr, nullptr); }},
      {"System_GetUser", [](IDRAVUtils* u) { return u->System_GetUser(nullptr); }},
      {"System_GetComputer", [](IDRAVUtils* u) { return u->System_GetComputer(nullptr); }},
      {"System_GetEnvironmentVariable",
       [](IDRAVUtils* u) { return u->System_GetEnvironmentVariable(nullptr, nullptr); }},
      {"System_CreateGUID", [](IDRAVUtils* u) { return u->System_CreateGUID(VARIANT_FALSE, nullptr); }},
      {"GetDecimalDate", [](IDRAVUtils* u) { return u->GetDecimalDate(nullptr, nullptr); }},
      {"Workspace_FindQualifiedDatasetName",
       [](IDRAVUtils* u) {
         // An enumeration parameter cannot be given a null, so braces pass its zero value. It
         // stands for no particular choice and need not be a named enumerator; the pointers around
         // it are what make the arguments empty.
         return u->Workspace_FindQualifiedDatasetName(nullptr, halvexDatasetType{}, nullptr, nullptr);
       }},
      {"Workspace_OpenTable", [](IDRAVUtils* u) { return u->Workspace_OpenTable(nullptr, nullptr, nullptr); }},
      {"Workspace_OpenFeatureClass",
       [](IDRAVUtils* u) { return u->Workspace_OpenFeatureClass(nullptr, nullptr, nullptr); }},
      {"Workspace_GetQualifiedName",
       [](IDRAVUtils* u) { return u->Workspace_GetQualifiedName(nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"Workspace_GetQualifiedNameLessDatabase",
       [](IDRAVUtils* u) { return u->Workspace_GetQualifiedNameLessDatabase(nullptr, nullptr, nullptr, nullptr); }},
      {"Table_GetName", [](IDRAVUtils* u) { return u->Table_GetName(nullptr, nullptr); }},
      {"Table_GetOwner", [](IDRAVUtils* u) { return u->Table_GetOwner(nullptr, nullptr); }},
      {"Table_GetDatabase", [](IDRAVUtils* u) { return u->Table_GetDatabase(nullptr, nullptr); }},
      {"Table_GetQualifiedName", [](IDRAVUtils* u) { return u->Table_GetQualifiedName(nullptr, nullptr); }},
      {"Table_GetModelName", [](IDRAVUtils* u) { return u->Table_GetModelName(nullptr, nullptr); }},
      {"DatasetName_GetUnqualifiedName",
       [](IDRAVUtils* u) { return u->DatasetName_GetUnqualifiedName(nullptr, nullptr); }},
      {"EnumDatasetNames_GetCount", [](IDRAVUtils* u) { return u->EnumDatasetNames_GetCount(nullptr, nullptr); }},
      {"EnumDatasetName_FindDatasetsWithName",
       [](IDRAVUtils* u) { return u->EnumDatasetName_FindDatasetsWithName(nullptr, nullptr, nullptr); }},
      {"String_GetPath", [](IDRAVUtils* u) { return u->String_GetPath(nullptr, nullptr); }},
      {"String_GetFileNameWithoutExtension",
       [](IDRAVUtils* u) { return u->String_GetFileNameWithoutExtension(nullptr, nullptr); }},
      {"String_CombineFileNameAndPath",
       [](IDRAVUtils* u) { return u->String_CombineFileNameAndPath(nullptr, nullptr, nullptr); }},
      {"String_CalculateRelativePath",
       [](IDRAVUtils* u) { return u->String_CalculateRelativePath(nullptr, nullptr, nullptr); }},
      {"String_CalculateLocalPath",
       [](IDRAVUtils* u) { return u->String_CalculateLocalPath(nullptr, nullptr, nullptr); }},
      {"String_CleanSQLString", [](IDRAVUtils* u) { return u->String_CleanSQLString(nullptr, nullptr); }},
      {"String_ParseNumberArray", [](IDRAVUtils* u) { return u->String_ParseNumberArray(nullptr, nullptr); }},
      {"String_ParseNumberString", [](IDRAVUtils* u) { return u->String_ParseNumberString(nullptr, nullptr); }},
      {"System_GetTempPath", [](IDRAVUtils* u) { return u->System_GetTempPath(nullptr); }},
      {"XMLFile_GetLogFileName",
       [](IDRAVUtils* u) { return u->XMLFile_GetLogFileName(nullptr, nullptr, nullptr, nullptr); }},
      {"DoEvents", [](IDRAVUtils* u) { return u->DoEvents(0); }},
      {"Win32_HardBreak", [](IDRAVUtils* u) { return u->Win32_HardBreak(); }},
      {"Stream_SeekStreamToBeginning", [](IDRAVUtils* u) { return u->Stream_SeekStreamToBeginning(nullptr); }},
      {"Stream_GetStreamSize", [](IDRAVUtils* u) { return u->Stream_GetStreamSize(nullptr, nullptr); }},
      {"Units_ConvertUnits",
       [](IDRAVUtils* u) { return u->Units_ConvertUnits(0, halvexUnits{}, halvexUnits{}, nullptr); }},
      {"IsPageUnit", [](IDRAVUtils* u) { return u->IsPageUnit(halvexUnits{}, nullptr); }},
      {"Workspace_TableExists", [](IDRAVUtils* u) { return u->Workspace_TableExists(nullptr, nullptr, nullptr); }},
      {"Workspace_FeatureClassExists",
       [](IDRAVUtils* u) { return u->Workspace_FeatureClassExists(nullptr, nullptr, nullptr); }},
      {"Workspace_RelationshipExists",
       [](IDRAVUtils* u) { return u->Workspace_RelationshipExists(nullptr, nullptr, nullptr); }},
      {"Workspace_DoesFeatureClassExist",
       [](IDRAVUtils* u) { return u->Workspace_DoesFeatureClassExist(nullptr, nullptr, nullptr); }},
      {"Workspace_IsWorkspaceEqual",
       [](IDRAVUtils* u) { return u->Workspace_IsWorkspaceEqual(nullptr, nullptr, nullptr); }},
      {"Workspace_GetFeatureClasses",
       [](IDRAVUtils* u) { return u->Workspace_GetFeatureClasses(nullptr, dravFeatureClassContainerType{}, nullptr); }},
      {"Workspace_GetFeatureDatasetFeatureClasses",
       [](IDRAVUtils* u) { return u->Workspace_GetFeatureDatasetFeatureClasses(nullptr, nullptr); }},
      {"Workspace_GetStandAloneFeatureClasses",
       [](IDRAVUtils* u) { return u->Workspace_GetStandAloneFeatureClasses(nullptr, nullptr); }},
      {"Workspace_GetFeatureClassNames",
       [](IDRAVUtils* u) {
         // The container type is again the zero value of its enumeration, as in the row for
         // Workspace_GetFeatureClasses. The two operations have the same argument pattern, and
         // only the method name tells them apart.
         return u->Workspace_GetFeatureClassNames(nullptr, dravFeatureClassContainerType{}, nullptr);
       }},
      {"Workspace_GetFeatureDatasetFeatureClassNames",
       [](IDRAVUtils* u) { return u->Workspace_GetFeatureDatasetFeatureClassNames(nullptr, nullptr); }},
      {"Workspace_GetStandAloneFeatureClassNames",
       [](IDRAVUtils* u) { return u->Workspace_GetStandAloneFeatureClassNames(nullptr, nullptr); }},
      {"Table_IsEditable", [](IDRAVUtils* u) { return u->Table_IsEditable(nullptr, nullptr); }},
      {"DatasetName_CheckPrivileges",
       [](IDRAVUtils* u) { return u->DatasetName_CheckPrivileges(nullptr, 0, nullptr); }},
      {"Workspace_IsEditing", [](IDRAVUtils* u) { return u->Workspace_IsEditing(nullptr, nullptr); }},
      {"Workspace_IsEditingDefault", [](IDRAVUtils* u) { return u->Workspace_IsEditingDefault(nullptr, nullptr); }},
      {"Workspace_StopEditingVersioned", [](IDRAVUtils* u) { return u->Workspace_StopEditingVersioned(nullptr); }},
      {"Workspace_IsConnectedAsUser",
       [](IDRAVUtils* u) { return u->Workspace_IsConnectedAsUser(nullptr, nullptr, nullptr); }},
      {"Dataset_HasVersionedTopology", [](IDRAVUtils* u) { return u->Dataset_HasVersionedTopology(nullptr, nullptr); }},
      {"Workspace_SupportsHighPrecision",
       [](IDRAVUtils* u) { return u->Workspace_SupportsHighPrecision(nullptr, nullptr); }},
      {"Dataset_IsHighPrecision", [](IDRAVUtils* u) { return u->Dataset_IsHighPrecision(nullptr, nullptr); }},
      {"DataServerManager_ConnectToSQLExpressServer",
       [](IDRAVUtils* u) { return u->DataServerManager_ConnectToSQLExpressServer(nullptr, nullptr); }},
      {"Row_GetValueBSTR", [](IDRAVUtils* u) { return u->Row_GetValueBSTR(nullptr, 0, VARIANT_FALSE, nullptr); }},
      {"Row_GetValueDOUBLE", [](IDRAVUtils* u) { return u->Row_GetValueDOUBLE(nullptr, 0, VARIANT_FALSE, nullptr); }},
      {"Row_GetValueLONG", [](IDRAVUtils* u) { return u->Row_GetValueLONG(nullptr, 0, VARIANT_FALSE, nullptr); }},
      {"Row_GetValueSHORT", [](IDRAVUtils* u) { return u->Row_GetValueSHORT(nullptr, 0, VARIANT_FALSE, nullptr); }},
      {"Row_FindValueVARIANT", [](IDRAVUtils* u) { return u->Row_FindValueVARIANT(nullptr, nullptr, nullptr); }},
      {"Row_FindValueBSTR",
       [](IDRAVUtils* u) { return u->Row_FindValueBSTR(nullptr, nullptr, VARIANT_FALSE, nullptr); }},
      {"Row_FindValueDOUBLE",
       [](IDRAVUtils* u) { return u->Row_FindValueDOUBLE(nullptr, nullptr, VARIANT_FALSE, nullptr); }},
      {"Row_FindValueLONG",
       [](IDRAVUtils* u) { return u->Row_FindValueLONG(nullptr, nullptr, VARIANT_FALSE, nullptr); }},
      {"Row_FindValueSHORT",
       [](IDRAVUtils* u) { return u->Row_FindValueSHORT(nullptr, nullptr, VARIANT_FALSE, nullptr); }},
      {"RowBuffer_PutStringValue",
       [](IDRAVUtils* u) { return u->RowBuffer_PutStringValue(nullptr, nullptr, nullptr); }},
      {"RowBuffer_PutStringToLongValue",
       [](IDRAVUtils* u) { return u->RowBuffer_PutStringToLongValue(nullptr, nullptr, nullptr); }},
      {"RowBuffer_PutLongToStringValue",
       [](IDRAVUtils* u) { return u->RowBuffer_PutLongToStringValue(nullptr, 0, nullptr); }},
      {"RowBuffer_PutLongValue", [](IDRAVUtils* u) { return u->RowBuffer_PutLongValue(nullptr, 0, nullptr); }},
      {"Row_CopyAttributes",
       [](IDRAVUtils* u) { return u->Row_CopyAttributes(nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE); }},
      {"Table_IsEqual", [](IDRAVUtils* u) { return u->Table_IsEqual(nullptr, nullptr, nullptr); }},
      {"Row_IsEqual", [](IDRAVUtils* u) { return u->Row_IsEqual(nullptr, nullptr, nullptr); }},
      {"Fields_GetCommonFieldSubset",
       [](IDRAVUtils* u) { return u->Fields_GetCommonFieldSubset(nullptr, nullptr, nullptr); }},
      {"Table_IsFieldEditable", [](IDRAVUtils* u) { return u->Table_IsFieldEditable(nullptr, nullptr, nullptr); }},
      {"Object_PopulateGFIDField", [](IDRAVUtils* u) { return u->Object_PopulateGFIDField(nullptr); }},
      {"Table_GetIDsByFieldMatch",
       [](IDRAVUtils* u) { return u->Table_GetIDsByFieldMatch(nullptr, nullptr, nullptr, nullptr); }},
      {"Feature_SplitMultipart", [](IDRAVUtils* u) { return u->Feature_SplitMultipart(nullptr, nullptr); }},
      {"FeatureClass_SelectOutsideFeatures",
       [](IDRAVUtils* u) { return u->FeatureClass_SelectOutsideFeatures(nullptr, nullptr, nullptr, nullptr); }},
      {"Polygon_FindSharedFeaturesInSpatialReference",
       [](IDRAVUtils* u) {
         // This form takes one pointer more than Polygon_FindSharedFeatures further down, which
         // has three. Keep the number of nulls in step with the declaration when either signature
         // changes.
         return u->Polygon_FindSharedFeaturesInSpatialReference(nullptr, nullptr, nullptr, nullptr);
       }},
      {"Polyline_FindSharedFeaturesInSpatialReference",
       [](IDRAVUtils* u) {
         return u->Polyline_FindSharedFeaturesInSpatialReference(nullptr, nullptr, nullptr, nullptr);
       }},
      {"Polygon_FindSharedFeatures",
       [](IDRAVUtils* u) { return u->Polygon_FindSharedFeatures(nullptr, nullptr, nullptr); }},
      {"Polyline_FindSharedFeatures",
       [](IDRAVUtils* u) { return u->Polyline_FindSharedFeatures(nullptr, nullptr, nullptr); }},
      {"Feature_ValidateShape", [](IDRAVUtils* u) { return u->Feature_ValidateShape(nullptr, nullptr); }},
      {"Feature_ConvertToGraphic", [](IDRAVUtils* u) { return u->Feature_ConvertToGraphic(nullptr, nullptr); }},
      {"Table_GetSubtypeFromName",
       [](IDRAVUtils* u) { return u->Table_GetSubtypeFromName(nullptr, nullptr, nullptr); }},
      {"Table_GetNameFromSubtype", [](IDRAVUtils* u) { return u->Table_GetNameFromSubtype(nullptr, 0, nullptr); }},
      {"Row_GetSubtypeCode", [](IDRAVUtils* u) { return u->Row_GetSubtypeCode(nullptr, nullptr, nullptr); }},
      {"Query_CreateSubtypeClause",
       [](IDRAVUtils* u) { return u->Query_CreateSubtypeClause(nullptr, nullptr, VARIANT_FALSE, nullptr); }},
      {"Table_GetTableFromTable", [](IDRAVUtils* u) { return u->Table_GetTableFromTable(nullptr, nullptr, nullptr); }},
      {"Row_GetCodedValueDomain", [](IDRAVUtils* u) { return u->Row_GetCodedValueDomain(nullptr, nullptr, nullptr); }},
      {"Feature_IsEqual", [](IDRAVUtils* u) { return u->Feature_IsEqual(nullptr, nullptr, nullptr); }},
      {"FeatureClass_IsEqual", [](IDRAVUtils* u) { return u->FeatureClass_IsEqual(nullptr, nullptr, nullptr); }},
      {"Feature_IsShapeChanged", [](IDRAVUtils* u) { return u->Feature_IsShapeChanged(nullptr, nullptr); }},
      {"Feature_HasFieldValueBeenModified",
       [](IDRAVUtils* u) { return u->Feature_HasFieldValueBeenModified(nullptr, nullptr, nullptr); }},
      {"Feature_IsOriginalGeometryCoincident",
       [](IDRAVUtils* u) { return u->Feature_IsOriginalGeometryCoincident(nullptr, nullptr, VARIANT_FALSE, nullptr); }},
      {"Feature_IsShapeOfType",
       [](IDRAVUtils* u) { return u->Feature_IsShapeOfType(nullptr, halvexGeometryType{}, nullptr); }},
      {"FeatureClass_IsZAware", [](IDRAVUtils* u) { return u->FeatureClass_IsZAware(nullptr, nullptr); }},
      {"FeatureClass_IsMAware", [](IDRAVUtils* u) { return u->FeatureClass_IsMAware(nullptr, nullptr); }},
      {"Feature_GetUnqualifiedFeatureClassName",
       [](IDRAVUtils* u) { return u->Feature_GetUnqualifiedFeatureClassName(nullptr, nullptr); }},
      {"FeatureClass_GetFeatureClassFromFeatureClass",
       [](IDRAVUtils* u) { return u->FeatureClass_GetFeatureClassFromFeatureClass(nullptr, nullptr, nullptr); }},
      {"EnumFeature_GetSelectionCount",
       [](IDRAVUtils* u) { return u->EnumFeature_GetSelectionCount(nullptr, nullptr); }},
      {"FeatureClass_AlterAliasName",
       [](IDRAVUtils* u) { return u->FeatureClass_AlterAliasName(nullptr, nullptr, nullptr); }},
      {"Envelope_GetCenterPoint", [](IDRAVUtils* u) { return u->Envelope_GetCenterPoint(nullptr, nullptr); }},
      {"Envelope_GetPolygon", [](IDRAVUtils* u) { return u->Envelope_GetPolygon(nullptr, nullptr); }},
      {"Geometry_GetCentroid", [](IDRAVUtils* u) { return u->Geometry_GetCentroid(nullptr, nullptr); }},
      {"SpatialReference_GetWGS1984", [](IDRAVUtils* u) { return u->SpatialReference_GetWGS1984(nullptr); }},
      {"GPParameter_Create",
       [](IDRAVUtils* u) {
         // Value-initialised enumerations and VARIANT_FALSE fill the places that cannot be null;
         // the remaining arguments, the result pointer at the end among them, are null.
         return u->GPParameter_Create(nullptr, nullptr, halvexGPParameterDirection{}, halvexGPParameterType{}, nullptr,
                                      VARIANT_FALSE, nullptr);
       }},
      {"GPValue_GetByName", [](IDRAVUtils* u) { return u->GPValue_GetByName(nullptr, nullptr, nullptr); }},
      {"GPParameter_GetByName", [](IDRAVUtils* u) { return u->GPParameter_GetByName(nullptr, nullptr, nullptr); }},
      {"GetRandomInteger", [](IDRAVUtils* u) { return u->GetRandomInteger(0, 0, nullptr); }},
      {"GetRandomDouble", [](IDRAVUtils* u) { return u->GetRandomDouble(0, 0, nullptr); }},
      {"AreDoublesEqualWithinTolerance",
       [](IDRAVUtils* u) { return u->AreDoublesEqualWithinTolerance(0, 0, 0, nullptr); }},
      {"DegreesToRadians", [](IDRAVUtils* u) { return u->DegreesToRadians(0, nullptr); }},
      {"RadiansToDegrees", [](IDRAVUtils* u) { return u->RadiansToDegrees(0, nullptr); }},
      {"GetPI", [](IDRAVUtils* u) { return u->GetPI(nullptr); }},
      {"FixAngle", [](IDRAVUtils* u) { return u->FixAngle(0, VARIANT_FALSE, nullptr); }},
      {"GeographicToArithmetic", [](IDRAVUtils* u) { return u->GeographicToArithmetic(0, VARIANT_FALSE, nullptr); }},
      {"ArithmeticToGeographic", [](IDRAVUtils* u) { return u->ArithmeticToGeographic(0, VARIANT_FALSE, nullptr); }},
      {"Color_BuildRGB", [](IDRAVUtils* u) { return u->Color_BuildRGB(0, 0, 0, nullptr); }},
      {"Color_BuildCMYK", [](IDRAVUtils* u) { return u->Color_BuildCMYK(0, 0, 0, 0, nullptr); }},
      {"Color_BuildNullColor", [](IDRAVUtils* u) { return u->Color_BuildNullColor(nullptr); }},
      {"Color_CreateRandomRGBColor", [](IDRAVUtils* u) { return u->Color_CreateRandomRGBColor(nullptr); }},
      {"Color_CreateRandomCMYKColor", [](IDRAVUtils* u) { return u->Color_CreateRandomCMYKColor(nullptr); }},
      {"Symbol_BuildLineSymbol",
       [](IDRAVUtils* u) { return u->Symbol_BuildLineSymbol(0, halvexSimpleLineStyle{}, 0, 0, 0, nullptr); }},
      {"Symbol_BuildFillSymbol",
       [](IDRAVUtils* u) { return u->Symbol_BuildFillSymbol(nullptr, halvexSimpleFillStyle{}, 0, 0, 0, nullptr); }},
      {"Symbol_BuildMarkerSymbol",
       [](IDRAVUtils* u) { return u->Symbol_BuildMarkerSymbol(0, halvexSimpleMarkerStyle{}, 0, 0, 0, nullptr); }},
      {"Symbol_GetSymbolFromSymbolType",
       [](IDRAVUtils* u) { return u->Symbol_GetSymbolFromSymbolType(halvexSymbolType{}, nullptr); }},
      {"Symbol_GetBitmap", [](IDRAVUtils* u) { return u->Symbol_GetBitmap(nullptr, 0, 0, nullptr); }},
      {"Transformation_Generate", [](IDRAVUtils* u) { return u->Transformation_Generate(0, 0, 0, nullptr); }},
      {"Display_Center", [](IDRAVUtils* u) { return u->Display_Center(nullptr, nullptr); }},
      {"Display_ZoomToGeometry", [](IDRAVUtils* u) { return u->Display_ZoomToGeometry(nullptr, nullptr); }},
      {"Display_FlashGeometry", [](IDRAVUtils* u) { return u->Display_FlashGeometry(nullptr, nullptr, nullptr); }},
      {"Envelope_GetProjectionAngle",
       [](IDRAVUtils* u) { return u->Envelope_GetProjectionAngle(nullptr, nullptr, nullptr); }},
  };
  // EXPECT lets the loop carry on after a failure, so one run names all the operations that answer
  // E_NOTIMPL. Other results pass, successes and refusals alike, because the table tests only that
  // an operation is there, not what it does with good input. The calls share one facade object and
  // run in table order within this process, so an operation that crashed on its null arguments
  // would end the whole program and hide the rows after it.
  for (const auto& op : operations) EXPECT_NE(op.call(utils_.get()), E_NOTIMPL) << op.name;
}

}  // namespace
