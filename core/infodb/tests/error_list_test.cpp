// Tests of the error list and the error record: entries, sinks, saving,
// the record's XML form, CopyErrors, and IDispatch from the type library.
#include <orvane/xml/xml.h>

#include <cstdlib>

#include "drav/core/CDRAVUtils.h"
#include "drav/core/ErrorInformation.h"
#include "drav/core/TraceDebugger.h"
#include "drav/core/XMLFile.h"
#include "infodb_test_support.h"
#include "orvane/com/activation.h"
#include "orvane/com/object.h"
#include "orvane/com/testing.h"

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::Variant;
using testing::read_file;
using testing::utf16le_to_utf8;

// ---------------------------------------------------------------- test doubles

// An XML file that records what it is asked to do; optionally also a trace
// debugger, to see which sink the list prefers.
class FakeXmlFile final : public orvane::com::ComObject<FakeXmlFile, IXMLFile, ITraceDebugger> {
 public:
  // Holds a reference to each item added, so a test can inspect the items after the call that
  // passed them.
  std::vector<ComPtr<IXMLSerialize>> items;
  // The order of calls is what the sink tests compare. Only Add, SaveToFile, SetFileName, Save and
  // PrintDebug are recorded; the other methods leave no trace here.
  std::vector<std::string> calls;
  std::u16string file_name;
  // What Save and SaveToFile return; a test sets a failure code here to play a file that cannot be
  // written.
  HRESULT save_result = S_OK;

  HRESULT putref_Header(IXMLSerialize*) override { return S_OK; }
  // The comma expression clears the out pointer first and then returns S_FALSE; the one-line
  // getters below use the same form.
  HRESULT get_Header(IXMLSerialize** p) override { return *p = nullptr, S_FALSE; }
  HRESULT Add(IXMLSerialize* item) override {
    calls.push_back("Add");
    items.emplace_back(item);
    return S_OK;
  }
  HRESULT putref_Footer(IXMLSerialize*) override { return S_OK; }
  HRESULT get_Footer(IXMLSerialize** p) override { return *p = nullptr, S_FALSE; }
  HRESULT ReadFromFile(BSTR) override { return E_NOTIMPL; }
  HRESULT SaveToFile(BSTR name) override {
    calls.push_back("SaveToFile");
    // The name is copied into a string of the fake's own, since the caller may free its BSTR after
    // the call.
    file_name = orvane::com::bstr_view(name);
    return save_result;
  }
  HRESULT Clear() override { return S_OK; }
  HRESULT get_Count(LONG* p) override { return *p = static_cast<LONG>(items.size()), S_OK; }
  HRESULT Item(LONG, IXMLSerialize**) override { return E_NOTIMPL; }
  HRESULT Remove(LONG) override { return E_NOTIMPL; }
  HRESULT SetFileName(BSTR name) override {
    calls.push_back("SetFileName");
    file_name = orvane::com::bstr_view(name);
    return S_OK;
  }
  HRESULT Save() override {
    calls.push_back("Save");
    return save_result;
  }

  HRESULT SetDebugFile(BSTR) override { return S_OK; }
  HRESULT ClearDebugFile() override { return S_OK; }
  HRESULT DeleteDebugFile() override { return S_OK; }
  // Recorded so that a list that picked the trace debugger side of this object would show up as an
  // unexpected entry in `calls`.
  HRESULT PrintDebug(BSTR) override {
    calls.push_back("PrintDebug");
    return S_OK;
  }
  HRESULT TurnOn() override { return S_OK; }
  HRESULT TurnOff() override { return S_OK; }
  HRESULT AddIndent() override { return S_OK; }
  HRESULT RemoveIndent() override { return S_OK; }
  HRESULT SetIndentSize(LONG) override { return S_OK; }
  HRESULT TurnOnLineNumbers() override { return S_OK; }
  HRESULT TurnOffLineNumbers() override { return S_OK; }
  HRESULT GetDebugStatus(VARIANT_BOOL*) override { return S_OK; }
  HRESULT GetLineNumberStatus(VARIANT_BOOL*) override { return S_OK; }
  HRESULT UseXML() override { return S_OK; }
};

