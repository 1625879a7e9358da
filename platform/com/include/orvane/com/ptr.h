// RAII holders for interface pointers, BSTRs and VARIANTs, text conversion
// between UTF-8 and UTF-16, and the internal exception for a failing HRESULT.
//
// `ComError` is for code inside a component; it never crosses a COM method:
// every method catches at its boundary and turns it into an HRESULT plus error
// information.
#pragma once

#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/com/api.h"

namespace orvane::com {

// ---------------------------------------------------------------- text

using u16string = std::u16string;
using u16string_view = std::u16string_view;

// UTF-8 to UTF-16 and back; malformed input becomes U+FFFD.
std::u16string to_u16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);
inline std::string to_utf8(const OLECHAR* s) { return s ? to_utf8(std::u16string_view(s)) : std::string(); }
// A BSTR as a view over all its units (embedded U+0000 included).
inline std::u16string_view bstr_view(BSTR b) {
  return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view();
}

// ---------------------------------------------------------------- failure

class ComError : public std::exception {
 public:
  explicit ComError(HRESULT hr, std::string message = {}) : hr_(hr), message_(std::move(message)) {}
  HRESULT hr() const noexcept { return hr_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  HRESULT hr_;
  std::string message_;
};

// Throws ComError for a failing HRESULT, returns it otherwise (S_FALSE stays visible).
inline HRESULT check(HRESULT hr, const char* what = "") {
  if (FAILED(hr)) throw ComError(hr, what);
  return hr;
}

// ---------------------------------------------------------------- ComPtr

template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Adds a reference.
  ComPtr(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // QueryInterface from another pointer type; null when the interface is missing.
  template <typename U>
  explicit ComPtr(const ComPtr<U>& o) noexcept {
    if (o) o->QueryInterface(T::iid, reinterpret_cast<void**>(&p_));
  }
  ~ComPtr() { reset(); }

  ComPtr& operator=(const ComPtr& o) noexcept {
    ComPtr(o).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) noexcept {
    ComPtr(p).swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // Takes over a reference without adding one.
  void attach(T* p) noexcept {
    reset();
    p_ = p;
  }
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // For [out] parameters: releases the current value first.
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  // An [out] copy that belongs to the caller.
  HRESULT copy_to(T** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

  template <typename U>
  HRESULT query(ComPtr<U>& out) const noexcept {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::iid, out.put_void());
  }
  template <typename U>
  ComPtr<U> as() const noexcept {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(U::iid, out.put_void());
    return out;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// True when both pointers reach the same object (COM identity through IUnknown).
bool same_object(IUnknown* a, IUnknown* b) noexcept;

// Creates a class by CLSID and asks for T.
template <typename T>
HRESULT create_instance(REFCLSID clsid, ComPtr<T>& out, DWORD ctx = CLSCTX_INPROC_SERVER) {
  return CoCreateInstance(clsid, nullptr, ctx, T::iid, out.put_void());
}

// ---------------------------------------------------------------- Bstr

class Bstr {
 public:
  Bstr() noexcept = default;
  Bstr(std::nullptr_t) noexcept {}
  Bstr(const OLECHAR* s) : b_(s ? SysAllocString(s) : nullptr) {}
  Bstr(std::u16string_view s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  Bstr(const std::u16string& s) : Bstr(std::u16string_view(s)) {}
  // From UTF-8.
  Bstr(std::string_view utf8) : Bstr(to_u16(utf8)) {}
  Bstr(const char* utf8) : Bstr(std::string_view(utf8)) {}
  Bstr(const Bstr& o) : b_(o.b_ ? SysAllocStringLen(o.b_, SysStringLen(o.b_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr& operator=(Bstr o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }

  // Takes over a BSTR that was handed to us.
  static Bstr attach(BSTR b) noexcept {
    Bstr r;
    r.b_ = b;
    return r;
  }
  [[nodiscard]] BSTR detach() noexcept { return std::exchange(b_, nullptr); }
  BSTR copy() const { return b_ ? SysAllocStringLen(b_, SysStringLen(b_)) : nullptr; }
  HRESULT copy_to(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = copy();
    return (b_ && !*out) ? E_OUTOFMEMORY : S_OK;
  }

  BSTR get() const noexcept { return b_; }
  operator BSTR() const noexcept { return b_; }
  BSTR* put() noexcept {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }

  bool is_null() const noexcept { return b_ == nullptr; }
  // Null and empty both count as empty here.
  bool empty() const noexcept { return length() == 0; }
  UINT length() const noexcept { return SysStringLen(b_); }
  std::u16string_view view() const noexcept { return bstr_view(b_); }
  std::u16string str() const { return std::u16string(view()); }
  std::string utf8() const { return to_utf8(view()); }

  friend bool operator==(const Bstr& a, const Bstr& b) noexcept {
    return a.is_null() == b.is_null() && a.view() == b.view();
  }

 private:
  BSTR b_ = nullptr;
};

// ---------------------------------------------------------------- Variant

// Made, moved and dropped at a high rate (a value read or written is one),
// so an empty VARIANT is made and left inline, without the runtime's calls.
class Variant {
 public:
  Variant() noexcept { empty(v_); }
  Variant(const VARIANT& o) {
    empty(v_);
    check(VariantCopy(&v_, &o), "VariantCopy");
  }
  Variant(const Variant& o) : Variant(o.v_) {}
  Variant(Variant&& o) noexcept : v_(o.v_) { empty(o.v_); }
  ~Variant() {
    if (v_.vt != VT_EMPTY) VariantClear(&v_);
  }
  Variant& operator=(Variant o) noexcept {
    std::swap(v_, o.v_);
    return *this;
  }

  Variant(LONG x) noexcept : Variant() { v_.vt = VT_I4, v_.lVal = x; }
  Variant(SHORT x) noexcept : Variant() { v_.vt = VT_I2, v_.iVal = x; }
  Variant(LONGLONG x) noexcept : Variant() { v_.vt = VT_I8, v_.llVal = x; }
  Variant(double x) noexcept : Variant() { v_.vt = VT_R8, v_.dblVal = x; }
  Variant(float x) noexcept : Variant() { v_.vt = VT_R4, v_.fltVal = x; }
  Variant(bool x) noexcept : Variant() { v_.vt = VT_BOOL, v_.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; }
  Variant(const Bstr& s) : Variant() { v_.vt = VT_BSTR, v_.bstrVal = s.copy(); }
  Variant(const char* utf8) : Variant(Bstr(utf8)) {}
  Variant(IUnknown* p) noexcept : Variant() {
    v_.vt = VT_UNKNOWN, v_.punkVal = p;
    if (p) p->AddRef();
  }
  static Variant date(DATE d) noexcept {
    Variant r;
    r.v_.vt = VT_DATE, r.v_.date = d;
    return r;
  }
  static Variant null() noexcept {
    Variant r;
    r.v_.vt = VT_NULL;
    return r;
  }
  // Takes over a VARIANT (its contents are moved, the source left VT_EMPTY).
  static Variant attach(VARIANT& v) noexcept {
    Variant r;
    r.v_ = v;
    empty(v);
    return r;
  }

  VARTYPE vt() const noexcept { return v_.vt; }
  const VARIANT* get() const noexcept { return &v_; }
  VARIANT* get() noexcept { return &v_; }
  operator const VARIANT&() const noexcept { return v_; }
  const VARIANT* operator->() const noexcept { return &v_; }
  // For [out] VARIANT*: clears first.
  VARIANT* put() noexcept {
    if (v_.vt != VT_EMPTY) VariantClear(&v_);
    return &v_;
  }
  HRESULT copy_to(VARIANT* out) const {
    if (!out) return E_POINTER;
    VariantInit(out);
    return VariantCopy(out, &v_);
  }
  HRESULT change_type(VARTYPE vt) { return VariantChangeType(&v_, &v_, 0, vt); }

 private:
  static void empty(VARIANT& v) noexcept { std::memset(&v, 0, sizeof v); }  // as VariantInit
  VARIANT v_;
};

}  // namespace orvane::com
