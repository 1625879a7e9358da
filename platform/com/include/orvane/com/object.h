// The base of every COM object of the runtime and of the components:
// reference counting, QueryInterface from the list of implemented interfaces,
// the module's live-object count, and error-information helpers.
//
//   class CThing final : public ComObject<CThing, IThing, ISupportErrorInfo> { ... };
//   ComPtr<CThing> t = make_object<CThing>(args...);
//
// QueryInterface answers each listed interface and every base of it (through
// `T::base_type`); IUnknown always comes back as the same pointer, the first
// listed interface (COM identity). A class that hands out more (tear-offs,
// inner objects) defines `HRESULT query_extra(REFIID, void**)`. A class that
// answers its listed interfaces alone (and IDispatch for a dual one), not
// the bases they derive from, declares
//   static constexpr bool kListedInterfacesOnly = true;
//
// A class that may also be made as part of an outer object derives from
// AggregatableObject instead, with the same list (see there).
//
// Threading: reference counts are atomic; everything else follows the
// apartment model of the caller.
#pragma once

#include <atomic>
#include <new>
#include <string_view>
#include <type_traits>

#include "orvane/com/ptr.h"

namespace orvane::com {

// ---------------------------------------------------------------- module

// The lock and object count of one loaded library (or executable). The
// function is hidden, so every shared object gets its own count, which its
// DllCanUnloadNow reads.
struct Module {
  std::atomic<LONG> objects{0};
  std::atomic<LONG> locks{0};
  // Of `objects`, those made once and kept for the life of the library.
  std::atomic<LONG> kept{0};
  bool can_unload() const noexcept { return objects.load() == 0 && locks.load() == 0; }
};
[[gnu::visibility("hidden")]] inline Module& this_module() noexcept {
  static Module m;
  return m;
}

// Marks an object of this library that is made at first use and kept for
// the life of the library (a cache, a process-wide list): it counts as
// kept, not as an object some caller holds. Returns the object.
template <typename T>
[[gnu::visibility("hidden")]] T* keep_for_library(T* object) noexcept {
  if (object) this_module().kept.fetch_add(1, std::memory_order_relaxed);
  return object;
}

namespace detail {
template <typename T>
concept has_base = requires { typename T::base_type; };

template <typename I>
bool iid_in_chain(REFIID riid) noexcept {
  if (riid == I::iid) return true;
  if constexpr (has_base<I>)
    return iid_in_chain<typename I::base_type>(riid);
  else
    return false;
}

template <typename T>
concept has_query_extra = requires(T& t, REFIID r, void** p) {
  { t.query_extra(r, p) } -> std::same_as<HRESULT>;
};

template <typename Derived>
constexpr bool listed_interfaces_only() noexcept {
  if constexpr (requires { Derived::kListedInterfacesOnly; })
    return Derived::kListedInterfacesOnly;
  else
    return false;
}

// Whether interface I of Derived's list answers `riid`.
template <typename Derived, typename I>
bool answers(REFIID riid) noexcept {
  if constexpr (listed_interfaces_only<Derived>())
    return riid == I::iid || (std::is_base_of_v<IDispatch, I> && riid == IID_IDispatch);
  else
    return iid_in_chain<I>(riid);
}

// The listed interface of `self` that answers `riid` into *ppv (no
// reference added); false when none does.
template <typename Derived, typename Self, typename I, typename... More>
bool find_interface(Self* self, REFIID riid, void** ppv) noexcept {
  if (answers<Derived, I>(riid)) {
    *ppv = static_cast<I*>(self);
    return true;
  }
  if constexpr (sizeof...(More) > 0)
    return find_interface<Derived, Self, More...>(self, riid, ppv);
  else
    return false;
}

// Counts an object in this library's live objects for as long as it lives.
// Hidden like this_module(): where the constructor is not inlined (Debug),
// an exported copy would be bound to the program's, and every library's
// objects would count in the program's module.
struct LiveObject {
  [[gnu::visibility("hidden")]] LiveObject() noexcept {
    this_module().objects.fetch_add(1, std::memory_order_relaxed);
  }
  [[gnu::visibility("hidden")]] ~LiveObject() { this_module().objects.fetch_sub(1, std::memory_order_relaxed); }
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
};
}  // namespace detail

template <typename Derived, typename First, typename... Rest>
class ComObject : public First, public Rest... {
  static_assert((std::is_base_of_v<IUnknown, First> && ... && std::is_base_of_v<IUnknown, Rest>),
                "ComObject lists COM interfaces only");

 public:
  ComObject() noexcept = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IUnknown::iid) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!detail::find_interface<Derived, ComObject, First, Rest...>(this, riid, ppv)) {
      if constexpr (detail::has_query_extra<Derived>) {
        return static_cast<Derived*>(this)->query_extra(riid, ppv);
      }
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  ULONG AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1); }

  ULONG Release() override {
    LONG n = refs_.fetch_sub(1, std::memory_order_release) - 1;
    if (n == 0) {
      std::atomic_thread_fence(std::memory_order_acquire);
      // Stabilise: a QueryInterface/Release pair from inside the destructor
      // must not delete twice.
      refs_.store(1, std::memory_order_relaxed);
      delete this;
    }
    return static_cast<ULONG>(n);
  }

  // The object as IUnknown (identity pointer).
  IUnknown* unknown() noexcept { return static_cast<IUnknown*>(static_cast<First*>(this)); }
  LONG ref_count() const noexcept { return refs_.load(); }

 protected:
  virtual ~ComObject() = default;

 private:
  [[no_unique_address]] detail::LiveObject live_;
  std::atomic<LONG> refs_{0};
};

