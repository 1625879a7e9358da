// The map document class: reached by its CLSID, an empty document that the
// independent reader of compound files can read, catalog streams kept across
// open, save and save-as, and bad files refused with nothing changed.
#include <filesystem>

#include "orvane/carto/carto.h"
#include "orvane/com/com.h"
#include "orvane/geometry/factory.h"
#include "orvane/storage/test_support.h"

namespace orvane::carto {
namespace {

using com::Bstr;
using com::ComPtr;
using storage::test::Bytes;
using storage::test::kAbcRecord;
using storage::test::kExclusiveRW;

// Drives one map document object through New, Open, Save, SaveAs and Close, and then looks at the
// resulting files from outside, either through storage calls that demand exclusive access or
// through an independent reader. The document holds its file open, so a test closes it before
// writing streams into that file. A fresh fixture is built for each test, so doc_ starts with no
// document and the paths of one test do not meet those of another.
class MapDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_MapDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IMapDocument,
                                     doc_.put_void()));
  }
  std::string path(const std::string& name) const { return folder_.dir() + "/" + name; }

  // What the extraction environment's stream writer does: the stream is
  // written only when the file has none of that name.
  HRESULT write_catalog_stream(const std::string& file, const std::u16string& name, const Bytes& data) {
    // root is released when the helper returns, which ends the exclusive hold; the document could
    // not open the file while it lasted.
    ComPtr<IStorage> root;
    HRESULT hr = storage::test::open_storage(file, kExclusiveRW, root);
    if (FAILED(hr)) return hr;
    hr = storage::test::write_stream(root.get(), name, data);
    if (FAILED(hr)) return hr;
    return root->Commit(STGC_DEFAULT);
  }

  // Declared before doc_, so it is destroyed after it: the document lets go of its file before the
  // folder object goes away.
  drav::testing::PrivateFolder folder_{"mapdoc-test"};
  ComPtr<IMapDocument> doc_;
};

TEST_F(MapDocumentTest, ProgIdNamesTheClass) {
  CLSID clsid{};
  ASSERT_HR(S_OK, CLSIDFromProgID(u"orvaneCarto.MapDocument", &clsid));
  EXPECT_EQ(CLSID_MapDocument, clsid);
}

TEST_F(MapDocumentTest, NewEmptyDocumentTakesACatalogStreamTheIndependentReaderReads) {
  SKIP_WITHOUT_OLEFILE();
  const std::string file = path("Roads.mxd");
  // The catalog names its documents with Windows separators.
  ASSERT_HR(S_OK, doc_->New(Bstr(folder_.dir() + "\\Roads.mxd")));
  // A count of -1 cannot be a real answer, so a getter that returned S_OK without writing its
  // result would be caught.
  LONG maps = -1, layouts = -1;
  ASSERT_HR(S_OK, doc_->get_MapCount(&maps));
  ASSERT_HR(S_OK, doc_->get_PageLayoutCount(&layouts));
  EXPECT_EQ(1, maps);
  EXPECT_EQ(1, layouts);
  // Held open: an exclusive opener is refused until the document closes.
  EXPECT_HR(STG_E_SHAREVIOLATION, write_catalog_stream(file, u"PNCLASS", kAbcRecord));
  // The same write that was refused above must now succeed, which shows that Close really gives up
  // the file and does not just forget the document.
  ASSERT_HR(S_OK, doc_->Close());
  ASSERT_HR(S_OK, write_catalog_stream(file, u"PNCLASS", kAbcRecord));

  storage::test::OleView view = storage::test::ole_read(file, folder_.dir());
  ASSERT_TRUE(view.ok) << view.error;
  // Compared with literal digits, not with the hex helper, so a mistake in that helper could not
  // hide a wrong byte.
  EXPECT_EQ("0103000000610062006300", view.streams["PNCLASS"]);
  // New has to set the class id on the root storage, and adding a stream from outside must leave
  // it in place.
  EXPECT_EQ("2FE5E68E-3DA5-4BDA-BAF1-103C55115A1C", view.root_clsid);
  EXPECT_EQ(2u, view.streams.size());  // the catalog's and the document's own
}

