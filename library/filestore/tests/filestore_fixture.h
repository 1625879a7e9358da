// Test support of the file store: stand-ins for the library file and for
// a version (until the real ones are at hand), the store's tables, pattern
// files and a fixture with input and output folders.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/factory.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>
#include <orvane/geodatabase/interfaces/classes.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/geodatabase/interfaces/rows.h>

#include <Ondrel/library.h>

#include "drav/cdb/CDBNamedObjectImpl.h"
#include "drav/cdb/CDBVersionImpl.h"
#include "drav/cdb/testing/manager_fixture.h"
#include "drav/cdb/testing/stub_files.h"
#include "drav/filestore/CKBFileDataManager.h"

namespace drav::filestore::testing {

using namespace drav::cdb::testing;
using orvane::com::make_object;
namespace gdb = orvane::geodatabase;

inline constexpr CLSID CLSID_FakeFile = make_guid("5D0B6A51-1C2E-4F3A-9B7D-0E1F2A3B4C01");
inline constexpr CLSID CLSID_FakeVersion = make_guid("5D0B6A51-1C2E-4F3A-9B7D-0E1F2A3B4C02");

// A library file that only knows its display name.
class FakeFile final : public cdb::testing::StubFile<FakeFile, CLSID_FakeFile> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.FakeFile";
  std::u16string display = u"plan.bin";
  std::u16string location, checkout;
  ComPtr<ICKBFileVersion> current;  // holds the version, which holds this file: tests let go of it
  // Not counted and null at first, so it must be set before CreateVersion, which calls through it
  // unchecked.
  ICKBFileVersionManager* versions = nullptr;  // CreateVersion goes to it (the test keeps it alive)
  HRESULT get_DisplayName(BSTR* out) override { return Bstr(display).copy_to(out); }
  // Leaves display alone: a test that wants both names to agree sets both, since get_DisplayName
  // reads only display.
  HRESULT put_Name(BSTR name) override { return assign(name_, name); }
  HRESULT get_CheckoutLocation(BSTR* out) override { return Bstr(checkout).copy_to(out); }
  HRESULT get_FileLocation(BSTR* out) override { return Bstr(location).copy_to(out); }
  HRESULT get_CurrentVersion(ICKBFileVersion** out) override { return current.copy_to(out); }
  HRESULT CreateVersion(tagCDBVersionData v, BSTR folder, BSTR comment, ITrackCancel* t,
                        ICKBFileVersion** out) override {
    if (HRESULT hr = versions->CreateFileVersion(v, Bstr(u"today"), comment, this, folder, t, out); FAILED(hr))
      return hr;
    // Reached only on success, so a failed creation leaves the earlier version current.
    current = *out;
    return S_OK;
  }

 private:
  ~FakeFile() override = default;
};