// The base of a class that can be made on its own or as part of an outer
// object (aggregation), with the same interface list as ComObject:
//
//   class CThing final : public AggregatableObject<CThing, IThing, ISupportErrorInfo> { ... };
//   {CLSID_Thing, creator<CThing>}     // creator<> accepts an outer object
//
// The listed interfaces delegate IUnknown to the controlling unknown: the
// outer object when the object is aggregated, else the object's own
// non-delegating unknown. That inner unknown holds the reference count and
// answers QueryInterface as ComObject does, IUnknown being the inner
// unknown itself; the outer object holds it and hands out the inner
// object's interfaces, whose references then count on the outer object.
template <typename Derived, typename First, typename... Rest>
class AggregatableObject : public First, public Rest... {
  static_assert((std::is_base_of_v<IUnknown, First> && ... && std::is_base_of_v<IUnknown, Rest>),
                "AggregatableObject lists COM interfaces only");

 public:
  AggregatableObject() noexcept : inner_(this), outer_(&inner_) {}
  AggregatableObject(const AggregatableObject&) = delete;
  AggregatableObject& operator=(const AggregatableObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

  // The non-delegating unknown, which owns the object.
  IUnknown* inner_unknown() noexcept { return &inner_; }
  // The object's identity: the outer object, or the inner unknown.
  IUnknown* unknown() noexcept { return outer_; }
  bool aggregated() const noexcept { return outer_ != &inner_; }
  LONG ref_count() const noexcept { return inner_.refs.load(); }

  // Makes `outer` the controlling unknown. Only the creator calls it, on a
  // new object before anyone else sees it; the outer object is not held
  // (it holds this one).
  void aggregate_into(IUnknown* outer) noexcept {
    if (outer) outer_ = outer;
  }

 protected:
  virtual ~AggregatableObject() = default;

 private:
  HRESULT inner_query(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IUnknown::iid) {
      *ppv = &inner_;
      inner_.AddRef();
      return S_OK;
    }
    if (!detail::find_interface<Derived, AggregatableObject, First, Rest...>(this, riid, ppv)) {
      if constexpr (detail::has_query_extra<Derived>) {
        return static_cast<Derived*>(this)->query_extra(riid, ppv);
      }
      return E_NOINTERFACE;
    }
    AddRef();  // on the controlling unknown, as the interface's users will
    return S_OK;
  }

  struct Inner final : IUnknown {
    explicit Inner(AggregatableObject* object) noexcept : self(object) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return self->inner_query(riid, ppv); }
    ULONG AddRef() override { return static_cast<ULONG>(refs.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override {
      const LONG n = refs.fetch_sub(1, std::memory_order_release) - 1;
      if (n == 0) {
        std::atomic_thread_fence(std::memory_order_acquire);
        refs.store(1, std::memory_order_relaxed);  // stabilise during destruction
        delete self;
      }
      return static_cast<ULONG>(n);
    }
    AggregatableObject* self;
    std::atomic<LONG> refs{0};
  };

  [[no_unique_address]] detail::LiveObject live_;
  Inner inner_;
  IUnknown* outer_;
};

// Creates an object with one reference held by the returned pointer.
// Constructors must not throw past this point: E_OUTOFMEMORY is the only
// failure, reported as a null pointer.
template <typename T, typename... Args>
ComPtr<T> make_object(Args&&... args) {
  T* p = new (std::nothrow) T(std::forward<Args>(args)...);
  return ComPtr<T>(p);
}

// Creates an object and hands it out as interface `riid` ([out] pointer
// semantics: *ppv is null on failure).
template <typename T, typename... Args>
HRESULT create_object(REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<T> obj = make_object<T>(std::forward<Args>(args)...);
  if (!obj) return E_OUTOFMEMORY;
  return obj->QueryInterface(riid, ppv);
}

// Creates an object for a maker that is no class factory (an environment
// that makes its managers in place) and hands it out as the interface of
// `out`, null on failure. `ready`, when given, says whether the object holds
// what its constructor had to make; one that does not is released unseen
// and the result is E_OUTOFMEMORY, as when the object itself cannot be made.
template <typename T, typename I, typename Ready = std::nullptr_t>
HRESULT create_in_place(I** out, Ready ready = nullptr) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<T> obj = make_object<T>();
  if (!obj) return E_OUTOFMEMORY;
  if constexpr (!std::is_null_pointer_v<Ready>) {
    if (!ready(*obj)) return E_OUTOFMEMORY;
  }
  return obj->QueryInterface(I::iid, reinterpret_cast<void**>(out));
}

// ---------------------------------------------------------------- error information

// Sets the thread's error information (description, source, interface) and
// returns `hr`, so a method can end with `return report_error(...)`.
HRESULT report_error(HRESULT hr, std::u16string_view description, std::u16string_view source = {},
                     REFIID iid = GUID_NULL);
HRESULT report_error(HRESULT hr, std::string_view description_utf8, std::string_view source_utf8 = {},
                     REFIID iid = GUID_NULL);

// The description of the thread's current error information, which stays set.
std::u16string current_error_description();

// ISupportErrorInfo for a fixed list of interfaces; mix it into ComObject's
// list as `SupportErrorInfo<IFoo, IBar>` after the interfaces.
template <typename... Interfaces>
struct SupportErrorInfo : ISupportErrorInfo {
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return ((riid == Interfaces::iid) || ...) ? S_OK : S_FALSE;
  }
};

}  // namespace orvane::com