TEST_F(MapDocumentTest, StreamsItDidNotWriteSurviveOpenSaveAndSaveAs) {
  SKIP_WITHOUT_OLEFILE();
  const std::string file = path("Series1.mxd"), copy = path("Product1.mxd");
  // A map document into which other programs wrote streams of their own.
  const Bytes big(10000, 0xA5), nested = storage::test::bytes_of("nested");
  ASSERT_HR(S_OK, doc_->New(Bstr(file)));
  ASSERT_HR(S_OK, doc_->Close());
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, storage::test::open_storage(file, kExclusiveRW, root));
    ASSERT_HR(S_OK, storage::test::write_stream(root.get(), u"PNCLASS", kAbcRecord));
    // With 10000 bytes this stream is above the 4096-byte limit of the compound file format and
    // lies in ordinary sectors, while the short PNCLASS record lies in the mini stream. Both kinds
    // of storage have to survive.
    ASSERT_HR(S_OK, storage::test::write_stream(root.get(), u"PNSERIES", big));
    // A stream inside a sub-storage catches a copy that walks the top level only. root and sub
    // both end with this block, so the exclusive hold is gone before Open.
    ComPtr<IStorage> sub;
    ASSERT_HR(S_OK, root->CreateStorage(u"Layouts", kExclusiveRW, 0, 0, sub.put()));
    ASSERT_HR(S_OK, storage::test::write_stream(sub.get(), u"Page", nested));
  }
  ASSERT_HR(S_OK, doc_->Open(Bstr(file)));
  LONG maps = 0;
  ASSERT_HR(S_OK, doc_->get_MapCount(&maps));
  EXPECT_EQ(1, maps);
  // Save rewrites the file in place and SaveAs makes another, so the two calls are separate
  // chances to lose the streams of other programs.
  ASSERT_HR(S_OK, doc_->Save());
  ASSERT_HR(S_OK, doc_->SaveAs(Bstr(copy)));
  Bstr name;
  // After SaveAs the document belongs to the copy, so later saves go there and no longer to the
  // first file.
  ASSERT_HR(S_OK, doc_->get_DocumentFilename(name.put()));
  EXPECT_EQ(copy, name.utf8());
  ASSERT_HR(S_OK, doc_->Close());
  // Asking a closed document for its name is not an error: it answers S_OK with a null string.
  ASSERT_HR(S_OK, doc_->get_DocumentFilename(name.put()));
  EXPECT_TRUE(name.is_null());
  ASSERT_HR(S_OK, write_catalog_stream(copy, u"PNPRODUCT", kAbcRecord));

  for (const std::string& f : {file, copy}) {
    SCOPED_TRACE(f);
    storage::test::OleView view = storage::test::ole_read(f, folder_.dir());
    ASSERT_TRUE(view.ok) << view.error;
    EXPECT_EQ(storage::test::hex(kAbcRecord), view.streams["PNCLASS"]);
    EXPECT_EQ(storage::test::hex(big), view.streams["PNSERIES"]);
    EXPECT_EQ(storage::test::hex(nested), view.streams["Layouts/Page"]);
    // count is used because operator[] would insert a missing name. Only the presence of the
    // stream is checked here; what it holds is tested by opening the copy again below.
    EXPECT_EQ(1u, view.streams.count("MapDocumentContents"));
  }
  // The saved document opens again with its contents.
  ASSERT_HR(S_OK, doc_->Open(Bstr(copy)));
  ASSERT_HR(S_OK, doc_->get_MapCount(&maps));
  EXPECT_EQ(1, maps);
}

