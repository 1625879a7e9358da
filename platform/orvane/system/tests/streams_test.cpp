// Memory blob streams, object streams and variant streams: files in and
// out, IStream behaviour, the object record layout (CLSID, length, data),
// deterministic bytes, creation by CLSID on loading, and corrupt records.
#include <filesystem>
#include <fstream>

#include "drav/testing/held_database.h"
#include "orvane/com/activation.h"
#include "test_util.h"

namespace orvane::system {
namespace {

using namespace testing;
using com::Bstr;
using com::ComPtr;
using com::Variant;

// Sends bytes, values and whole objects through memory blobs and compares what comes back. Object
// and variant streams are attached to a blob's IStream and read or write at that stream's
// position. A test that writes and then reads the same blob must therefore rewind in between,
// while one that starts from io::make_blob reads from the beginning at once. The fixture gives the
// file tests an empty directory; the other tests stay in memory.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("orvane_system_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The seed and test name can repeat between runs, so whatever an interrupted run left is
    // removed first. A directory that does not exist is no error here.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

using MemoryBlobStream = TempDir;

TEST_F(MemoryBlobStream, SavesToAndLoadsFromFiles) {
  // The zero byte and the values above 0x7F catch any handling of the content as text: stopping at
  // the first zero would give 0 bytes instead of 5.
  const std::uint8_t data[] = {0, 1, 2, 0xFE, 0xFF};
  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR(S_OK, io::make_blob(data, sizeof data, blob.put()));
  Bstr path((dir_ / "blob.bin").string());
  ASSERT_HR(S_OK, blob->SaveToFile(path));
  EXPECT_EQ(sizeof data, std::filesystem::file_size(dir_ / "blob.bin"));

  auto back = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  ASSERT_HR(S_OK, back->LoadFromFile(path));
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + sizeof data), bytes_of(back.get()));
  ULONG size = 0;
  EXPECT_HR(S_OK, back->get_Size(&size));
  EXPECT_EQ(sizeof data, size);
}

// A database that a connection of this process holds loads whole, and the
// connection keeps its lock on it (a descriptor of the blob's own, closed,
// would drop it).
TEST_F(MemoryBlobStream, LoadingAHeldDatabaseKeepsItsLock) {
  drav::testing::HeldDatabase held((dir_ / "held.db").string());
  ASSERT_TRUE(held.locked());
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  ASSERT_HR(S_OK, blob->LoadFromFile(Bstr(held.path())));
  const std::vector<std::uint8_t> bytes = bytes_of(blob.get());
  EXPECT_EQ(bytes.size(), std::filesystem::file_size(held.path()));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "SQLite format 3");
  EXPECT_TRUE(held.locked());

  // Nor is it replaced while held.
  const std::uint8_t data[] = {1, 2, 3};
  ComPtr<IMemoryBlobStream> other;
  ASSERT_HR(S_OK, io::make_blob(data, sizeof data, other.put()));
  EXPECT_HR(STG_E_ACCESSDENIED, other->SaveToFile(Bstr(held.path())));
  EXPECT_TRUE(held.locked());
  EXPECT_EQ(bytes.size(), std::filesystem::file_size(held.path()));
}

TEST_F(MemoryBlobStream, FileFailuresReportAndChangeNothing) {
  const std::uint8_t data[] = {9, 9};
  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR(S_OK, io::make_blob(data, sizeof data, blob.put()));
  EXPECT_HR(STG_E_FILENOTFOUND, blob->LoadFromFile(Bstr((dir_ / "missing.bin").string())));
  EXPECT_NE("", error_text());
  // The two bytes from before the failed load must still be there, so a load may not give up the
  // old content until the file is open.
  EXPECT_EQ(2u, bytes_of(blob.get()).size());
  EXPECT_TRUE(FAILED(blob->SaveToFile(Bstr((dir_ / "no" / "such" / "folder.bin").string()))));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
  EXPECT_HR(E_INVALIDARG, blob->SaveToFile(nullptr));
}

