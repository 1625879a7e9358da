// CCDBVersionImpl: a stored object with a four-part version number, a
// version date and a comment (columns MAJOR, MINOR, EDITION, REVISION as
// unsigned 32-bit integers, VERSIONDATE and VERSIONCOMMENT as text). All six
// columns must exist. Versions compare part by part as unsigned numbers, so
// 4000000000 is newer than 2147483647.
#pragma once

#include "drav/cdb/CDBObjectImpl.h"

namespace drav::cdb {

// Newer (1) when a is the greater, Older (-1) when the smaller, Equal (0).
cdbVOCompare compare_versions(const tagCDBVersionData& a, const tagCDBVersionData& b);
// "Major.Minor.Edition.Revision" in unsigned decimal.
std::u16string version_text(const tagCDBVersionData& v);

// Keeps the version, date and comment in members, from which the getters, the comparisons and the
// version text answer without touching the row. InitFromRow fills the members from a row and
// InitNewVersion from its arguments. A setter changes its member and then calls object_changed;
// the six columns are written in Sync(VARIANT_TRUE), and Sync with another value reads them back
// over the members. Both directions rely on the column positions FindVersionFields has stored.
template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBVersionImpl : public CCDBObjectImpl<T, I, Clsid, Extra...> {
  static_assert(std::is_base_of_v<ICDBVersion, I>, "a version's interface derives from ICDBVersion");
  using Base = CCDBObjectImpl<T, I, Clsid, Extra...>;

 public:
  // ------------------------------------------------------------ class operations
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override {
    // The base step comes first because the lookup needs fields_ and the reads need row_; the
    // lookup must precede the reads, which would otherwise use position -1.
    if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
    if (HRESULT hr = FindVersionFields(); FAILED(hr)) return hr;
    if (HRESULT hr = read_numbers(); FAILED(hr)) return hr;
    if (HRESULT hr = read_text(this->row_.get(), idx_date_, version_date_); FAILED(hr)) return hr;
    return read_text(this->row_.get(), idx_comment_, comment_);
  }

  // Fills the members only after the base set-up has succeeded. It neither looks up the version
  // columns nor writes them itself; Sync does both.
  virtual HRESULT InitNewVersion(tagCDBVersionData version, BSTR date, BSTR comment, ICDBManager* manager,
                                 IProductEnvironment* environment, IRowBuffer* row) {
    if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
    version_ = version;
    if (HRESULT hr = Base::assign(version_date_, date); FAILED(hr)) return hr;
    return Base::assign(comment_, comment);
  }

  virtual HRESULT FindVersionFields() {
    if (!this->fields_) return E_FAIL;
    // The position of MAJOR stands for all six: once it is no longer -1, the lookup is skipped.
    // This class never resets the positions, so every later row of the object must have the same
    // column layout.
    if (idx_major_ != -1) return S_OK;
    static const Bstr major(u"MAJOR"), minor(u"MINOR"), edition(u"EDITION"), revision(u"REVISION"),
        date(u"VERSIONDATE"), comment(u"VERSIONCOMMENT");
    return Base::find_fields(this->fields_.get(), {{major, &idx_major_},
                                                   {minor, &idx_minor_},
                                                   {edition, &idx_edition_},
                                                   {revision, &idx_revision_},
                                                   {date, &idx_date_},
                                                   {comment, &idx_comment_}});
  }

  // ------------------------------------------------------------ ICDBVersion
  ONDREL_DECLARE_ICDBVersion

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
    // An object set up by InitNewVersion may reach this point with its positions still -1, so the
    // lookup is repeated here; it costs nothing once done.
    if (HRESULT hr = FindVersionFields(); FAILED(hr)) return hr;
    IRowBuffer* row = this->row_.get();
    // VARIANT_TRUE is -1, so any other value, even 1, takes the reading branch and replaces the
    // members with what the row holds.
    if (to_row != VARIANT_TRUE) {
      if (HRESULT hr = read_numbers(); FAILED(hr)) return hr;
      // Unlike the other text columns, a null date or comment clears it.
      if (HRESULT hr = read_text_or_clear(row, idx_date_, version_date_); FAILED(hr)) return hr;
      return read_text_or_clear(row, idx_comment_, comment_);
    }
    const std::pair<LONG, ULONG> numbers[] = {{idx_major_, version_.Major},
                                              {idx_minor_, version_.Minor},
                                              {idx_edition_, version_.Edition},
                                              {idx_revision_, version_.Revision}};
    // The first failed write ends the loop, leaving the columns already written changed in the row
    // buffer: if EDITION fails, MAJOR and MINOR hold the new numbers.
    for (auto [index, value] : numbers)
      if (HRESULT hr = write_ulong(row, index, value); FAILED(hr)) return hr;
    if (HRESULT hr = write_text(row, idx_date_, version_date_); FAILED(hr)) return hr;
    return write_text(row, idx_comment_, comment_);
  }