TEST_F(MapDocumentTest, BadFilesAreRefusedAndTheOpenDocumentStays) {
  const std::string good = path("good.mxd");
  ASSERT_HR(S_OK, doc_->New(Bstr(good)));
  ASSERT_HR(S_OK, doc_->Close());
  // Read after Close, when the file is complete. The truncated case is cut from these bytes, so
  // they must number at least 600.
  const Bytes whole = storage::test::file_bytes(good);

  // A compound file whose contents stream is not ours to read.
  const std::string odd = path("odd.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, storage::test::create_storage(odd, kExclusiveRW, root));
    ASSERT_HR(S_OK, storage::test::write_stream(root.get(), u"MapDocumentContents", storage::test::bytes_of("junk")));
  }
  // A compound file of another program's making, with no contents of ours:
  // not taken for an empty document.
  const std::string foreign = path("foreign.mxd");
  {
    ComPtr<IStorage> root;
    ASSERT_HR(S_OK, storage::test::create_storage(foreign, kExclusiveRW, root));
    ASSERT_HR(S_OK, storage::test::write_stream(root.get(), u"PNCLASS", kAbcRecord));
  }
  // content has three meanings: null uses whatever is on disk (nothing for missing.mxd), text is
  // written as it stands, and the empty string asks for a cut copy of the good file.
  // STG_E_FILEALREADYEXISTS is the code that storage calls use for a file that exists but is no
  // compound file.
  const struct {
    const char* name;
    const char* content;  // null: keep what the file holds
    HRESULT expected;
  } cases[] = {
      {"missing.mxd", nullptr, STG_E_FILENOTFOUND},
      {"foreign.mxd", nullptr, STG_E_FILEALREADYEXISTS},
      {"text.mxd", "plain text\n", STG_E_FILEALREADYEXISTS},
      {"truncated.mxd", "", STG_E_DOCFILECORRUPT},
      {"odd.mxd", nullptr, STG_E_DOCFILECORRUPT},
  };
  // Opened once, before the loop, so each refusal meets the same open document.
  ASSERT_HR(S_OK, doc_->Open(Bstr(good)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path(c.name);
    if (c.content && *c.content) storage::test::put_file(file, storage::test::bytes_of(c.content));
    // 600 bytes keep the 512-byte header and 88 bytes after it. The file still looks like a
    // compound file, but the sectors its header refers to are cut off, hence corrupt and not
    // merely foreign.
    if (c.content && !*c.content) storage::test::put_file(file, Bytes(whole.begin(), whole.begin() + 600));
    // For missing.mxd this is false and must stay false: a failed Open may not create the file.
    const bool existed = std::filesystem::exists(file);
    const Bytes before = existed ? storage::test::file_bytes(file) : Bytes{};
    EXPECT_HR(c.expected, doc_->Open(Bstr(file)));
    EXPECT_EQ(existed, std::filesystem::exists(file));
    if (existed) {
      EXPECT_EQ(before, storage::test::file_bytes(file));
    }
    // The document open before is still open and saves.
    Bstr name;
    ASSERT_HR(S_OK, doc_->get_DocumentFilename(name.put()));
    EXPECT_EQ(good, name.utf8());
    // Saving needs the good file to be still held, so this proves more than the remembered name
    // does.
    EXPECT_HR(S_OK, doc_->Save());
  }
}

TEST_F(MapDocumentTest, MapsLayersAndThePageLayoutAreKept) {
  const std::string file = path("maps.mxd");
  ASSERT_HR(S_OK, doc_->New(Bstr(file).get()));
  ComPtr<IMap> map;
  ASSERT_HR(S_OK, doc_->get_Map(0, map.put()));
  map->put_Name(Bstr(u"Sheet").get());
  ComPtr<ISpatialReference> utm;
  ASSERT_HR(S_OK, geometry::create_spatial_reference(32633, utm.put()));
  map->putref_SpatialReference(utm.get());
  ComPtr<IEnvelope> extent;
  geometry::create_envelope(400000, 6000000, 500000, 6050000, extent.put());
  ASSERT_HR(S_OK, map.as<IActiveView>()->put_Extent(extent.get()));
  for (const char16_t* name : {u"Roads", u"Rivers"}) {  // Rivers ends on top
    ComPtr<ILayer> layer;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FeatureLayer, nullptr, CLSCTX_INPROC_SERVER, IID_ILayer, layer.put_void()));
    layer->put_Name(Bstr(name).get());
    // The second letter tells the layers apart: Roads has an o and is hidden, Rivers has an i and
    // stays visible.
    layer->put_Visible(name[1] == u'o' ? VARIANT_FALSE : VARIANT_TRUE);
    map->AddLayer(layer.get());
  }
  ASSERT_HR(S_OK, doc_->Save());
  ASSERT_HR(S_OK, doc_->Close());

  // A second object reads the file, so nothing the first one kept in memory can make the checks
  // pass.
  ComPtr<IMapDocument> again;
  ASSERT_HR(S_OK,
            CoCreateInstance(CLSID_MapDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IMapDocument, again.put_void()));
  ASSERT_HR(S_OK, again->Open(Bstr(file).get()));
  ComPtr<IMap> read;
  ASSERT_HR(S_OK, again->get_Map(0, read.put()));
  Bstr name;
  read->get_Name(name.put());
  EXPECT_EQ(u"Sheet", name.str());
  ComPtr<IEnvelope> e;
  read.as<IActiveView>()->get_Extent(e.put());
  double x0, y0, x1, y1;
  e->QueryCoords(&x0, &y0, &x1, &y1);
  // One value from each corner is enough to notice swapped axes or corners: the smallest x is
  // 400000 and the largest y is 6050000.
  EXPECT_EQ(400000, x0);
  EXPECT_EQ(6050000, y1);
  ComPtr<ISpatialReference> sr;
  read->get_SpatialReference(sr.put());
  ASSERT_TRUE(sr);
  LONG code = 0;
  sr->get_FactoryCode(&code);
  EXPECT_EQ(32633, code);
  LONG layers = 0;
  read->get_LayerCount(&layers);
  ASSERT_EQ(2, layers);
  ComPtr<ILayer> top;
  // Index 0 is the top of the drawing order, so the layer added last comes first.
  read->get_Layer(0, top.put());
  Bstr top_name;
  top->get_Name(top_name.put());
  EXPECT_EQ(u"Rivers", top_name.str());
  VARIANT_BOOL visible = VARIANT_FALSE;
  top->get_Visible(&visible);
  EXPECT_EQ(VARIANT_TRUE, visible);
  ComPtr<IPageLayout> layout;
  ASSERT_HR(S_OK, again->get_PageLayout(layout.put()));
  ComPtr<IMap> focus;
  layout.as<IActiveView>()->get_FocusMap(focus.put());
  // The layout must show the very map object that get_Map returns, not a second copy read from the
  // file.
  EXPECT_EQ(read, focus);
  EXPECT_HR(E_INVALIDARG, again->get_Map(1, read.put()));
}

