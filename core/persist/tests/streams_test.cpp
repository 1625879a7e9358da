// The object-stream and memory-stream utilities of CDRAVUtils.
#include <gtest/gtest.h>

#include <orvane/com/guid.h>
#include <orvane/xml/interfaces.h>

#include "drav/core/CDRAVUtils.h"
#include "persist_test_support.h"
#include "xml_test_support.h"

namespace {

using namespace drav::core::testing;
using orvane::xml::testing::make_thing;
using orvane::xml::testing::PlatformInstall;

// Sends texts, XML-serialisable objects and persisted objects through the CDRAVUtils stream
// helpers and compares what comes back with what went in. The fixture holds a PlatformInstall for
// the length of a test and registers the test classes before the body runs, so the bodies can
// create objects by class ID or class text. Failure cases check the HRESULT and mostly the error
// description as well. That description is ambient state and not part of a result, so it is read
// straight after the failing call, before another call can replace it.
class StreamUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { register_test_classes(); }
  PlatformInstall install_;
};

TEST_F(StreamUtilsTest, TextsGoInAndOutOfMemoryBlobStreams) {
  for (const char16_t* text : {u"", u"abc", u"line\r\nbreak \u20ac"}) {
    ComPtr<IMemoryBlobStream> blob;
    ASSERT_HR(S_OK, CDRAVUtils::BSTR_SaveToMemoryBlobStream(Bstr(text), blob.put()));
    // The reader starts at the beginning, wherever the stream stands.
    auto stream = blob.as<IStream>();
    LARGE_INTEGER zero{};
    // A zero offset from the end leaves the pointer behind the last byte. A load that simply read
    // on from there would get no data, and the comparison below would fail.
    stream->Seek(zero, STREAM_SEEK_END, nullptr);
    Bstr back;
    ASSERT_HR(S_OK, CDRAVUtils::BSTR_LoadFromMemoryBlobStream(blob.get(), back.put()));
    // By COM convention a null BSTR counts as an empty text, so comparing characters alone may not
    // tell a missing text from an empty one.
    EXPECT_FALSE(back.is_null());
    EXPECT_EQ(std::u16string(text), back.str());
  }

  ComPtr<IMemoryBlobStream> blob;
  // The missing text and the missing out pointer both give E_INVALIDARG, so the description is
  // what tells which argument was refused.
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::BSTR_SaveToMemoryBlobStream(nullptr, blob.put()));
  EXPECT_EQ(u"The string has not been initialized.", orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::BSTR_SaveToMemoryBlobStream(Bstr("x"), nullptr));
  EXPECT_EQ(u"The return object (ipMemBlobStream) is null.", orvane::com::current_error_description());
  Bstr text;
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::BSTR_LoadFromMemoryBlobStream(nullptr, text.put()));
  EXPECT_EQ(u"The ipMemBlobStream pointer has not been initialized.", orvane::com::current_error_description());

  // A stream that holds no property set is a failure, not a missing text.
  ComPtr<IMemoryBlobStream> junk;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_ALL, IMemoryBlobStream::iid,
                                   junk.put_void()));
  const BYTE bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_HR(S_OK, junk->ImportFromMemory(bytes, sizeof bytes));
  // FAILED accepts any failure code, so the test does not tie the load to a particular one. A
  // success code such as S_FALSE would not pass.
  EXPECT_TRUE(FAILED(CDRAVUtils::BSTR_LoadFromMemoryBlobStream(junk.get(), text.put())));
  // The variable has been through two failed loads by now, the null stream and the junk one, and
  // neither may leave a string in it.
  EXPECT_TRUE(text.is_null());
}

TEST_F(StreamUtilsTest, XmlSerialisableObjectsRoundTripThroughMemoryBlobStreams) {
  // The inner thing makes this an object that holds another, so the round trip covers nesting too.
  auto thing = make_thing("blob", 5, 6, make_thing("child", 7)->unknown());
  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR(S_OK, CDRAVUtils::IXMLSerialize_ToMemoryBlobStream(thing.get(), blob.put()));
  ComPtr<IXMLSerialize> back;
  ASSERT_HR(S_OK, CDRAVUtils::IXMLSerialize_FromMemoryBlobStream(blob.get(), back.put()));
  ASSERT_TRUE(back);
  ComPtr<IXMLSerializer> serializer;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_XMLSerializer, nullptr, CLSCTX_ALL, IXMLSerializer::iid,
                                   serializer.put_void()));
  Bstr a, b;
  // The copy is a different object, so the two are compared by the XML that one serializer makes
  // of them. A field that the class does not write would not show up as a difference here.
  ASSERT_HR(S_OK, serializer->SaveToString(thing.get(), nullptr, nullptr, a.put()));
  ASSERT_HR(S_OK, serializer->SaveToString(back.get(), nullptr, nullptr, b.put()));
  EXPECT_EQ(a.str(), b.str());

  ComPtr<IMemoryBlobStream> none;
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::IXMLSerialize_ToMemoryBlobStream(nullptr, none.put()));
  EXPECT_EQ(u"The ipXMLSerialize pointer has not been initialized.", orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::IXMLSerialize_FromMemoryBlobStream(blob.get(), nullptr));
  EXPECT_EQ(u"The return object (ipXMLSerialize) pointer has not been initialized.",
            orvane::com::current_error_description());

  // A text that is no XML of a known type.
  ComPtr<IMemoryBlobStream> text_blob;
  ASSERT_HR(S_OK, CDRAVUtils::BSTR_SaveToMemoryBlobStream(Bstr("<x/>"), text_blob.put()));
  // The stream holds a proper text, so the failure belongs to turning that text into an object.
  // The pointer went in with the copy from the round trip above and has to come out empty, not
  // with the old object.
  EXPECT_HR(E_FAIL, CDRAVUtils::IXMLSerialize_FromMemoryBlobStream(text_blob.get(), back.put()));
  EXPECT_EQ(u"Unable to deserialize object from XMLString", orvane::com::current_error_description());
  EXPECT_FALSE(back);
}