 protected:
  CCDBVersionImpl() = default;
  ~CCDBVersionImpl() override = default;

  // Value-initialized, so an object not yet filled has version 0.0.0.0.
  tagCDBVersionData version_{};
  Bstr version_date_, comment_;
  LONG idx_major_ = -1, idx_minor_ = -1, idx_edition_ = -1, idx_revision_ = -1, idx_date_ = -1, idx_comment_ = -1;

 private:
  // Needs row_ and the positions in place. The parts are read straight into version_, so a failure
  // part way leaves the earlier parts already replaced.
  HRESULT read_numbers() {
    IRowBuffer* row = this->row_.get();
    const std::pair<LONG, ULONG*> numbers[] = {{idx_major_, &version_.Major},
                                               {idx_minor_, &version_.Minor},
                                               {idx_edition_, &version_.Edition},
                                               {idx_revision_, &version_.Revision}};
    for (auto [index, member] : numbers)
      if (HRESULT hr = read_ulong(row, index, *member); FAILED(hr)) return hr;
    return S_OK;
  }
};

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::get_Version(tagCDBVersionData* out) {
  if (!out) return Base::fail(E_POINTER, "Output Version Data is NULL", ICDBVersion::iid);
  *out = version_;
  return S_OK;
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::put_Version(tagCDBVersionData version) {
  version_ = version;
  // The change is reported even when the new version equals the old one. If the report fails, the
  // member still keeps the new value.
  return this->object_changed();
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::get_VersionDate(BSTR* out) {
  if (!out) return Base::fail(E_POINTER, "Output string is NULL", ICDBVersion::iid);
  return version_date_.copy_to(out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::put_VersionDate(BSTR date) {
  // A failed assignment returns before the object is reported as changed.
  if (HRESULT hr = Base::assign(version_date_, date); FAILED(hr)) return hr;
  return this->object_changed();
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::get_Comment(BSTR* out) {
  if (!out) return Base::fail(E_POINTER, "Output string is NULL", ICDBVersion::iid);
  return comment_.copy_to(out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::put_Comment(BSTR comment) {
  if (HRESULT hr = Base::assign(comment_, comment); FAILED(hr)) return hr;
  return this->object_changed();
}

// Reads the other version through its interface, so any ICDBVersion implementation can be
// compared, not just this template. A null result is refused by CompareToVersionData, after that
// read.
template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::CompareToVersion(ICDBVersion* other, cdbVOCompare* result) {
  if (!other) return Base::fail(E_POINTER, "Input CDBVersion is NULL", ICDBVersion::iid);
  tagCDBVersionData theirs{};
  if (HRESULT hr = other->get_Version(&theirs); FAILED(hr)) return hr;
  return CompareToVersionData(theirs, result);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::CompareToVersionData(tagCDBVersionData data, cdbVOCompare* result) {
  if (!result) return Base::fail(E_POINTER, "Output Enum is NULL", ICDBVersion::iid);
  *result = compare_versions(version_, data);
  return S_OK;
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBVersionImpl<T, I, Clsid, Extra...>::GetVersionString(BSTR* out) {
  // A null output is accepted as success here, unlike in the other getters, which fail with
  // E_POINTER.
  if (!out) return S_OK;
  *out = Bstr(version_text(version_)).detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace drav::cdb