TEST(MemoryBlobStreamIStream, ReadsWritesSeeksAndClonesShareTheBytes) {
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  auto s = blob.as<IStream>();
  ASSERT_TRUE(s);
  ULONG n = 0;
  ASSERT_HR(S_OK, s->Write("abcdef", 6, &n));
  EXPECT_EQ(6u, n);
  LARGE_INTEGER to{};
  to.QuadPart = 2;
  ULARGE_INTEGER pos{};
  ASSERT_HR(S_OK, s->Seek(to, STREAM_SEEK_SET, &pos));
  EXPECT_EQ(2u, pos.QuadPart);
  char buf[8] = {};
  ASSERT_HR(S_OK, s->Read(buf, 8, &n));
  EXPECT_EQ(4u, n) << "a read past the end gives what is there";
  EXPECT_EQ(std::string("cdef"), std::string(buf, n));
  to.QuadPart = -1;
  // Offset -1 from the start is refused and the position stays at 6, where the read left it (2
  // from the seek plus 4 read). The clone below depends on that.
  EXPECT_HR(STG_E_INVALIDFUNCTION, s->Seek(to, STREAM_SEEK_SET, nullptr));

  ComPtr<IStream> clone;
  ASSERT_HR(S_OK, s->Clone(clone.put()));
  ASSERT_HR(S_OK, clone->Write("XY", 2, &n));  // the clone sits at the end
  STATSTG st{};
  ASSERT_HR(S_OK, s->Stat(&st, STATFLAG_NONAME));
  EXPECT_EQ(8u, st.cbSize.QuadPart);
  auto bytes = bytes_of(blob.get());
  EXPECT_EQ("abcdefXY", std::string(bytes.begin(), bytes.end()));
}

// ---------------------------------------------------------------- object stream

ComPtr<IPropertySet> sample_set() {
  auto set = create<IPropertySet>(CLSID_PropertySet);
  set->SetProperty(Bstr("DATABASE"), *text("library.gpkg").get());
  set->SetProperty(Bstr("VERSION"), *Variant(LONG{3}).get());
  return set;
}

// Uses a new blob each time, so the result is one record starting at offset 0. The checks are
// EXPECTs because ASSERT works only in functions that return void.
std::vector<std::uint8_t> save_through_object_stream(IUnknown* object) {
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  auto os = create<IObjectStream>(CLSID_ObjectStream);
  EXPECT_HR(S_OK, os->putref_Stream(blob.as<IStream>().get()));
  EXPECT_HR(S_OK, os->SaveObject(object));
  return bytes_of(blob.get());
}

TEST(ObjectStream, WritesClassLengthAndTheObjectsOwnBytes) {
  auto set = sample_set();
  auto record = save_through_object_stream(set.get());
  // 16 bytes of CLSID plus 4 of length make a 20-byte prefix. The check must stop the test, since
  // the copies and the iterator at 20 below rely on that size.
  ASSERT_GT(record.size(), 20u);
  GUID clsid;
  std::memcpy(&clsid, record.data(), 16);
  EXPECT_EQ(CLSID_PropertySet, clsid);
  std::uint32_t length = 0;
  // The length counts only the data after itself, so a record of 100 bytes would carry 80. It is
  // copied out with memcpy because the byte buffer promises no alignment for a 32-bit read.
  std::memcpy(&length, record.data() + 16, 4);
  EXPECT_EQ(record.size() - 20, length);

  // The data after the prefix is what the object's own Save writes.
  auto own = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  ASSERT_HR(S_OK, set.as<IPersistStream>()->Save(own.as<IStream>().get(), TRUE));
  EXPECT_EQ(bytes_of(own.get()), std::vector<std::uint8_t>(record.begin() + 20, record.end()));
}

TEST(ObjectStream, SavingIsDeterministicAndLoadingCreatesTheClass) {
  auto set = sample_set();
  auto first = save_through_object_stream(set.get());
  EXPECT_EQ(first, save_through_object_stream(set.get()));

  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR(S_OK, io::make_blob(first.data(), first.size(), blob.put()));
  auto os = create<IObjectStream>(CLSID_ObjectStream);
  ASSERT_HR(S_OK, os->putref_Stream(blob.as<IStream>().get()));
  ComPtr<IUnknown> object;
  IID want = IID_IPersist;
  ASSERT_HR(S_OK, os->LoadObject(&want, nullptr, object.put()));
  CLSID clsid;
  ASSERT_HR(S_OK, object.as<IPersist>()->GetClassID(&clsid));
  EXPECT_EQ(CLSID_PropertySet, clsid);
  auto back = object.as<IPropertySet>();
  VARIANT_BOOL eq = VARIANT_FALSE;
  ASSERT_HR(S_OK, back->IsEqual(set.get(), &eq));
  EXPECT_EQ(VARIANT_TRUE, eq);
  // Stricter than IsEqual: the loaded copy must also write its properties in the same order and
  // form.
  EXPECT_EQ(first, save_through_object_stream(back.get()));
}