// Serialisation data that keeps the values it is given and hands them back
// by position.
class FakeData final : public orvane::com::ComObject<FakeData, IXMLSerializeData> {
 public:
  // Which of `text` and `integer` is filled tells the kind of the field. The typed getters test
  // that and refuse a mismatch, which lets a test provoke a type error in Deserialize.
  struct Field {
    std::u16string name;
    std::optional<std::u16string> text;
    std::optional<LONG> integer;
    ComPtr<IUnknown> object;
  };
  std::u16string type_name, type_namespace;
  std::vector<Field> fields;

  HRESULT get_TypeName(BSTR* p) override { return Bstr(type_name).copy_to(p); }
  HRESULT put_TypeName(BSTR v) override { return type_name = orvane::com::bstr_view(v), S_OK; }
  HRESULT get_TypeNamespaceURI(BSTR* p) override { return Bstr(type_namespace).copy_to(p); }
  HRESULT put_TypeNamespaceURI(BSTR v) override { return type_namespace = orvane::com::bstr_view(v), S_OK; }
  HRESULT get_FieldCount(LONG* p) override { return *p = static_cast<LONG>(fields.size()), S_OK; }
  HRESULT AddString(BSTR name, BSTR value) override {
    fields.push_back(
        {std::u16string(orvane::com::bstr_view(name)), std::u16string(orvane::com::bstr_view(value)), {}, {}});
    return S_OK;
  }
  HRESULT AddInteger(BSTR name, LONG value) override {
    fields.push_back({std::u16string(orvane::com::bstr_view(name)), {}, value, {}});
    return S_OK;
  }
  // Stored as an integer, so it is read back with GetInteger; GetShort is not implemented.
  HRESULT AddShort(BSTR name, SHORT value) override { return AddInteger(name, value); }
  HRESULT AddObject(BSTR name, IUnknown* value) override {
    fields.push_back({std::u16string(orvane::com::bstr_view(name)), {}, {}, ComPtr<IUnknown>(value)});
    return S_OK;
  }
  HRESULT GetString(LONG i, BSTR* v) override {
    // The index test must come before the access to fields[i]. A field that was added as an
    // integer or object has no text and gives the same error as a bad index.
    if (i < 0 || i >= static_cast<LONG>(fields.size()) || !fields[i].text) return DISP_E_TYPEMISMATCH;
    return Bstr(*fields[i].text).copy_to(v);
  }
  HRESULT GetInteger(LONG i, LONG* v) override {
    if (i < 0 || i >= static_cast<LONG>(fields.size()) || !fields[i].integer) return DISP_E_TYPEMISMATCH;
    return *v = *fields[i].integer, S_OK;
  }
  HRESULT GetShort(LONG, SHORT*) override { return E_NOTIMPL; }
  // The two strings are ignored: the object is found by position alone.
  HRESULT GetObject(LONG i, BSTR, BSTR, IUnknown** v) override {
    if (i < 0 || i >= static_cast<LONG>(fields.size())) return E_INVALIDARG;
    return fields[i].object.copy_to(v);
  }
};

// An XML-serialisable object to attach to entries.
class Payload final : public orvane::com::ComObject<Payload, IXMLSerialize> {
 public:
  // Writes a type name, a namespace and one text field, enough for a serializer to have something
  // to store.
  HRESULT Serialize(IXMLSerializeData* data) override {
    data->put_TypeName(Bstr(u"Payload"));
    data->put_TypeNamespaceURI(Bstr(u"urn:test"));
    return data->AddString(Bstr(u"Note"), Bstr(u"detail"));
  }
  HRESULT Deserialize(IXMLSerializeData*) override { return S_OK; }
};

// Goes through the class's creation function, as a client would, instead of constructing the
// object directly.
ComPtr<IErrorInformation> make_list() {
  ComPtr<IErrorInformation> list;
  EXPECT_HR_OK(CreateErrorInformation(nullptr, IID_IErrorInformation, list.put_void()));
  return list;
}

LONG count_of(IErrorInformation* list) {
  // Starts at -1 so that a call that fails without writing cannot pass for an empty list.
  LONG n = -1;
  EXPECT_HR_OK(list->get_ErrorCount(&n));
  return n;
}

std::string text_of(IDRAVError* e) {
  Bstr b;
  EXPECT_HR_OK(e->get_ErrorString(b.put()));
  return b.utf8();
}

// ---------------------------------------------------------------- entries

