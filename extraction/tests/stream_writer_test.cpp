// The stream writer of the PN environment's utilities: one string into a new
// stream of an existing compound file, in the stream format of storable
// objects; an existing stream is kept; every failure is reported and
// leaves the file as it was; the bytes as olefile reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <Ondrel/extraction.h>
#include <orvane/storage/test_support.h>

#include "drav/extraction/PNEnvironment.h"

namespace drav::extraction {
namespace {

namespace st = orvane::storage::test;
using orvane::com::Bstr;
using orvane::com::ComPtr;

class StreamWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HR_OK(CreatePNEnvironment(nullptr, IPNUtils::iid, utils_.put_void()));
    path_ = folder_.dir() + "/map.mxd";
    ComPtr<IStorage> root;
    ASSERT_HR_OK(st::create_storage(path_, st::kExclusiveRW, root));
    ASSERT_HR_OK(st::write_stream(root.get(), u"PNCLASS", st::bytes_of("kept")));
    ASSERT_HR_OK(root->Commit(STGC_DEFAULT));
  }
  HRESULT write(const std::string& path, const char16_t* stream, BSTR data) {
    return utils_->WriteStream(Bstr(st::u16(path)), Bstr(stream), data);
  }
  st::Bytes stream_of(const char16_t* name) {
    ComPtr<IStorage> root;
    EXPECT_HR_OK(st::open_storage(path_, STGM_READ | STGM_SHARE_EXCLUSIVE, root));
    st::Bytes out;
    if (root) st::read_stream(root.get(), name, out);
    return out;
  }

  drav::testing::PrivateFolder folder_{"stream_writer"};
  ComPtr<IPNUtils> utils_;
  std::string path_;
};

struct Case {
  const char* what;
  const char16_t* stream;
  Bstr data;
  st::Bytes expected;
};
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"three letters", u"PNSERIES", Bstr(u"abc"), st::kAbcRecord},
      {"an empty text", u"PNPRODUCT", Bstr(u""), {0x01, 0x00, 0x00, 0x00, 0x00}},
      {"no text", u"PNOTHER", Bstr(), {0x00}},
  };
  return all;
}

TEST_F(StreamWriterTest, WritesOneStringIntoANewStream) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_HR(S_OK, write(path_, c.stream, c.data.get()));
    EXPECT_EQ(st::hex(stream_of(c.stream)), st::hex(c.expected));
  }
  EXPECT_EQ(stream_of(u"PNCLASS"), st::bytes_of("kept")) << "the other streams stay";
}

// The same bytes as an independent reader of compound files (olefile) sees
// them, beside the stream that was there.
TEST_F(StreamWriterTest, AnIndependentReaderSeesTheBytes) {
  SKIP_WITHOUT_OLEFILE();
  for (const Case& c : cases()) ASSERT_HR(S_OK, write(path_, c.stream, c.data.get()));
  const st::OleView view = st::ole_read(path_, folder_.dir());
  ASSERT_TRUE(view.ok) << view.error;
  std::map<std::string, std::string> expected = {{"PNCLASS", st::hex(st::bytes_of("kept"))}};
  for (const Case& c : cases()) expected[orvane::com::to_utf8(c.stream)] = st::hex(c.expected);
  EXPECT_EQ(view.streams, expected);
}

TEST_F(StreamWriterTest, AStreamThereAlreadyIsKept) {
  EXPECT_HR(S_OK, write(path_, u"PNCLASS", Bstr(u"other")));
  EXPECT_EQ(stream_of(u"PNCLASS"), st::bytes_of("kept"));
}

TEST_F(StreamWriterTest, FailuresAreReportedAndChangeNothing) {
  const std::string missing = folder_.dir() + "/missing.mxd";
  EXPECT_HR(STG_E_FILENOTFOUND, write(missing, u"PNSERIES", Bstr(u"abc")));
  EXPECT_FALSE(std::filesystem::exists(missing)) << "no file is made";
  const std::string plain = folder_.dir() + "/plain.txt";
  st::put_file(plain, st::bytes_of("not a compound file"));
  EXPECT_TRUE(FAILED(write(plain, u"PNSERIES", Bstr(u"abc"))));
  EXPECT_EQ(st::file_bytes(plain), st::bytes_of("not a compound file"));

  // A name the file cannot hold is an error, not a success that wrote nothing.
  EXPECT_HR(STG_E_INVALIDNAME, write(path_, u"PN/SERIES", Bstr(u"abc")));
  // A text the stream format refuses leaves no half-written stream behind.
  std::u16string huge(1000001, u'x');
  EXPECT_HR(E_INVALIDARG, write(path_, u"PNSERIES", Bstr(huge)));
  ComPtr<IStorage> root;
  ASSERT_HR_OK(st::open_storage(path_, STGM_READ | STGM_SHARE_EXCLUSIVE, root));
  ComPtr<IStream> stream;
  EXPECT_HR(STG_E_FILENOTFOUND,
            root->OpenStream(u"PNSERIES", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put()));
  root = nullptr;

  // Open elsewhere: the exclusive open is refused.
  ComPtr<IStorage> holder;
  ASSERT_HR_OK(st::open_storage(path_, st::kExclusiveRW, holder));
  EXPECT_HR(STG_E_SHAREVIOLATION, write(path_, u"PNSERIES", Bstr(u"abc")));
}

}  // namespace
}  // namespace drav::extraction
