// The file and version tables of the file store's tests.
#pragma once

#include <sys/stat.h>

#include "filestore_fixture.h"

namespace drav::filestore::testing {

// The library's file table as a new library has it.
inline void create_file_table(IWorkspace* workspace) {
  auto field = nullable_field;
  create_table(workspace, u"CKB_FILE",
               {field(u"GFID", halvexFieldTypeString, 38), field(u"CREATOR", halvexFieldTypeString, 255),
                field(u"CREATION_DATE", halvexFieldTypeDate, 0), field(u"EDITOR", halvexFieldTypeString, 255),
                field(u"LAST_MOD", halvexFieldTypeDate, 0), field(u"NAME", halvexFieldTypeString, 255),
                field(u"ALIAS", halvexFieldTypeString, 255), field(u"DESCRIPTION", halvexFieldTypeString, 255),
                field(u"FILETYPE", halvexFieldTypeString, 255), field(u"STATUS", halvexFieldTypeInteger, 0),
                field(u"CHECKOUTLOCATION", halvexFieldTypeString, 1024),
                field(u"FILELOCATION", halvexFieldTypeString, 1024), field(u"WORKSTATION", halvexFieldTypeString, 255),
                field(u"REFCOUNT", halvexFieldTypeInteger, 0)});
}

inline void create_file_version_table(IWorkspace* workspace) {
  auto field = nullable_field;
  create_table(workspace, u"CKB_FILEVERSION",
               {field(u"GFID", halvexFieldTypeString, 38), field(u"CREATOR", halvexFieldTypeString, 255),
                field(u"CREATION_DATE", halvexFieldTypeDate, 0), field(u"EDITOR", halvexFieldTypeString, 255),
                field(u"LAST_MOD", halvexFieldTypeDate, 0), field(u"MAJOR", halvexFieldTypeInteger, 0),
                field(u"MINOR", halvexFieldTypeInteger, 0), field(u"EDITION", halvexFieldTypeInteger, 0),
                field(u"REVISION", halvexFieldTypeInteger, 0), field(u"VERSIONDATE", halvexFieldTypeString, 64),
                field(u"VERSIONCOMMENT", halvexFieldTypeString, 255), field(u"FILEID", halvexFieldTypeString, 38),
                field(u"REFCOUNT", halvexFieldTypeInteger, 0), field(u"FILESIZE", halvexFieldTypeInteger, 0)});
}

// A library with the contents and version tables, on both backends, and
// the folders a test checks files in from (in_) and out to (out_).
class VersionTablesTest : public OnBothBackends<LibraryFixture> {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    create_file_data_table(workspace());
    create_file_version_table(workspace());
    in_ = folder_->dir() + "/in";
    out_ = folder_->dir() + "/out";
    ::mkdir(in_.c_str(), 0700);
    ::mkdir(out_.c_str(), 0700);
  }
  std::string in_, out_;
};

}  // namespace drav::filestore::testing