TEST(ErrorListTest, EntriesAndRecords) {
  ComPtr<IErrorInformation> list = make_list();
  // A null text is refused and adds nothing, whereas the empty text below is a valid entry.
  EXPECT_HR(E_INVALIDARG, list->AddError(nullptr, dravEnumErrorType_Error, nullptr));
  EXPECT_EQ(0, count_of(list.get()));
  ASSERT_HR(S_OK, list->AddError(Bstr(u""), dravEnumErrorType_Message, nullptr));
  ComPtr<IXMLSerialize> payload(orvane::com::make_object<Payload>().get());
  ASSERT_HR(S_OK, list->AddError(Bstr(u"second"), dravEnumErrorType_Warning, payload.get()));
  // 8 is not one of the kinds that these tests name; the list takes it without checking the kind.
  ASSERT_HR(S_OK, list->AddError(Bstr(u"odd kind"), static_cast<dravEnumErrorType>(8), nullptr));
  EXPECT_EQ(3, count_of(list.get()));

  ComPtr<IDRAVError> record;
  // With three entries the valid indexes are 0 to 2, so these are the nearest bad ones on either
  // side.
  for (LONG bad : {-1, 3}) EXPECT_HR(E_INVALIDARG, list->GetError(bad, record.put()));
  EXPECT_HR(E_POINTER, list->GetError(0, nullptr));

  ASSERT_HR_OK(list->GetError(1, record.put()));
  EXPECT_EQ("second", text_of(record.get()));
  dravEnumErrorType type{};
  ASSERT_HR_OK(record->get_Type(&type));
  EXPECT_EQ(dravEnumErrorType_Warning, type);
  ComPtr<IXMLSerialize> held;
  ASSERT_HR_OK(record->get_XMLObject(held.put()));
  // The record hands back the very object that was attached, not a copy of it.
  EXPECT_EQ(payload.get(), held.get());

  // A record is independent of the list, and every call gives a new one.
  ASSERT_HR_OK(record->put_ErrorString(Bstr(u"changed")));
  // Null is answered with S_FALSE, a success code, so only the check that follows shows that the
  // old text stayed.
  EXPECT_HR(S_FALSE, record->put_ErrorString(nullptr));
  EXPECT_EQ("changed", text_of(record.get()));
  ComPtr<IDRAVError> again;
  ASSERT_HR_OK(list->GetError(1, again.put()));
  EXPECT_NE(record.get(), again.get());
  // The text changed in the first record did not reach the list's own entry.
  EXPECT_EQ("second", text_of(again.get()));
  ASSERT_HR_OK(list->GetError(0, again.put()));
  // The entry with empty text comes back as empty text and not as an error.
  EXPECT_EQ("", text_of(again.get()));

  ASSERT_HR_OK(list->Clear());
  EXPECT_EQ(0, count_of(list.get()));
}

// ---------------------------------------------------------------- sinks

TEST(ErrorListTest, XmlFileSinkGetsEveryEntryAndIsSavedAfterEach) {
  ComPtr<IErrorInformation> list = make_list();
  // These are added before there is a sink, to show that SetLogFile passes on what the list
  // already holds.
  for (const char16_t* t : {u"one", u"two", u"three"}) list->AddError(Bstr(t), dravEnumErrorType_Error, nullptr);
  ComPtr<FakeXmlFile> file = orvane::com::make_object<FakeXmlFile>();
  ASSERT_HR(S_OK, list->SetLogFile(file->unknown()));  // an XML file and a trace debugger: the XML file wins
  // The three waiting entries are added in one go and saved once. After that each AddError makes
  // its own Add and Save, as the next check shows.
  EXPECT_EQ((std::vector<std::string>{"Add", "Add", "Add", "Save"}), file->calls);
  list->AddError(Bstr(u"four"), dravEnumErrorType_Message, nullptr);
  EXPECT_EQ((std::vector<std::string>{"Add", "Add", "Add", "Save", "Add", "Save"}), file->calls);
  ASSERT_EQ(4u, file->items.size());
  // What the list gives the sink can be queried for IDRAVError, so the entry's text can be read
  // from the item itself.
  ComPtr<IDRAVError> last = file->items[3].as<IDRAVError>();
  ASSERT_TRUE(last);
  EXPECT_EQ("four", text_of(last.get()));

  // Saving goes to the sink, and its failure is the caller's to know.
  file->save_result = STG_E_WRITEFAULT;
  EXPECT_HR(STG_E_WRITEFAULT, list->SaveToFile(Bstr(u"/elsewhere.xml")));
  // Both SaveToFile and SetFileName of the fake store the name, so this proves that the name
  // arrived, not by which call.
  EXPECT_EQ(u"/elsewhere.xml", file->file_name);

  // Clear keeps the sink; a failing sink never fails AddError.
  list->Clear();
  // save_result is still the write error here, yet the caller sees S_OK.
  EXPECT_HR(S_OK, list->AddError(Bstr(u"five"), dravEnumErrorType_Error, nullptr));
  // Four items from before and the new one: clearing the list neither detached the sink nor
  // removed what the sink had been given.
  EXPECT_EQ(5u, file->items.size());
}

