// What the import and export tests share: a fresh personal geodatabase in a
// folder of the test's own, the importer, and the test documents, which lie
// as files beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "orvane/com/object.h"
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/factory.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/xml_import.h"

namespace xmltest {

namespace fs = std::filesystem;
using orvane::com::Bstr;
using orvane::com::ComPtr;

// The text of a document of the tests' folder (empty where it is missing,
// which fails every test that reads it).
inline std::string test_document(const char* name) {
  std::ifstream in(fs::path(DRAV_XML_TEST_DOCUMENTS) / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class WorkspaceTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gdbxml-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ComPtr<IWorkspaceFactory> factory;
    ASSERT_EQ(orvane::geodatabase::create_workspace_factory(orvane::geodatabase::LocalKind::personal, factory.put()),
              S_OK);
    ComPtr<IWorkspaceName> name;
    ASSERT_EQ(factory->Create(Bstr(dir_.string()), Bstr("test.mdb"), nullptr, 0, name.put()), S_OK);
    ASSERT_EQ(factory->OpenFromFile(Bstr((dir_ / "test.mdb").string()), 0, ws_.put()), S_OK);
    ASSERT_EQ(orvane::geodatabase::create_xml_importer(nullptr, IID_IGdbXmlImport, importer_.put_void()), S_OK);
  }
  void TearDown() override {
    ws_ = nullptr;
    fs::remove_all(dir_);
  }

  fs::path dir_;
  ComPtr<IWorkspace> ws_;
  ComPtr<IGdbXmlImport> importer_;
};

}  // namespace xmltest