TEST(ObjectStream, SeveralObjectsNullsAndNestedObjectsReadBackInOrder) {
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  auto os = create<IObjectStream>(CLSID_ObjectStream);
  os->putref_Stream(blob.as<IStream>().get());
  auto outer = sample_set();
  // The inner set is a temporary whose pointer goes at the end of this statement, so the outer set
  // has to keep its own reference for the save below.
  outer->SetProperty(Bstr("CHILD"), *Variant(static_cast<IUnknown*>(sample_set().get())).get());
  ASSERT_HR(S_OK, os->SaveObject(outer.get()));
  // A null must leave a record of its own; otherwise the second load would return the third object
  // and the third load would find the end.
  ASSERT_HR(S_OK, os->SaveObject(nullptr));
  ASSERT_HR(S_OK, os->SaveObject(sample_set().get()));
  rewind(os.get());  // through the object stream's own IStream

  ComPtr<IUnknown> a, b, c;
  ASSERT_HR(S_OK, os->LoadObject(nullptr, nullptr, a.put()));
  ASSERT_HR(S_OK, os->LoadObject(nullptr, nullptr, b.put()));
  ASSERT_HR(S_OK, os->LoadObject(nullptr, nullptr, c.put()));
  EXPECT_TRUE(a.as<IPropertySet>());
  EXPECT_FALSE(b) << "a saved null loads as null";
  EXPECT_TRUE(c.as<IPropertySet>());
  Variant child;
  // Stored as CHILD and fetched as child, so the lookup has to ignore case. A miss would be caught
  // by the type check that follows.
  a.as<IPropertySet>()->GetProperty(Bstr("child"), child.put());
  ASSERT_EQ(VT_UNKNOWN, child.vt());
  EXPECT_TRUE(ComPtr<IUnknown>(child->punkVal).as<IPropertySet>());
}

TEST(ObjectStream, RefusesObjectsThatDoNotPersist) {
  auto os = create<IObjectStream>(CLSID_ObjectStream);
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  EXPECT_HR(E_UNEXPECTED, os->SaveObject(blob.get())) << "no stream attached yet";
  os->putref_Stream(blob.as<IStream>().get());
  auto uid = create<IUID>(CLSID_UID);
  EXPECT_HR(E_NOINTERFACE, os->SaveObject(uid.get()));
  EXPECT_EQ(0u, bytes_of(blob.get()).size()) << "nothing is written for a refused object";
}

TEST(ObjectStream, CorruptOrUnknownRecordsFailCleanly) {
  auto good = save_through_object_stream(sample_set().get());
  // Truncated anywhere: a failure, never a crash or a half-loaded object.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{19}, std::size_t{20}, good.size() - 1}) {
    // The cuts fall in different parts of the record: 0 leaves nothing, 10 ends inside the CLSID,
    // 19 inside the length, 20 right after the prefix with no data, and the last is one byte short
    // of whole.
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ComPtr<IMemoryBlobStream> blob;
    ASSERT_HR(S_OK, io::make_blob(good.data(), cut, blob.put()));
    ComPtr<IUnknown> object;
    EXPECT_TRUE(FAILED(io::load_object(blob.as<IStream>().get(), IID_IUnknown, object.put_void())));
    EXPECT_FALSE(object);
  }
  // A class nobody serves is refused, and the stream stands after its
  // record, so the next object still loads.
  std::vector<std::uint8_t> two = good;
  const GUID unknown = make_guid("0BADC0DE-0000-4000-8000-000000000001");
  // Only the CLSID is overwritten. The length behind it stays right, which is what lets the loader
  // step over 20 plus length bytes to the second record.
  std::memcpy(two.data(), &unknown, 16);
  two.insert(two.end(), good.begin(), good.end());
  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR(S_OK, io::make_blob(two.data(), two.size(), blob.put()));
  auto os = create<IObjectStream>(CLSID_ObjectStream);
  os->putref_Stream(blob.as<IStream>().get());
  ComPtr<IUnknown> object;
  EXPECT_TRUE(FAILED(os->LoadObject(nullptr, nullptr, object.put())));
  EXPECT_NE("", error_text());
  EXPECT_HR(S_OK, os->LoadObject(nullptr, nullptr, object.put()));
  EXPECT_TRUE(object.as<IPropertySet>());
}

// An object that persists only through a variant stream.
const CLSID CLSID_VariantOnly = make_guid("5D1C0A77-2B6E-4F0A-9C3D-6E1B7A2F4C10");

