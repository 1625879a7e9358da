// The product library file (see CKBFile.h).
//
// Check-in state, by operation:
//
//   status   CheckOut          CheckIn                 CheckInAsVersion        UndoCheckOut
//   In       Out               S_FALSE                 S_FALSE (after the      S_FALSE
//                                                      version test)
//   Out      S_FALSE           In (current version     In (new version)        In
//                              replaced)
//   Other    Out               In                      In                      S_FALSE
//
// The versions belong to the file-version manager of "PLEnvironment", found
// on first use. A setter assigns first and marks the file changed after, so
// a refused marking leaves the new value in memory.
#include "CKBFile.h"

#include <Ondrel/framework.h>
#include <Ondrel/library.h>

#include <drav/cdb/helpers.h>
#include <drav/cdb/library_managers.h>
#include <drav/cdb/reference_count.h>
#include <drav/core/CDRAVUtils.h>
#include <orvane/com/boundary.h>
#include <orvane/geodatabase/interfaces/rows.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

namespace drav::library {

using orvane::com::Variant;

namespace {

bool ends_with_backslash(const Bstr& text) { return !text.empty() && text.view().back() == u'\\'; }

std::u16string without(std::u16string text, std::u16string_view part) {
  if (part.empty()) return text;
  for (std::size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at))
    text.erase(at, part.size());
  return text;
}

}  // namespace

HRESULT CCKBFile::FindFileFields() {
  if (!this->fields_) return E_FAIL;
  if (idx_type_ != -1) return S_OK;
  static const Bstr type(u"FILETYPE"), status(u"STATUS"), checkout(u"CHECKOUTLOCATION"), location(u"FILELOCATION"),
      workstation(u"WORKSTATION"), refcount(u"REFCOUNT");
  return find_fields(this->fields_.get(), {{type, &idx_type_},
                                           {status, &idx_status_},
                                           {checkout, &idx_checkout_},
                                           {location, &idx_location_},
                                           {workstation, &idx_workstation_},
                                           {refcount, &idx_refcount_}});
}

HRESULT CCKBFile::LoadFileFields() {
  if (HRESULT hr = FindFileFields(); FAILED(hr)) return hr;
  IRowBuffer* row = this->row_.get();
  if (HRESULT hr = drav::cdb::read_text(row, idx_type_, file_type_); FAILED(hr)) return hr;
  Variant value;
  if (HRESULT hr = row->get_Value(idx_status_, value.put()); FAILED(hr)) return hr;
  Variant number;
  if (SUCCEEDED(VariantChangeType(number.put(), value.get(), 0, VT_I4))) {
    const LONG s = number.get()->lVal;
    if (s >= 0 && s <= 2) status_ = static_cast<ckbFileStatus>(s);
  }
  if (HRESULT hr = drav::cdb::read_text(row, idx_checkout_, checkout_location_); FAILED(hr)) return hr;
  if (HRESULT hr = drav::cdb::read_text_or_clear(row, idx_location_, store_folder_); FAILED(hr)) return hr;
  if (HRESULT hr = drav::cdb::read_text(row, idx_workstation_, workstation_); FAILED(hr)) return hr;
  display_name_ = name_;
  VARIANT_BOOL zip = VARIANT_FALSE;
  if (SUCCEEDED(drav::cdb::IsZipFile(name_.get(), &zip)) && zip == VARIANT_TRUE && !file_type_.is_null()) {
    Bstr title;
    if (HRESULT hr = CDRAVUtils::String_GetFileNameWithoutExtension(name_.get(), title.put()); FAILED(hr)) return hr;
    display_name_ = Bstr(std::u16string(title.view()) + u"." + std::u16string(file_type_.view()));
  }
  if (idx_refcount_ >= 0) {
    LONG count = reference_count_.stored();
    if (HRESULT hr = cdb::read_reference_count(row, idx_refcount_, count); FAILED(hr)) return hr;
    reference_count_.read(count);
  }
  return S_OK;
}

HRESULT CCKBFile::InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) {
  if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
  return LoadFileFields();
}

HRESULT CCKBFile::Sync(VARIANT_BOOL to_row) {
  if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
  if (to_row == VARIANT_FALSE) return LoadFileFields();
  return orvane::com::boundary({ICKBFile::iid}, [&] {
    orvane::com::raise_failed(FindFileFields());
    IRowBuffer* row = this->row_.get();
    orvane::com::raise_failed(drav::cdb::write_text(row, idx_type_, file_type_.get()));
    orvane::com::raise_failed(row->put_Value(idx_status_, Variant(static_cast<LONG>(status_))));
    orvane::com::raise_failed(drav::cdb::write_text(row, idx_checkout_, checkout_location_.get()));
    orvane::com::raise_failed(drav::cdb::write_text(row, idx_location_, store_folder_.get()));
    orvane::com::raise_failed(drav::cdb::write_text(row, idx_workstation_, workstation_.get()));
    orvane::com::raise_failed(cdb::write_reference_count(row, idx_refcount_, reference_count_));
    // The version manager's pending changes go with every write of a file.
    ComPtr<ICKBFileVersionManager> versions;
    orvane::com::raise_failed(AcquireFileVersionManager(versions));
    return versions->Store();
  });
}