TEST(ErrorListTest, TraceDebuggerSinkPrintsEveryText) {
  std::string pattern = (std::filesystem::temp_directory_path() / "drav-errlist-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, so from here on `pattern` is the real folder
  // name. The path below must be built after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  std::string path = pattern + "/trace.txt";
  ComPtr<ITraceDebugger> trace;
  ASSERT_HR_OK(CreateTraceDebugger(nullptr, IID_ITraceDebugger, trace.put_void()));
  trace->SetDebugFile(Bstr(path));

  ComPtr<IErrorInformation> list = make_list();
  list->AddError(Bstr(u"before"), dravEnumErrorType_Message, nullptr);
  // The trace debugger is no XML file, so the list has to fall back to printing. The entry
  // "before" is printed at this point.
  ASSERT_HR(S_OK, list->SetLogFile(trace.get()));
  list->AddError(Bstr(u"after"), dravEnumErrorType_Error, nullptr);
  // The first two bytes of the file are skipped; the rest is read as UTF-16LE. Each text is a line
  // ended by CR LF.
  EXPECT_EQ("before\r\nafter\r\n", utf16le_to_utf8(read_file(path).substr(2)));

  // An object that is no sink: refused, and no sink is left.
  ComPtr<IErrorInformation> not_a_sink = make_list();
  // An error list is a convenient COM object that is neither kind of sink.
  EXPECT_HR(E_INVALIDARG, list->SetLogFile(not_a_sink.get()));
  EXPECT_HR(E_INVALIDARG, list->SetLogFile(nullptr));
  list->AddError(Bstr(u"unseen"), dravEnumErrorType_Error, nullptr);
  // The same content as before: the refused SetLogFile calls also dropped the trace debugger, so
  // "unseen" was not printed.
  EXPECT_EQ("before\r\nafter\r\n", utf16le_to_utf8(read_file(path).substr(2)));
  std::filesystem::remove_all(pattern);
}

// Creation function with the signature that the class registration expects; the fake cannot be
// part of an outer object.
HRESULT create_fake_xml_file(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return orvane::com::create_object<FakeXmlFile>(riid, ppv);
}
// Stands for a class that cannot be created. The tests register it to make creation of the XML
// file fail, and again at their end so that no later test gets the class they had registered.
HRESULT no_class(IUnknown*, REFIID, void** ppv) {
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

TEST(ErrorListTest, SaveToFileWithoutSinkMakesAnXmlFile) {
  CoInitialize(nullptr);
  ComPtr<IErrorInformation> list = make_list();
  list->AddError(Bstr(u"a"), dravEnumErrorType_Error, nullptr);
  list->AddError(Bstr(u"b"), dravEnumErrorType_Warning, nullptr);

  // First the failing case: the list has no sink and cannot make one, which SaveToFile reports as
  // E_POINTER.
  orvane::com::register_builtin_class(CLSID_XMLFile, u"", no_class);
  EXPECT_HR(E_POINTER, list->SaveToFile(Bstr(u"/tmp/x.xml")));

  // Static so that the lambda below can set it without a capture.
  static FakeXmlFile* made = nullptr;
  orvane::com::register_builtin_class(CLSID_XMLFile, u"", [](IUnknown* outer, REFIID riid, void** ppv) {
    HRESULT hr = create_fake_xml_file(outer, riid, ppv);
    if (SUCCEEDED(hr)) {
      // *ppv is untyped. The first cast must name the interface that was asked for, here IXMLFile,
      // because this object has several base classes at different addresses; the second cast then
      // finds the object.
      made = static_cast<FakeXmlFile*>(static_cast<IXMLFile*>(*ppv));
      // A reference for the test itself, so that the fake can still be inspected after SaveToFile
      // has let go of it.
      made->AddRef();
    }
    return hr;
  });
  ASSERT_HR(S_OK, list->SaveToFile(Bstr(u"/tmp/x.xml")));
  ASSERT_NE(nullptr, made);
  // The name is set before anything is added, and one Save at the end covers both entries.
  EXPECT_EQ((std::vector<std::string>{"SetFileName", "Add", "Add", "Save"}), made->calls);
  EXPECT_EQ(u"/tmp/x.xml", made->file_name);
  // Gives back the reference taken in the creation function.
  made->Release();
  made = nullptr;
  orvane::com::register_builtin_class(CLSID_XMLFile, u"", no_class);
  CoUninitialize();
}

// ---------------------------------------------------------------- the record's XML form

TEST(ErrorRecordTest, SerializesAsLogEntryAndReadsBackByPosition) {
  ComPtr<IDRAVError> record;
  ASSERT_HR_OK(CreateDRAVError(nullptr, IID_IDRAVError, record.put_void()));
  // A new record has an empty text, not an error, before anything is set.
  EXPECT_EQ("", text_of(record.get()));
  record->put_ErrorString(Bstr(u"broken <thing>"));
  record->put_Type(dravEnumErrorType_Error);
  ComPtr<IXMLSerialize> xml = record.as<IXMLSerialize>();
  ASSERT_TRUE(xml);
  EXPECT_HR(E_INVALIDARG, xml->Serialize(nullptr));
  EXPECT_HR(E_INVALIDARG, xml->Deserialize(nullptr));

  ComPtr<FakeData> data = orvane::com::make_object<FakeData>();
  ASSERT_HR(S_OK, xml->Serialize(data.get()));
  EXPECT_EQ(u"LogEntry", data->type_name);
  EXPECT_EQ(orvane::com::to_u16(kDravSchemaNamespace), data->type_namespace);
  ASSERT_EQ(2u, data->fields.size());  // no object: two fields
  EXPECT_EQ(u"DRAVErrorMsg", data->fields[0].name);
  EXPECT_EQ(u"broken <thing>", data->fields[0].text);
  EXPECT_EQ(u"DRAVErrorType", data->fields[1].name);
  // 4 is the number behind dravEnumErrorType_Error; the kind is stored as a plain integer.
  EXPECT_EQ(4, data->fields[1].integer);

  // Read back into a record holding an object: two fields drop it.
  ComPtr<IDRAVError> copy;
  ASSERT_HR_OK(CreateDRAVError(nullptr, IID_IDRAVError, copy.put_void()));
  // The temporary's reference ends with this statement, so the record must hold one of its own.
  // The object is there only to be dropped by the Deserialize that follows.
  copy->put_XMLObject(orvane::com::make_object<Payload>().get());
  ASSERT_HR(S_OK, copy.as<IXMLSerialize>()->Deserialize(data.get()));
  EXPECT_EQ("broken <thing>", text_of(copy.get()));
  dravEnumErrorType type{};
  copy->get_Type(&type);
  EXPECT_EQ(dravEnumErrorType_Error, type);
  ComPtr<IXMLSerialize> held;
  copy->get_XMLObject(held.put());
  // Two fields mean "no object", so the one set before must be gone, not left over.
  EXPECT_FALSE(held);

  // With an object: three fields; field names do not matter on reading.
  ComPtr<IXMLSerialize> payload(orvane::com::make_object<Payload>().get());
  record->put_XMLObject(payload.get());
  ComPtr<FakeData> three = orvane::com::make_object<FakeData>();
  ASSERT_HR(S_OK, xml->Serialize(three.get()));
  ASSERT_EQ(3u, three->fields.size());
  EXPECT_EQ(u"IXMLSerialize", three->fields[2].name);
  // Deserialize must go by position: with the first field renamed, a lookup by name would miss the
  // text.
  three->fields[0].name = u"Renamed";
  ASSERT_HR(S_OK, copy.as<IXMLSerialize>()->Deserialize(three.get()));
  copy->get_XMLObject(held.put());
  // Compared by COM identity, since the object went through IUnknown on the way and interface
  // pointers of one object may differ.
  EXPECT_TRUE(orvane::com::same_object(held.get(), payload.get()));

  // Fewer than two fields, or a field of the wrong kind: nothing changes.
  ComPtr<FakeData> one = orvane::com::make_object<FakeData>();
  one->AddString(Bstr(u"DRAVErrorMsg"), Bstr(u"lonely"));
  // One field is too few: S_FALSE, with the record as it was.
  EXPECT_HR(S_FALSE, copy.as<IXMLSerialize>()->Deserialize(one.get()));
  // Makes the count right but the kind wrong: the second field holds text where an integer is
  // read, so GetInteger of the fake refuses it.
  one->AddString(Bstr(u"DRAVErrorType"), Bstr(u"not a number"));
  EXPECT_HR(DISP_E_TYPEMISMATCH, copy.as<IXMLSerialize>()->Deserialize(one.get()));
  // "lonely" was readable as the first field, yet it was not taken over. The record must therefore
  // read all fields before it stores one of them.
  EXPECT_EQ("broken <thing>", text_of(copy.get()));
}

TEST(ErrorRecordTest, RoundTripThroughThePlatformSerializer) {
  // The serializer finds the class of "LogEntry" in the platform's type
  // mappings; this test maps it to the record class.
  drav::testing::PrivateFolder folder("drav-record");
  const std::string& dir = folder.dir();
  // The mapping file sits in the Bin folder below the install folder, which the registry value set
  // next names. Both must be in place before the serializer looks up "LogEntry".
  testing::write_file(dir + "/orvane/Bin/Ketterly.dat",
                      std::string("<TypeMapping><Type><Name>LogEntry</Name><Namespace>") + kDravSchemaNamespace +
                          "</Namespace><CLSID>{26FEE05B-7064-4740-B5A7-11BDD1394A7D}</CLSID></Type></TypeMapping>");
  ASSERT_EQ(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir",
                                                   dir + "/orvane/"));
  CoInitialize(nullptr);
  // The mapping yields only a CLSID; this registration supplies the function that creates the
  // record when the text is read back.
  orvane::com::register_builtin_class(CLSID_DRAVError, u"OndrelCOM.DRAVError.1", CreateDRAVError);

  ComPtr<IDRAVError> record;
  ASSERT_HR_OK(CreateDRAVError(nullptr, IID_IDRAVError, record.put_void()));
  record->put_ErrorString(Bstr(u"a & b < c"));
  record->put_Type(dravEnumErrorType_Warning);
  ComPtr<IXMLSerializer> serializer;
  ASSERT_HR_OK(orvane::xml::create_xml_object(CLSID_XMLSerializer, IID_IXMLSerializer, serializer.put_void()));
  Bstr text;
  ASSERT_HR_OK(serializer->SaveToString(record.get(), nullptr, nullptr, text.put()));
  std::string xml = text.utf8();
  EXPECT_NE(std::string::npos, xml.find("LogEntry")) << xml;
  // The text is escaped exactly once; a second pass would give "&amp;amp;".
  EXPECT_NE(std::string::npos, xml.find("<DRAVErrorMsg>a &amp; b &lt; c</DRAVErrorMsg>")) << xml;
  // 2 is the number behind dravEnumErrorType_Warning.
  EXPECT_NE(std::string::npos, xml.find("<DRAVErrorType>2</DRAVErrorType>")) << xml;
  EXPECT_NE(std::string::npos, xml.find(kDravSchemaNamespace)) << xml;

  ComPtr<IUnknown> back;
  // No class is passed in: the serializer has to find it from the element's name and namespace.
  ASSERT_HR_OK(serializer->LoadFromString(text, nullptr, nullptr, back.put()));
  ComPtr<IDRAVError> read = back.as<IDRAVError>();
  ASSERT_TRUE(read);
  // The escapes are undone on reading, so the caller sees the text as it was set.
  EXPECT_EQ("a & b < c", text_of(read.get()));
  dravEnumErrorType type{};
  read->get_Type(&type);
  EXPECT_EQ(dravEnumErrorType_Warning, type);
  CoUninitialize();
}

// The list's file, texts with control characters included, is XML that an
// XML reader accepts, and an XMLFile reads its records back unchanged.
TEST(ErrorListTest, ASavedListIsValidXmlAndReadsBack) {
  drav::testing::PrivateFolder folder("drav-list-file");
  const std::string& dir = folder.dir();
  testing::write_file(dir + "/orvane/Bin/Ketterly.dat",
                      std::string("<TypeMapping><Type><Name>LogEntry</Name><Namespace>") + kDravSchemaNamespace +
                          "</Namespace><CLSID>{26FEE05B-7064-4740-B5A7-11BDD1394A7D}</CLSID></Type></TypeMapping>");
  ASSERT_EQ(S_OK, orvane::os::registry::set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\HALVEX\\Orvane", "InstallDir",
                                                   dir + "/orvane/"));
  CoInitialize(nullptr);
  orvane::com::register_builtin_class(CLSID_DRAVError, u"OndrelCOM.DRAVError.1", CreateDRAVError);
  // SaveToFile on a list without a sink creates an XML file object through this class, so here the
  // real one is registered instead of a fake.
  orvane::com::register_builtin_class(CLSID_XMLFile, u"", drav::core::CreateXMLFile);
  // U+0001 and U+001F cannot stand in an XML 1.0 document, not even as character references, so
  // the writer has to store them in some other form.
  const std::u16string texts[] = {u"start \u0001 of heading", u"unit separator \u001F here", u"plain"};
  ComPtr<IErrorInformation> list = make_list();
  for (const auto& t : texts) list->AddError(Bstr(t), dravEnumErrorType_Error, nullptr);
  const std::string file = dir + "/errors.xml";
  ASSERT_HR(S_OK, list->SaveToFile(Bstr(file)));
  // An independent parser judges the file. The test needs xmllint on the path; system gives 0 only
  // when the command ran and found the file well-formed. The quotes keep a path with blanks in one
  // piece.
  EXPECT_EQ(0, std::system(("xmllint --noout '" + file + "' 2>&1").c_str()));

  ComPtr<IXMLFile> read;
  ASSERT_HR_OK(drav::core::CreateXMLFile(nullptr, IID_IXMLFile, read.put_void()));
  ASSERT_HR(S_OK, read->ReadFromFile(Bstr(file)));
  LONG n = 0;
  ASSERT_HR(S_OK, read->get_Count(&n));
  // Fatal on a mismatch, because the loop below indexes `texts` with positions up to n - 1.
  ASSERT_EQ(3, n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IXMLSerialize> item;
    ASSERT_HR(S_OK, read->Item(i, item.put()));
    ComPtr<IDRAVError> record = item.as<IDRAVError>();
    ASSERT_TRUE(record);
    Bstr text;
    ASSERT_HR(S_OK, record->get_ErrorString(text.put()));
    // Stricter than the xmllint check: a writer that merely put U+FFFD in place of the control
    // characters would pass there and fail here.
    EXPECT_EQ(texts[i], text.str()) << i;
  }
  orvane::com::register_builtin_class(CLSID_XMLFile, u"", no_class);
  CoUninitialize();
}