// Implements IPersistVariant and not IPersistStream, so the object stream has to learn the class
// from get_ID and hand Save a variant stream. Load must read just what Save wrote, in the same
// order: here a single value.
class CVariantOnly final : public com::ComObject<CVariantOnly, IPersistVariant> {
 public:
  // The ID must be the CLSID the class is registered under, or a saved record could not be loaded.
  // It goes in as text because put_Value accepts only braced GUID text. The caller owns the
  // reference that detach gives up.
  HRESULT get_ID(IUID** ppID) override {
    auto uid = create<IUID>(CLSID_UID);
    uid->put_Value(*text(com::guid_to_string(CLSID_VariantOnly).c_str()).get());
    *ppID = uid.detach();
    return S_OK;
  }
  HRESULT Load(IVariantStream* s) override { return s->Read(value.put()); }
  HRESULT Save(IVariantStream* s) override { return s->Write(*value.get()); }
  Variant value;

 private:
  ~CVariantOnly() override = default;
};

TEST(ObjectStream, ObjectsThatPersistThroughVariantStreamsRoundTrip) {
  // The loader creates the object from the CLSID in the record, so the class has to be registered
  // before load_object runs.
  com::register_builtin_class(CLSID_VariantOnly, u"", [](IUnknown*, REFIID riid, void** ppv) {
    return com::create_object<CVariantOnly>(riid, ppv);
  });
  auto object = com::make_object<CVariantOnly>();
  object->value = text("kept");
  auto record = save_through_object_stream(object.get());
  GUID clsid;
  std::memcpy(&clsid, record.data(), 16);
  EXPECT_EQ(CLSID_VariantOnly, clsid);
  ComPtr<IMemoryBlobStream> blob;
  ASSERT_HR(S_OK, io::make_blob(record.data(), record.size(), blob.put()));
  ComPtr<IPersistVariant> back;
  ASSERT_HR(S_OK, io::load_object(blob.as<IStream>().get(), IID_IPersistVariant, back.put_void()));
  // The cast holds because the factory registered above builds a CVariantOnly in this process.
  auto* loaded = static_cast<CVariantOnly*>(back.get());
  EXPECT_EQ(u"kept", com::bstr_view(loaded->value->bstrVal));
}

TEST(VariantStream, ValuesAndObjectsRoundTripInOrder) {
  auto blob = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  auto vs = create<IVariantStream>(CLSID_VariantStreamIO);
  ASSERT_HR(S_OK, vs.as<IVariantStreamIO>()->putref_Stream(blob.as<IStream>().get()));
  ASSERT_HR(S_OK, vs->Write(*text("first").get()));
  ASSERT_HR(S_OK, vs->Write(*Variant(2.5).get()));
  ASSERT_HR(S_OK, vs->Write(*Variant(static_cast<IUnknown*>(sample_set().get())).get()));
  VARIANT decimal;
  VariantInit(&decimal);
  decimal.vt = VT_DECIMAL;
  EXPECT_HR(DISP_E_BADVARTYPE, vs->Write(decimal));
  rewind(blob.get());
  // Four targets for three accepted values, so the last read has to meet the end of the data.
  Variant a, b, c, d;
  ASSERT_HR(S_OK, vs->Read(a.put()));
  ASSERT_HR(S_OK, vs->Read(b.put()));
  ASSERT_HR(S_OK, vs->Read(c.put()));
  EXPECT_EQ(u"first", com::bstr_view(a->bstrVal));
  EXPECT_EQ(2.5, b->dblVal);
  ASSERT_EQ(VT_UNKNOWN, c.vt());
  EXPECT_TRUE(ComPtr<IUnknown>(c->punkVal).as<IPropertySet>());
  EXPECT_HR(ERROR_INVALID_DATA_HR, vs->Read(d.put())) << "the refused value left nothing behind";

  // The object stream is a variant stream over its own stream too.
  auto os = create<IObjectStream>(CLSID_ObjectStream);
  auto blob2 = create<IMemoryBlobStream>(CLSID_MemoryBlobStream);
  os->putref_Stream(blob2.as<IStream>().get());
  auto ovs = os.as<IVariantStream>();
  ASSERT_TRUE(ovs);
  ASSERT_HR(S_OK, ovs->Write(*Variant(LONG{77}).get()));
  rewind(blob2.get());
  Variant e;
  ASSERT_HR(S_OK, ovs->Read(e.put()));
  EXPECT_EQ(77, e->lVal);
}

}  // namespace
}  // namespace orvane::system