// A file version with an ID, a size and its file.
class FakeVersion final : public cdb::CCDBVersionImpl<FakeVersion, ICKBFileVersion, CLSID_FakeVersion> {
 public:
  static constexpr std::u16string_view kProgID = u"OndrelCOM.FakeVersion";
  // Made together with the version, so get_File has a file to hand out without any set-up.
  ComPtr<FakeFile> file = make_object<FakeFile>();
  LONG size = 0;
  HRESULT get_File(ICKBFile** out) override {
    *out = file.get();
    // The caller releases what it gets through an out parameter, so the raw pointer needs a
    // reference of its own.
    file->AddRef();
    return S_OK;
  }
  HRESULT get_FileSize(LONG* out) override {
    *out = size;
    return S_OK;
  }
  HRESULT get_Published(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT CompareTo(ICKBFileVersion*, cdbVOCompare*) override { return E_NOTIMPL; }
  HRESULT GetLocalCopy(BSTR, ITrackCancel*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetFileName(BSTR*) override { return E_NOTIMPL; }
  HRESULT Restore(ITrackCancel*) override { return E_NOTIMPL; }

 private:
  ~FakeVersion() override = default;
};

inline ComPtr<FakeVersion> new_version(LONG size = 0) {
  ComPtr<FakeVersion> v = make_object<FakeVersion>();
  ComPtr<IUID> id;
  // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which a function
  // returning a pointer can't do.
  EXPECT_HR_OK(cdb::new_uid(id));
  EXPECT_HR_OK(id->Generate());
  v->put_ID(id.get());
  v->size = size;
  return v;
}

inline ComPtr<IFieldEdit> nullable_field(const char16_t* name, halvexFieldType type, LONG length) {
  ComPtr<IFieldEdit> f;
  gdb::create_geodatabase_object(CLSID_Field, IFieldEdit::iid, f.put_void());
  f->put_Name(Bstr(name));
  f->put_Type(type);
  // Length 0 means "don't set one", as the integer and blob columns below pass it.
  if (length) f->put_Length(length);
  f->put_IsNullable(VARIANT_TRUE);
  return f;
}

// Columns are added in list order. A failed assertion in here ends only this helper, so the
// calling test runs on unless it checks for fatal failures itself.
inline void create_table(IWorkspace* workspace, const char16_t* name, std::initializer_list<ComPtr<IFieldEdit>> list) {
  ComPtr<IFieldsEdit> fields;
  gdb::create_geodatabase_object(CLSID_Fields, IFieldsEdit::iid, fields.put_void());
  for (auto& f : list) fields->AddField(static_cast<IField*>(f.get()));
  ComPtr<IFeatureWorkspace> fw{ComPtr<IWorkspace>(workspace)};
  ComPtr<ITable> t;
  ASSERT_HR_OK(fw->CreateTable(Bstr(name), static_cast<IFields*>(fields.get()), nullptr, nullptr, Bstr(u""), t.put()));
}

inline void create_file_data_table(IWorkspace* workspace) {
  auto field = nullable_field;
  create_table(workspace, u"CKB_FILEDATA",
               {field(u"GFID", halvexFieldTypeString, 38), field(u"SEQNUM", halvexFieldTypeInteger, 0),
                field(u"FILEVERSIONID", halvexFieldTypeString, 38), field(u"FILEDATA", halvexFieldTypeBlob, 0)});
}

// A cancel tracker whose progressor records what it is told.
inline void recording_tracker(ComPtr<ITrackCancel>& tracker, ComPtr<IStepProgressor>& steps) {
  ASSERT_HR_OK(CoCreateInstance(CLSID_TrackCancel, nullptr, CLSCTX_INPROC_SERVER, ITrackCancel::iid,
                                tracker.put_void()));
  ASSERT_HR_OK(CoCreateInstance(CLSID_RecordingStepProgressor, nullptr, CLSCTX_INPROC_SERVER, IStepProgressor::iid,
                                steps.put_void()));
  tracker->putref_Progressor(steps.get());
}

// What a recording step progressor saw, in order.
inline std::vector<std::string> recorded_events(IUnknown* progressor) {
  std::vector<std::string> events;
  ComPtr<IRecordingProgressor> seen;
  // A null progressor, or one that doesn't record, also gives an empty list, so emptiness alone
  // doesn't prove that no step was reported.
  if (!progressor || FAILED(progressor->QueryInterface(IRecordingProgressor::iid, seen.put_void()))) return events;
  LONG n = 0;
  seen->get_EventCount(&n);
  for (LONG i = 0; i < n; ++i) {
    Bstr e;
    seen->GetEvent(i, e.put());
    events.push_back(e.utf8());
  }
  return events;
}

// The lines of a clean-up report.
inline std::vector<std::string> report_lines(IBSTRArray* report) {
  std::vector<std::string> lines;
  LONG n = 0;
  // A null report gives no lines, which still differs from a report whose single line says that 0
  // versions were deleted.
  if (report) report->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    Bstr s;
    report->GetString(i, s.put());
    lines.push_back(s.utf8());
  }
  return lines;
}

// A file of `size` bytes whose every byte tells its position (so chunks
// out of order or missing show).
inline std::string pattern_file(const std::string& dir, const std::string& name, long long size) {
  const std::string path = dir + "/" + name;
  // Opening creates or truncates the file, so size 0 leaves an empty file although the loop never
  // runs.
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 16);
  for (long long at = 0; at < size;) {
    // The last block may be short: 70000 bytes go out as 65536 and then 4464.
    const long long n = std::min<long long>(size - at, static_cast<long long>(block.size()));
    // Counts from the start of the file, not of the block, so the pattern runs on across writes.
    // Position 300 gives 39300 >> 7 = 307, stored as its low eight bits, 51.
    for (long long i = 0; i < n; ++i) block[static_cast<std::size_t>(i)] = static_cast<char>(((at + i) * 131) >> 7);
    out.write(block.data(), n);
    at += n;
  }
  return path;
}

inline std::string contents(const std::string& path) {
  // A file that can't be opened reads as an empty string, just like an empty one; use exists()
  // where the difference matters.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace drav::filestore::testing