// Found anew each time: a file keeps no reference to the manager, whose
// versions keep references to their files.
HRESULT CCKBFile::AcquireFileVersionManager(ComPtr<ICKBFileVersionManager>& versions) {
  return cdb::library_manager(this->environment_, &IPLEnvironment::get_CKBFileVersionManager, versions);
}

HRESULT CCKBFile::EnsureCurrentVersion() {
  if (current_) return S_OK;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = AcquireFileVersionManager(versions); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersionCollection> all;
  if (HRESULT hr = versions->GetRelatedFileVersions(this, all.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
  if (count < 1) return S_OK;
  ComPtr<ICKBFileVersion> candidate;
  if (HRESULT hr = all->Item(0, candidate.put()); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBFileVersion> item;
    if (HRESULT hr = all->Item(i, item.put()); FAILED(hr)) return hr;
    cdbVOCompare answer = cdbVOCEqual;
    if (HRESULT hr = candidate->CompareTo(item.get(), &answer); FAILED(hr)) return hr;
    if (answer == cdbVOCOlder) candidate = item;
  }
  current_ = candidate;
  return S_OK;
}

HRESULT CCKBFile::InitNewFile(BSTR name, BSTR description, BSTR file_type, BSTR source_folder, BSTR comment,
                              ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row,
                              ITrackCancel* track_cancel) {
  if (HRESULT hr = InitNewNamed(name, description, manager, environment, row); FAILED(hr)) return hr;
  if (!source_folder) return err(E_POINTER, "Input Checkout Location string is NULL");
  display_name_ = name_;
  file_type_ = file_type ? Bstr(orvane::com::bstr_view(file_type)) : Bstr();
  checkout_location_ = Bstr(orvane::com::bstr_view(source_folder));
  status_ = ckbFSIn;
  if (HRESULT hr = CDRAVUtils::System_GetComputer(workstation_.put()); FAILED(hr)) return hr;
  Bstr date;
  if (HRESULT hr = get_CreationDate(date.put()); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = AcquireFileVersionManager(versions); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersion> first;
  if (HRESULT hr = versions->CreateFileVersion(tagCDBVersionData{0, 1, 0, 0}, date.get(), comment, this, source_folder,
                                               track_cancel, first.put());
      FAILED(hr))
    return hr;
  current_ = first;
  return S_OK;
}

// ------------------------------------------------------------ ICKBFile

HRESULT CCKBFile::get_DisplayName(BSTR* out) {
  Bstr name;
  if (HRESULT hr = get_Name(name.put()); FAILED(hr)) return hr;
  if (!out) return E_POINTER;
  if (display_name_.empty()) return name.copy_to(out);
  Bstr extension;
  if (HRESULT hr = drav::cdb::GetFileExtension(name.get(), extension.put()); FAILED(hr)) return hr;
  const std::u16string ext = without(std::u16string(extension.view()), u".");
  const std::u16string type = without(std::u16string(file_type_.view()), u".");
  auto same = [](const std::u16string& a, const char16_t* b) {
    return VarBstrCmp(Bstr(a).get(), Bstr(b).get(), 0, NORM_IGNORECASE) == VARCMP_EQ;
  };
  // A file without a type (rows of old tables may have none) keeps its name.
  if (same(ext, type.c_str()) || type.empty()) return name.copy_to(out);
  if (same(ext, u"zip")) return display_name_.copy_to(out);
  if (this->environment_) {
    Bstr replaced;
    if (HRESULT hr =
            CDRAVUtils::String_ReplacePathRoot(display_name_.get(), Bstr(type).get(), Bstr(ext).get(), replaced.put());
        FAILED(hr))
      return hr;
    display_name_ = replaced;
  }
  return display_name_.copy_to(out);
}

HRESULT CCKBFile::put_Name(BSTR name) {
  if (!name) return err(E_POINTER, "Input BSTR is NULL");
  name_ = Bstr(orvane::com::bstr_view(name));
  display_name_ = name_;
  Bstr title;
  if (HRESULT hr = CDRAVUtils::String_GetFileNameWithoutExtension(name, title.put()); FAILED(hr)) return hr;
  file_type_ = Bstr(without(without(std::u16string(orvane::com::bstr_view(name)), title.view()), u"."));
  return object_changed();
}

HRESULT CCKBFile::get_FileType(BSTR* out) {
  if (!out) return err(E_POINTER, "Output BSTR is NULL");
  *out = file_type_.copy();
  return S_OK;
}

HRESULT CCKBFile::put_FileType(BSTR type) {
  if (!type) return err(E_POINTER, "Input BSTR is NULL");
  file_type_ = Bstr(orvane::com::bstr_view(type));
  return object_changed();
}

HRESULT CCKBFile::get_Status(ckbFileStatus* out) {
  if (!out) return err(E_POINTER, "Output enum is NULL");
  *out = status_;
  return S_OK;
}

HRESULT CCKBFile::put_Status(ckbFileStatus status) {
  status_ = status;
  return object_changed();
}

HRESULT CCKBFile::get_CheckoutLocation(BSTR* out) {
  if (!out) return err(E_POINTER, "Output BSTR is NULL");
  *out = checkout_location_.copy();
  return S_OK;
}

HRESULT CCKBFile::put_CheckoutLocation(BSTR folder) {
  if (!folder) return err(E_POINTER, "Input BSTR is NULL");
  checkout_location_ = Bstr(orvane::com::bstr_view(folder));
  return object_changed();
}

HRESULT CCKBFile::get_Workstation(BSTR* out) {
  if (!out) return err(E_POINTER, "Output BSTR is NULL");
  *out = workstation_.copy();
  return S_OK;
}

HRESULT CCKBFile::put_Workstation(BSTR name) {
  if (!name) return err(E_POINTER, "Input BSTR is NULL");
  workstation_ = Bstr(orvane::com::bstr_view(name));
  return object_changed();
}

HRESULT CCKBFile::get_FileLocation(BSTR* out) {
  if (!out) return err(E_POINTER, "Output BSTR is NULL");
  *out = nullptr;
  if (store_folder_.empty()) return S_OK;
  ComPtr<IUID> id;
  if (HRESULT hr = get_ID(id.put()); FAILED(hr)) return hr;
  Variant value;
  if (HRESULT hr = id->get_Value(value.put()); FAILED(hr)) return hr;
  std::u16string text(store_folder_.view());
  if (!ends_with_backslash(store_folder_)) text += u'\\';
  if (value.vt() == VT_BSTR) text += orvane::com::bstr_view(value.get()->bstrVal);
  *out = Bstr(text).detach();
  return S_OK;
}

HRESULT CCKBFile::get_RelatedVersions(ICKBFileVersionCollection** out) {
  if (!out) return err(E_POINTER, "Output ICKBFileVersionCollection is NULL");
  *out = nullptr;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = AcquireFileVersionManager(versions); FAILED(hr)) return hr;
  return versions->GetRelatedFileVersions(this, out);
}

HRESULT CCKBFile::get_CurrentVersion(ICKBFileVersion** out) {
  if (!out) return err(E_POINTER, "Output ICKBFileVersion is NULL");
  *out = nullptr;
  if (HRESULT hr = EnsureCurrentVersion(); FAILED(hr)) return hr;
  return current_.copy_to(out);
}

HRESULT CCKBFile::CheckOut(BSTR folder, ITrackCancel* track_cancel, VARIANT_BOOL* succeeded) {
  if (!succeeded) return E_POINTER;
  *succeeded = VARIANT_FALSE;
  if (status_ == ckbFSOut) return S_FALSE;
  if (HRESULT hr = GetLatest(folder, track_cancel, succeeded); hr != S_OK) return hr;
  checkout_location_ = Bstr(orvane::com::bstr_view(folder));
  status_ = ckbFSOut;
  Bstr computer;
  if (HRESULT hr = CDRAVUtils::System_GetComputer(computer.put()); FAILED(hr)) return hr;
  return put_Workstation(computer.get());
}

HRESULT CCKBFile::GetLatest(BSTR folder, ITrackCancel* track_cancel, VARIANT_BOOL* succeeded) {
  if (!succeeded) return E_POINTER;
  *succeeded = VARIANT_FALSE;
  if (HRESULT hr = EnsureCurrentVersion(); FAILED(hr)) return hr;
  if (!current_) return E_POINTER;
  return current_->GetLocalCopy(folder, track_cancel, succeeded);
}

HRESULT CCKBFile::CheckIn(ITrackCancel* track_cancel, VARIANT_BOOL* succeeded) {
  if (!succeeded) return E_POINTER;
  *succeeded = VARIANT_FALSE;
  if (status_ == ckbFSIn) return S_FALSE;
  if (HRESULT hr = EnsureCurrentVersion(); FAILED(hr)) return hr;
  if (!current_) return E_POINTER;
  ComPtr<ICKBFileVersionAdmin> admin;
  if (FAILED(current_->QueryInterface(ICKBFileVersionAdmin::iid, admin.put_void())) || !admin) return E_POINTER;
  if (HRESULT hr = admin->CheckInContents(track_cancel, succeeded); FAILED(hr)) return hr;
  status_ = ckbFSIn;
  return object_changed();
}

HRESULT CCKBFile::UndoCheckOut(VARIANT_BOOL* succeeded) {
  if (!succeeded) return E_POINTER;
  *succeeded = VARIANT_FALSE;
  if (status_ != ckbFSOut) return S_FALSE;
  status_ = ckbFSIn;
  *succeeded = VARIANT_TRUE;
  return object_changed();
}

HRESULT CCKBFile::CheckInAsVersion(tagCDBVersionData version, BSTR comment, ITrackCancel* track_cancel,
                                   VARIANT_BOOL* succeeded) {
  if (!succeeded) return E_POINTER;
  if (HRESULT hr = EnsureCurrentVersion(); FAILED(hr)) return hr;
  if (!current_) return E_POINTER;
  cdbVOCompare answer = cdbVOCEqual;
  if (HRESULT hr = current_->CompareToVersionData(version, &answer); FAILED(hr)) return hr;
  if (answer == cdbVOCNewer) return err(E_INVALIDARG, "Input version is older than current version");
  *succeeded = VARIANT_FALSE;
  if (status_ == ckbFSIn) return S_FALSE;
  Bstr date;
  if (HRESULT hr = CDRAVUtils::System_GetTime(date.put()); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = AcquireFileVersionManager(versions); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersion> created;
  if (HRESULT hr = versions->CreateFileVersion(version, date.get(), comment, this, checkout_location_.get(),
                                               track_cancel, created.put());
      FAILED(hr))
    return hr;
  current_ = created;
  status_ = ckbFSIn;
  if (HRESULT hr = object_changed(); FAILED(hr)) return hr;
  *succeeded = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCKBFile::CreateVersion(tagCDBVersionData version, BSTR folder, BSTR comment, ITrackCancel* track_cancel,
                                ICKBFileVersion** out) {
  if (!out) return err(E_POINTER, "Output ICKBFileVersion is NULL");
  *out = nullptr;
  Bstr date;
  if (HRESULT hr = CDRAVUtils::System_GetTime(date.put()); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = AcquireFileVersionManager(versions); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersion> created;
  if (HRESULT hr = versions->CreateFileVersion(version, date.get(), comment, this, folder, track_cancel, created.put());
      FAILED(hr))
    return hr;
  current_ = created;
  return current_.copy_to(out);
}

HRESULT CCKBFile::DeleteVersion(ICKBFileVersion* version) {
  if (!version) return E_POINTER;
  ComPtr<ICDBReferencedObject> counted;
  if (FAILED(version->QueryInterface(ICDBReferencedObject::iid, counted.put_void())) || !counted) return E_POINTER;
  if (HRESULT hr = counted->RemoveReference(); FAILED(hr)) return hr;
  ComPtr<ICKBFileVersionManager> versions;
  if (HRESULT hr = AcquireFileVersionManager(versions); FAILED(hr)) return hr;
  HRESULT hr = versions->Store();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CCKBFile::GetVersion(tagCDBVersionData version, ICKBFileVersion** out) {
  if (!out) return err(E_POINTER, "Output ICKBFileVersion is NULL");
  *out = nullptr;
  ComPtr<ICKBFileVersionCollection> all;
  if (HRESULT hr = get_RelatedVersions(all.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (HRESULT hr = all->get_Count(&count); FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<ICKBFileVersion> item;
    if (HRESULT hr = all->Item(i, item.put()); FAILED(hr)) return hr;
    cdbVOCompare answer = cdbVOCDifferent;
    if (HRESULT hr = item->CompareToVersionData(version, &answer); FAILED(hr)) return hr;
    if (answer == cdbVOCEqual) return item.copy_to(out);
  }
  return S_OK;
}

HRESULT CCKBFile::put_FileLocation(BSTR folder) {
  if (!folder) return err(E_POINTER, "Input BSTR is NULL");
  store_folder_ = Bstr(orvane::com::bstr_view(folder));
  return S_OK;
}

HRESULT CCKBFile::AddReference() {
  reference_count_.add();
  return object_changed();
}

HRESULT CCKBFile::RemoveReference() {
  reference_count_.remove();
  return object_changed();
}

HRESULT CCKBFile::get_ReferenceCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = reference_count_.value();
  return S_OK;
}

}  // namespace drav::library
