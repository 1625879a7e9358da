// CCDBNamedObjectImpl: a stored object with a name, an alias and a
// description (columns NAME, ALIAS, DESCRIPTION, all text). Loading needs all
// three columns; writing skips one the table lacks. There is no name setter
// here: a class whose names may change adds its own, with its own rules.
// The alias reads as the name while it is null or empty.
#pragma once

#include <optional>
#include <utility>

#include "drav/cdb/CDBObjectImpl.h"

namespace drav::cdb {

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
class CCDBNamedObjectImpl : public CCDBObjectImpl<T, I, Clsid, Extra...> {
  static_assert(std::is_base_of_v<ICDBNamedObject, I>, "a named object's interface derives from ICDBNamedObject");
  using Base = CCDBObjectImpl<T, I, Clsid, Extra...>;

 public:
  // ------------------------------------------------------------ class operations
  HRESULT InitFromRow(ICDBManager* manager, IProductEnvironment* environment, IRowBuffer* row) override {
    // The manager learns of the object before its name is read.
    std::optional<Bstr> read_name = std::exchange(read_name_, std::nullopt);
    if (HRESULT hr = Base::InitFromRow(manager, environment, row); FAILED(hr)) return hr;
    HRESULT hr = FindNamedFields();
    // No index check: a table without one of the columns cannot be loaded.
    if (SUCCEEDED(hr)) {
      if (!read_name)
        hr = read_text(this->row_.get(), idx_name_, name_);
      else if (!read_name->is_null())
        name_ = std::move(*read_name);
    }
    if (SUCCEEDED(hr)) hr = read_text(this->row_.get(), idx_alias_, alias_);
    if (SUCCEEDED(hr)) hr = read_text(this->row_.get(), idx_description_, description_);
    // A null column, or one not read because the load failed (the object is
    // cached already), leaves its text as it started.
    const HRESULT filled = texts_or_empty();
    return FAILED(hr) ? hr : filled;
  }

  // A new named object; the alias stays "" (so it reads as the name).
  virtual HRESULT InitNewNamed(BSTR name, BSTR description, ICDBManager* manager, IProductEnvironment* environment,
                               IRowBuffer* row) {
    if (!name) return Base::fail(E_POINTER, "Input Name string is NULL", ICDBNamedObject::iid);
    if (HRESULT hr = Base::InitNew(manager, environment, row); FAILED(hr)) return hr;
    if (HRESULT hr = Base::assign(name_, name); FAILED(hr)) return hr;
    alias_ = Bstr(u"");
    if (alias_.is_null()) return E_OUTOFMEMORY;
    return Base::assign(description_, description);
  }

  virtual HRESULT FindNamedFields() {
    if (!this->fields_) return E_FAIL;
    if (idx_name_ != -1) return S_OK;
    static const Bstr name(u"NAME"), alias(u"ALIAS"), description(u"DESCRIPTION");
    return Base::find_fields(this->fields_.get(),
                             {{name, &idx_name_}, {alias, &idx_alias_}, {description, &idx_description_}});
  }

  // ------------------------------------------------------------ ICDBNamedObject
  ONDREL_DECLARE_ICDBNamedObject

  // ------------------------------------------------------------ ICDBSyncObjectAdmin
  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
    if (HRESULT hr = FindNamedFields(); FAILED(hr)) return hr;
    const std::pair<LONG, Bstr*> columns[] = {{idx_name_, &name_}, {idx_alias_, &alias_},
                                              {idx_description_, &description_}};
    for (auto [index, member] : columns) {
      if (index < 0) continue;
      HRESULT hr = to_row == VARIANT_FALSE ? read_text(this->row_.get(), index, *member)
                                           : write_text(this->row_.get(), index, *member);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

 protected:
  CCDBNamedObjectImpl() = default;
  ~CCDBNamedObjectImpl() override = default;

  // A derived class that read the row's NAME already (read_text_or_clear)
  // hands it over before InitFromRow, which then takes it instead of
  // reading the column again: a null text, as read_text, leaves the name
  // as it was.
  void take_read_name(Bstr name) { read_name_ = std::move(name); }

  // Each starts as "": InitFromRow and InitNewNamed set them so, without a
  // text made for each new object that the row's own replaces at once.
  Bstr name_, alias_, description_;
  HRESULT texts_or_empty() {
    for (Bstr* member : {&name_, &alias_, &description_})
      if (member->is_null() && (*member = Bstr(u"")).is_null()) return E_OUTOFMEMORY;
    return S_OK;
  }
  LONG idx_name_ = -1, idx_alias_ = -1, idx_description_ = -1;

 private:
  std::optional<Bstr> read_name_;  // handed over for the next InitFromRow
};

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBNamedObjectImpl<T, I, Clsid, Extra...>::get_Name(BSTR* out) {
  if (!out) return Base::fail(E_POINTER, "Output Name string is NULL", ICDBNamedObject::iid);
  return name_.copy_to(out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBNamedObjectImpl<T, I, Clsid, Extra...>::get_Alias(BSTR* out) {
  if (!out) return Base::fail(E_POINTER, "Output Alias string is NULL", ICDBNamedObject::iid);
  return (alias_.is_null() || alias_.empty() ? name_ : alias_).copy_to(out);
}

// Never fails: a manager that refuses the change leaves the alias set in
// memory, and its error information is taken off the thread.
template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBNamedObjectImpl<T, I, Clsid, Extra...>::put_Alias(BSTR alias) {
  if (FAILED(Base::assign(alias_, alias))) return S_OK;
  if (FAILED(this->object_changed())) {
    IErrorInfo* pending = nullptr;
    if (GetErrorInfo(0, &pending) == S_OK && pending) pending->Release();
  }
  return S_OK;
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBNamedObjectImpl<T, I, Clsid, Extra...>::get_Description(BSTR* out) {
  if (!out) return Base::fail(E_POINTER, "Output Description string is NULL", ICDBNamedObject::iid);
  return description_.copy_to(out);
}

template <typename T, typename I, const CLSID& Clsid, typename... Extra>
HRESULT CCDBNamedObjectImpl<T, I, Clsid, Extra...>::put_Description(BSTR description) {
  if (HRESULT hr = Base::assign(description_, description); FAILED(hr)) return hr;
  return this->object_changed();
}

}  // namespace drav::cdb