// ---------------------------------------------------------------- CopyErrors

TEST(ErrorListTest, CopyErrorsAppendsInOrder) {
  ComPtr<IErrorInformation> source = make_list(), destination = make_list();
  // Copying from an empty list succeeds and adds nothing.
  EXPECT_HR(S_OK, CDRAVUtils::CopyErrors(destination.get(), source.get()));
  EXPECT_EQ(0, count_of(destination.get()));

  destination->AddError(Bstr(u"already there"), dravEnumErrorType_Message, nullptr);
  ComPtr<IXMLSerialize> payload(orvane::com::make_object<Payload>().get());
  source->AddError(Bstr(u"m"), dravEnumErrorType_Message, nullptr);
  source->AddError(Bstr(u"w"), dravEnumErrorType_Warning, payload.get());
  source->AddError(Bstr(u"e"), dravEnumErrorType_Error, nullptr);
  EXPECT_HR(S_OK, CDRAVUtils::CopyErrors(destination.get(), source.get()));
  // One entry that was there and three copied: copying appends and does not replace.
  ASSERT_EQ(4, count_of(destination.get()));
  const std::pair<const char*, dravEnumErrorType> expected[] = {{"already there", dravEnumErrorType_Message},
                                                                 {"m", dravEnumErrorType_Message},
                                                                 {"w", dravEnumErrorType_Warning},
                                                                 {"e", dravEnumErrorType_Error}};
  for (LONG i = 0; i < 4; ++i) {
    ComPtr<IDRAVError> e;
    ASSERT_HR_OK(destination->GetError(i, e.put()));
    EXPECT_EQ(expected[i].first, text_of(e.get()));
    dravEnumErrorType type{};
    e->get_Type(&type);
    EXPECT_EQ(expected[i].second, type);
    ComPtr<IXMLSerialize> object;
    e->get_XMLObject(object.put());
    // Position 2 is the copied "w", the only entry with an object. The pointers are equal, so the
    // copy shares the object with the source; the other entries must give null.
    EXPECT_EQ(i == 2 ? payload.get() : nullptr, object.get());
  }
  // Either list missing is an error, whichever side it is on.
  EXPECT_HR(E_POINTER, CDRAVUtils::CopyErrors(nullptr, source.get()));
  EXPECT_HR(E_POINTER, CDRAVUtils::CopyErrors(destination.get(), nullptr));
}

