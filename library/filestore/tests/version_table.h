// The version table of the file store's tests.
#pragma once

#include "filestore_fixture.h"

namespace drav::filestore::testing {

inline void create_file_version_table(IWorkspace* workspace) {
  auto field = [](const char16_t* name, halvexFieldType type, LONG length) {
    ComPtr<IFieldEdit> f;
    gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
    f->put_Name(Bstr(name));
    f->put_Type(type);
    if (length) f->put_Length(length);
    f->put_IsNullable(VARIANT_TRUE);
    return f;
  };
  ComPtr<IFieldsEdit> fields;
  gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
  for (auto& f : {field(u"GFID", halvexFieldTypeString, 38), field(u"CREATOR", halvexFieldTypeString, 255),
                  field(u"CREATION_DATE", halvexFieldTypeDate, 0), field(u"EDITOR", halvexFieldTypeString, 255),
                  field(u"LAST_MOD", halvexFieldTypeDate, 0), field(u"MAJOR", halvexFieldTypeInteger, 0),
                  field(u"MINOR", halvexFieldTypeInteger, 0), field(u"EDITION", halvexFieldTypeInteger, 0),
                  field(u"REVISION", halvexFieldTypeInteger, 0), field(u"VERSIONDATE", halvexFieldTypeString, 64),
                  field(u"VERSIONCOMMENT", halvexFieldTypeString, 255), field(u"FILEID", halvexFieldTypeString, 38),
                  field(u"REFCOUNT", halvexFieldTypeInteger, 0), field(u"FILESIZE", halvexFieldTypeInteger, 0)})
    fields->AddField(static_cast<IField*>(f.get()));
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  ComPtr<ITable> t;
  ASSERT_HR_OK(fw->CreateTable(Bstr(u"CKB_FILEVERSION"), static_cast<IFields*>(fields.get()), nullptr, nullptr,
                               Bstr(u""), t.put()));
}

}  // namespace drav::filestore::testing