TEST_F(StreamUtilsTest, ObjectStreamsLoadTheNextOrTheFirstObject) {
  ComPtr<IObjectStream> objects;
  ASSERT_HR(S_OK, CoCreateInstance(CLSID_ObjectStream, nullptr, CLSCTX_ALL, IObjectStream::iid, objects.put_void()));
  // The object stream works on top of another stream, which has to be set before the first
  // SaveObject.
  ASSERT_HR(S_OK, objects->putref_Stream(memory_stream().get()));
  auto first = make_storable<CTestStorable>();
  first->name = Bstr("first");
  auto second = make_storable<CTestStorable>();
  second->name = Bstr("second");
  ASSERT_HR(S_OK, objects->SaveObject(first->unknown()));
  ASSERT_HR(S_OK, objects->SaveObject(second->unknown()));
  LARGE_INTEGER zero{};
  // Saving leaves the position behind the second object. Without this seek the first load would
  // start at the end of the data.
  objects->Seek(zero, STREAM_SEEK_SET, nullptr);

  auto name = [](IUnknown* p) {
    auto s = ComPtr<IUnknown>(p).as<IPersistStream>();
    return s ? static_cast<CTestStorable*>(s.get())->name.utf8() : std::string("<none>");
  };
  ComPtr<IUnknown> a, b, c;
  ASSERT_HR(S_OK, CDRAVUtils::ObjectStream_LoadObject(objects.get(), a.put()));
  EXPECT_EQ("first", name(a.get()));
  ASSERT_HR(S_OK, CDRAVUtils::ObjectStream_LoadObject(objects.get(), b.put()));
  EXPECT_EQ("second", name(b.get()));
  // Two loads have used up both objects, so getting "first" again shows that the helper went back
  // to the start by itself.
  ASSERT_HR(S_OK, CDRAVUtils::ObjectStream_ResetAndLoadObject(objects.get(), c.put()));
  EXPECT_EQ("first", name(c.get()));

  EXPECT_HR(E_INVALIDARG, CDRAVUtils::ObjectStream_LoadObject(nullptr, a.put()));
  EXPECT_EQ(u"pObjStream has not been initialized (does not point to a coclass)",
            orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::ObjectStream_ResetAndLoadObject(objects.get(), nullptr));
  EXPECT_EQ(u"The return object (pObject) is null. (Does not point to a raw interface pointer)",
            orvane::com::current_error_description());
}

TEST_F(StreamUtilsTest, ObjectsByClassStringAndUidsByText) {
  ComPtr<IUnknown> object;
  EXPECT_HR(CO_E_CLASSSTRING, CDRAVUtils::CreateObjectFromCLSIDString(Bstr("{"), object.put()));
  EXPECT_EQ(u"The class string was improperly formatted.", orvane::com::current_error_description());
  EXPECT_HR(REGDB_E_WRITEREGDB, CDRAVUtils::CreateObjectFromCLSIDString(Bstr("No.Such.Class"), object.put()));
  EXPECT_EQ(u"The CLSID corresponding to the class string was not found in the registry",
            orvane::com::current_error_description());
  EXPECT_HR(E_INVALIDARG, CDRAVUtils::CreateObjectFromCLSIDString(nullptr, object.put()));
  EXPECT_FALSE(object);

  ASSERT_HR(S_OK, CDRAVUtils::CreateObjectFromCLSIDString(Bstr(orvane::com::guid_to_u16(CLSID_TestStorable)),
                                                          object.put()));
  EXPECT_TRUE(object.as<IPersistStream>());
  // The same class is reached by its GUID text above and by its registered name here.
  ASSERT_HR(S_OK, CDRAVUtils::CreateObjectFromCLSIDString(Bstr("DravTest.Storable"), object.put()));
  EXPECT_TRUE(object.as<IPersistStream>());
  // A registered text whose class is not served: the creation's own failure.
  EXPECT_HR(REGDB_E_CLASSNOTREG, CDRAVUtils::CreateObjectFromCLSIDString(
                                     Bstr("{11111111-2222-3333-4444-555555555555}"), object.put()));

  ComPtr<IUID> uid;
  ASSERT_HR(S_OK, CDRAVUtils::CreateUIDFromString(Bstr("{03020100-0504-0706-0809-0A0B0C0D0E0F}"), uid.put()));
  orvane::com::Variant value;
  ASSERT_HR(S_OK, uid->get_Value(value.put()));
  // This has to stop the test on another type, because bstrVal is a union member that may be read
  // only when the type is VT_BSTR.
  ASSERT_EQ(VT_BSTR, value.vt());
  EXPECT_EQ(u"{03020100-0504-0706-0809-0A0B0C0D0E0F}", orvane::com::bstr_view(value->bstrVal));
  // A text that is no GUID is not refused: the call succeeds and hands out an object. A caller who
  // needs to know whether the text was accepted has to look at the type of the value.
  ASSERT_HR(S_OK, CDRAVUtils::CreateUIDFromString(Bstr("not a guid"), uid.put()));
  ASSERT_TRUE(uid);
  // The variant still holds the text of the first UID, so VT_EMPTY also shows that the old value
  // was replaced.
  ASSERT_HR(S_OK, uid->get_Value(value.put()));
  EXPECT_EQ(VT_EMPTY, value.vt());  // what the platform's UID keeps
}

}  // namespace
