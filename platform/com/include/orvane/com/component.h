// The kit of a component: what every class of a component library needs
// around its own logic.
//
//   HRESULT CThing::Do(BSTR name) {
//     return boundary({IThing::iid, kSource}, [&] {
//       check(platform_call(), kSource, u"CThing::Do");   // traced, then thrown
//       ComPtr<IOther> other = query<IOther>(unknown);     // null if not offered
//       return S_OK;
//     });
//   }
//
//   {CLSID_Thing, creator<CThing>}                        // in classes.cpp
//   make_list_enum<IEnumThing>(std::move(things))          // Next/Reset over a list
//   class CPart final : public AggregatableObject<CPart, IPart> { ... };  // can be aggregated
//
// Failures travel as ComError from where they are found to the method's
// boundary, which turns them into the method's HRESULT and the thread's
// error information. No exception leaves a method.
#pragma once

#include <memory>
#include <new>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <version>

#include "orvane/com/factory.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"

namespace orvane::com {

// Where a call stands, taken as a default argument. clang 14 with GCC's
// library has no std::source_location; there the line is taken alone.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(unsigned line = __builtin_LINE()) noexcept { return SourceLocation(line); }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr explicit SourceLocation(unsigned line) noexcept : line_(line) {}
  unsigned line_;
};
#endif

// ---------------------------------------------------------------- boundary

// Who reports a failure that reaches a boundary, and what an exception of
// no known kind is reported as.
struct ErrorOrigin {
  IID iid = GUID_NULL;
  std::string_view source = {};
  std::string_view unexpected = "Unexpected failure";
  HRESULT unexpected_hr = E_UNEXPECTED;
};

// Runs `body` (returning HRESULT, or nothing for S_OK) and ends what it
// throws: a ComError with a message sets the error information to it; one
// without a message keeps the information its thrower left and passes its
// code on; running out of memory is E_OUTOFMEMORY; any other exception is
// `origin.unexpected_hr` with its text (or `origin.unexpected`).
template <typename Body>
HRESULT boundary(const ErrorOrigin& origin, Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const ComError& e) {
    if (*e.what()) return report_error(e.hr(), std::string_view(e.what()), origin.source, origin.iid);
    return e.hr();
  } catch (const std::bad_alloc&) {
    return report_error(E_OUTOFMEMORY, std::string_view("Out of memory"), origin.source, origin.iid);
  } catch (const std::exception& e) {
    return report_error(origin.unexpected_hr, std::string_view(e.what()), origin.source, origin.iid);
  } catch (...) {
    return report_error(origin.unexpected_hr, origin.unexpected, origin.source, origin.iid);
  }
}

// Runs `body` (returning HRESULT) and ends what it throws without touching
// the thread's error information: a ComError is its code, running out of
// memory E_OUTOFMEMORY, anything else `unexpected_hr`. The boundary of a
// method that reports by its HRESULT alone, or whose failing callee has set
// the error information already.
template <typename Body>
HRESULT quiet_boundary(Body&& body, HRESULT unexpected_hr = E_FAIL) noexcept {
  try {
    return body();
  } catch (const ComError& e) {
    return e.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return unexpected_hr;
  }
}

// Runs `body` and gives its value, or `R{}` whatever it throws: the
// boundary of a helper whose answer to any failure is an empty result.
template <typename R, typename Body>
R value_or_empty(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return R{};
  }
}

// ---------------------------------------------------------------- checks

// Throws ComError(hr, message) when `hr` failed; returns `hr` otherwise (so
// S_FALSE stays visible). For a call whose callee has set the error
// information (or traced) already, leave the message empty.
inline HRESULT raise_failed(HRESULT hr, std::string message = {}) {
  if (FAILED(hr)) throw ComError(hr, std::move(message));
  return hr;
}

// Writes the trace line of a failing call to the debugger output,
//
//   ">>> Function <source>::<function> failed in line <line>\n"
//
// (source: the module's source path such as ".\sources\guid_utils";
// function: the qualified name such as "utils::uid_from_guid").
void trace_failure(std::u16string_view source, std::u16string_view function, unsigned line);

// The traced check: for a failing `hr`, the trace line with the line of the
// call, then ComError(hr) without a message. Returns `hr` otherwise.
inline HRESULT check(HRESULT hr, std::u16string_view source, std::u16string_view function,
                     SourceLocation where = SourceLocation::current()) {
  if (FAILED(hr)) {
    trace_failure(source, function, where.line());
    throw ComError(hr);
  }
  return hr;
}

// ---------------------------------------------------------------- interfaces

// The object as interface I: null for a null object or one that does not
// offer I; any other failure of QueryInterface is thrown.
template <typename I>
ComPtr<I> query(IUnknown* object) {
  ComPtr<I> out;
  if (!object) return out;
  const HRESULT hr = object->QueryInterface(I::iid, out.put_void());
  if (FAILED(hr) && hr != E_NOINTERFACE) throw ComError(hr);
  return out;
}

// ---------------------------------------------------------------- lists