TEST_F(MapDocumentTest, CallsWithoutADocumentOrAPath) {
  EXPECT_HR(E_UNEXPECTED, doc_->Save());
  EXPECT_HR(E_INVALIDARG, doc_->New(nullptr));
  EXPECT_HR(E_INVALIDARG, doc_->Open(Bstr(u"")));
  // No document is open here either, so E_INVALIDARG shows that the path is checked first. With a
  // usable path, the next call gets E_UNEXPECTED.
  EXPECT_HR(E_INVALIDARG, doc_->SaveAs(nullptr));
  EXPECT_HR(E_UNEXPECTED, doc_->SaveAs(Bstr(path("x.mxd"))));
  EXPECT_FALSE(std::filesystem::exists(path("x.mxd")));
  EXPECT_HR(S_OK, doc_->Close());
  LONG n = -1;
  EXPECT_HR(S_OK, doc_->get_MapCount(&n));
  // Without a document the count is a plain 0 with S_OK, not a failure.
  EXPECT_EQ(0, n);
  EXPECT_HR(E_POINTER, doc_->get_PageLayoutCount(nullptr));
  // New does not create missing folders on the way to the file.
  EXPECT_HR(STG_E_PATHNOTFOUND, doc_->New(Bstr(path("no/such/folder.mxd"))));
}

}  // namespace
}  // namespace orvane::carto