// ---------------------------------------------------------------- IDispatch

TEST(ErrorListTest, DispatchFromTheRegisteredTypeLibrary) {
  drav::testing::PrivateFolder folder("drav-dispatch");
  CoInitialize(nullptr);
  // The names and calls below are resolved from this type library, so it has to be registered
  // before the first use of IDispatch.
  ASSERT_HR_OK(orvane::com::register_server(ONDREL_OLB_PATH));

  ComPtr<IErrorInformation> list = make_list();
  ComPtr<IDispatch> dispatch = list.as<IDispatch>();
  ASSERT_TRUE(dispatch);
  UINT count = 0;
  EXPECT_HR_OK(dispatch->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);

  // Written in lower case on purpose of the check: names are matched without regard to case. The
  // casts are needed because GetIDsOfNames takes non-const strings.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"adderror"), const_cast<LPOLESTR>(u"ErrorCount")};
  DISPID ids[2] = {0, 0};
  // Two calls, because in a single call the names after the first are taken as parameter names of
  // that member, not as members.
  ASSERT_HR_OK(dispatch->GetIDsOfNames(IID_NULL, &names[0], 1, 0, &ids[0]));
  ASSERT_HR_OK(dispatch->GetIDsOfNames(IID_NULL, &names[1], 1, 0, &ids[1]));

  // AddError("by name", 4, Nothing): arguments in reverse order.
  VARIANT args[3];
  for (VARIANT& a : args) VariantInit(&a);
  // A null object is passed as VT_UNKNOWN with a null pointer. As the last argument of AddError it
  // comes first in the array.
  args[0].vt = VT_UNKNOWN;
  args[0].punkVal = nullptr;
  args[1].vt = VT_I4;
  args[1].lVal = dravEnumErrorType_Error;
  args[2].vt = VT_BSTR;
  args[2].bstrVal = SysAllocString(u"by name");
  // Three positional arguments and no named ones.
  DISPPARAMS params{args, nullptr, 3, 0};
  ASSERT_HR_OK(dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  // Invoke leaves the arguments to the caller, so the string is freed here. The other two hold
  // nothing to free.
  VariantClear(&args[2]);

  Variant result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_HR_OK(dispatch->Invoke(ids[1], IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr));
  EXPECT_EQ(VT_I4, result.vt());
  // The entry added by name is counted, so Invoke reached the same list that `list` points to.
  EXPECT_EQ(1, result.get()->lVal);

  ComPtr<IDRAVError> record;
  ASSERT_HR_OK(list->GetError(0, record.put()));
  EXPECT_EQ("by name", text_of(record.get()));
  // The record answers by name as well, with its own IDs, so ErrorString is looked up on the
  // record and not taken from the list.
  ComPtr<IDispatch> record_dispatch = record.as<IDispatch>();
  ASSERT_TRUE(record_dispatch);
  LPOLESTR error_string = const_cast<LPOLESTR>(u"ErrorString");
  DISPID id = 0;
  ASSERT_HR_OK(record_dispatch->GetIDsOfNames(IID_NULL, &error_string, 1, 0, &id));
  // `none` is reused, as a property read takes no arguments, and `result` now receives a string in
  // place of the count.
  ASSERT_HR_OK(record_dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr));
  EXPECT_EQ("by name", Bstr(result.get()->bstrVal).utf8());
  CoUninitialize();
}

}  // namespace
}  // namespace drav::core