namespace detail {
template <typename Item>
struct ListItem {
  using out_type = Item;
  static HRESULT copy_out(const Item& item, Item* out) {
    *out = item;
    return S_OK;
  }
};
template <typename T>
struct ListItem<ComPtr<T>> {
  using out_type = T*;
  static HRESULT copy_out(const ComPtr<T>& item, T** out) { return item.copy_to(out); }
};
// Texts go out as copies that the caller frees.
template <>
struct ListItem<Bstr> {
  using out_type = BSTR;
  static HRESULT copy_out(const Bstr& item, BSTR* out) { return item.copy_to(out); }
};
}  // namespace detail

// The items of a collection or an enumerator, in order, with a reading
// position: the logic that every list class shares.
template <typename Item>
class ItemList {
 public:
  using Out = typename detail::ListItem<Item>::out_type;

  ItemList() = default;
  explicit ItemList(std::vector<Item> items) : items_(std::move(items)) {}

  // Next of a one-at-a-time enumerator: S_OK and the next item, or S_FALSE
  // and an empty one at the end.
  HRESULT next(Out* out) {
    if (!out) return E_POINTER;
    *out = Out{};
    if (next_ >= items_.size()) return S_FALSE;
    return detail::ListItem<Item>::copy_out(items_[next_++], out);
  }
  void reset() noexcept { next_ = 0; }

  HRESULT count(LONG* out) const {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(items_.size());
    return S_OK;
  }
  bool in_range(LONG index) const noexcept { return index >= 0 && static_cast<std::size_t>(index) < items_.size(); }
  // The item at `index`; an index out of range is E_INVALIDARG with the
  // error information of `origin`.
  HRESULT at(LONG index, Out* out, const ErrorOrigin& origin) const {
    if (!out) return E_POINTER;
    *out = Out{};
    if (!in_range(index)) return out_of_range(index, origin);
    return detail::ListItem<Item>::copy_out(items_[static_cast<std::size_t>(index)], out);
  }
  HRESULT out_of_range(LONG index, const ErrorOrigin& origin) const {
    return report_error(E_INVALIDARG,
                        "The index " + std::to_string(index) + " is out of range (the array holds " +
                            std::to_string(items_.size()) + " elements).",
                        origin.source, origin.iid);
  }
  HRESULT add(Item item) noexcept {
    try {
      items_.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  void clear() noexcept {
    items_.clear();
    next_ = 0;
  }

  std::vector<Item>& items() noexcept { return items_; }
  const std::vector<Item>& items() const noexcept { return items_; }

 private:
  std::vector<Item> items_;
  std::size_t next_ = 0;
};

// An enumerator of the IEnumDatasetName kind (Next hands out one item,
// Reset starts again) over a list of items, for a method that returns one.
template <typename IEnum, typename Item>
class [[gnu::visibility("hidden")]] ListEnum final : public ComObject<ListEnum<IEnum, Item>, IEnum> {
 public:
  explicit ListEnum(std::vector<Item> items) : list_(std::move(items)) {}
  HRESULT Next(typename ItemList<Item>::Out* item) override { return list_.next(item); }
  HRESULT Reset() override {
    list_.reset();
    return S_OK;
  }

 private:
  ItemList<Item> list_;
};

// Hands out `count` names and values as two vectors, a VT_ARRAY | VT_BSTR
// in *names and a VT_ARRAY | VT_VARIANT in *values (both cleared first),
// whose slots `fill(i, BSTR& name, VARIANT& value)` writes. When memory
// runs out or `fill` fails, neither is handed out.
template <typename Fill>
HRESULT names_and_values_out(ULONG count, VARIANT* names, VARIANT* values, Fill&& fill) {
  if (!names || !values) return E_POINTER;
  VariantInit(names);
  VariantInit(values);
  SAFEARRAY* name_list = SafeArrayCreateVector(VT_BSTR, 0, count);
  SAFEARRAY* value_list = SafeArrayCreateVector(VT_VARIANT, 0, count);
  BSTR* name_slots = nullptr;
  VARIANT* value_slots = nullptr;
  HRESULT hr = name_list && value_list ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = SafeArrayAccessData(name_list, reinterpret_cast<void**>(&name_slots));
  if (SUCCEEDED(hr)) hr = SafeArrayAccessData(value_list, reinterpret_cast<void**>(&value_slots));
  for (ULONG i = 0; i < count && SUCCEEDED(hr); ++i) hr = fill(i, name_slots[i], value_slots[i]);
  if (name_slots) SafeArrayUnaccessData(name_list);
  if (value_slots) SafeArrayUnaccessData(value_list);
  if (FAILED(hr)) {
    if (name_list) SafeArrayDestroy(name_list);
    if (value_list) SafeArrayDestroy(value_list);
    return hr;
  }
  names->vt = VT_ARRAY | VT_BSTR;
  names->parray = name_list;
  values->vt = VT_ARRAY | VT_VARIANT;
  values->parray = value_list;
  return S_OK;
}

// A new enumerator over `items`; null when memory runs out.
template <typename IEnum, typename Item>
ComPtr<IEnum> make_list_enum(std::vector<Item> items) {
  ComPtr<ListEnum<IEnum, Item>> e = make_object<ListEnum<IEnum, Item>>(std::move(items));
  return ComPtr<IEnum>(e.get());
}

}  // namespace orvane::com
