// A client of the installed SDK: the platform's map document class, created
// by its CLSID through the hive (the platform libraries registered as the
// client guide says), makes an empty document that opens as a compound file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <orvane/carto/map_document.h>
#include <orvane/com/com.h>
#include <orvane/storage/storage.h>

#include "sdk_registration.h"

using namespace orvane::com;

TEST(MapDocumentClient, NewDocumentByClassIdOpensAsACompoundFile) {
  std::string dir = (std::filesystem::temp_directory_path() / "mapdoc-client-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(dir.data()));
  const std::string file = dir + "/Template.mxd";
  ::setenv("ORVANE_REGISTRY", (dir + "/registry.hive").c_str(), 1);
  ASSERT_EQ(register_platform_libraries(), "");

  CLSID clsid;
  ASSERT_EQ(S_OK, CLSIDFromString(u"{2FE5E68E-3DA5-4BDA-BAF1-103C55115A1C}", &clsid));
  ComPtr<IMapDocument> doc;
  ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMapDocument, doc.put_void()));
  ASSERT_EQ(S_OK, doc->New(Bstr(file)));
  ASSERT_EQ(S_OK, doc->Close());

  ComPtr<IStorage> root;
  const std::u16string name(file.begin(), file.end());
  EXPECT_EQ(S_OK, StgOpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put()));
  root = nullptr;
  ::unsetenv("ORVANE_REGISTRY");
  std::filesystem::remove_all(dir);
}
