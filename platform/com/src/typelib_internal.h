// What the three parts of the type-library runtime share: the ITypeLib and
// ITypeInfo objects served from a generated table (typeinfo.cpp), Invoke
// over type information (dispatch.cpp) and registration in the registry
// (typelib_registration.cpp). Private to liborvanecom.
//
// Design notes.
//  - A table is static data of the shared library that carries it; that
//    library is loaded once and never unloaded, so the table outlives every
//    object here. One TypeLibImpl exists per table; it is cached for the
//    life of the process (the cache holds one reference).
//  - The ITypeInfo objects belong to their TypeLibImpl and count their
//    references on it, so a client holding only an ITypeInfo keeps the
//    library alive and no reference cycle exists.
//  - Descriptions handed out (TYPEATTR, FUNCDESC, VARDESC, TLIBATTR) are
//    allocated per call with the memory their pointers need and freed by
//    the matching Release* call.
//  - Invoke prepares, for every parameter, a pointer to a value of exactly
//    the parameter's C++ type and calls the member's generated thunk, which
//    makes the virtual call; no hand-written calling-convention code.
#pragma once

#include "orvane/com/typeinfo.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvane/com/guid.h"
#include "orvane/com/object.h"
#include "orvane/com/ptr.h"
#include "orvane/os/registry.h"

#pragma GCC visibility push(hidden)

namespace orvane::com::typelib_impl {

namespace tl = orvane::com::typelib;
using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::to_u16;
using orvane::com::to_utf8;

// This bit marks an HREFTYPE as an index into the externals, the remaining bits being that index.
// Plain values are indexes into the library's own types, so these must stay below 0x40000000 for
// the two ranges not to overlap.
inline constexpr HREFTYPE kExternalRef = 0x40000000u;
inline constexpr MEMBERID kVarIdBase = 0x40000000;
inline constexpr const char* kPlatformKey = "win32";
// The automation marshallers that interface entries name.
inline constexpr const char* kPSOAInterface = "{00020424-0000-0000-C000-000000000046}";
inline constexpr const char* kPSDispatch = "{00020420-0000-0000-C000-000000000046}";

// Only A to Z are folded, by adding 32 ('A' 65 becomes 'a' 97). Every other code unit is returned
// as it is, so accented letters must match exactly. One unit always maps to one unit, which keeps
// lengths unchanged.
inline char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Compares a UTF-8 table name with a caller's UTF-16 name, ignoring ASCII case. Lengths are
// compared in UTF-16 units after conversion, and IsName relies on a match meaning equal length. A
// null on either side never matches, not even another null.
inline bool same_name(const char* utf8, const OLECHAR* name) {
  if (!utf8 || !name) return false;
  std::u16string a = to_u16(utf8);
  std::u16string_view b(name);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// A null source gives a null BSTR, so a table entry without help text reads as no string rather
// than as a failure. The caller owns the result.
inline BSTR make_bstr(const char* utf8) {
  if (!utf8) return nullptr;
  std::u16string s = to_u16(utf8);
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

inline std::string utf8_of(LPCOLESTR s) { return s ? to_utf8(std::u16string_view(s)) : std::string(); }

// Sixteen bytes are ample: a 32-bit value prints as at most eight hex digits plus the terminator.
inline std::string hex_lower(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

inline bool is_interface_kind(TYPEKIND k) { return k == TKIND_INTERFACE || k == TKIND_DISPATCH; }

class TypeLibImpl;

class TypeLibImpl;

// ---------------------------------------------------------------- ITypeInfo

class TypeInfoImpl final : public ITypeInfo {
 public:
  // index >= 0: Library::types[index]; index < 0: externals[-(1 + index)].
  TypeInfoImpl(TypeLibImpl* lib, int index) : lib_(lib), index_(index) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_ITypeInfo) return E_NOINTERFACE;
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetTypeAttr(TYPEATTR** pp) override;
  // The output is cleared before the error is returned, so a caller that releases whatever it got
  // back finds null. The other unsupported queries here do the same.
  HRESULT GetTypeComp(ITypeComp** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetFuncDesc(UINT index, FUNCDESC** pp) override;
  HRESULT GetVarDesc(UINT index, VARDESC** pp) override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT cmax, UINT* pc) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* p) override;
  HRESULT GetImplTypeFlags(UINT index, INT* p) override;
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT c, MEMBERID* ids) override;
  HRESULT Invoke(void* self, MEMBERID memid, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                 UINT* argerr) override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override;
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR* dll, BSTR* name, WORD* ord) override {
    if (dll) *dll = nullptr;
    if (name) *name = nullptr;
    if (ord) *ord = 0;
    return TYPE_E_BADMODULEKIND;
  }
  HRESULT GetRefTypeInfo(HREFTYPE href, ITypeInfo** pp) override;
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  // Succeeds with a null string, unlike the neighbouring stubs that report an error. Here a null
  // output pointer is the only failure.
  HRESULT GetMops(MEMBERID, BSTR* p) override {
    if (!p) return E_INVALIDARG;
    *p = nullptr;
    return S_OK;
  }
  HRESULT GetContainingTypeLib(ITypeLib** pp, UINT* pindex) override;
  void ReleaseTypeAttr(TYPEATTR* p) override;
  void ReleaseFuncDesc(FUNCDESC* p) override;
  void ReleaseVarDesc(VARDESC* p) override;

 private:
  const tl::Type* type() const;
  const tl::External* external() const;
  const tl::Member* find_member(MEMBERID memid, INVOKEKIND kind) const;
  const tl::Member* find_any(MEMBERID memid) const;

  TypeLibImpl* lib_;
  int index_;
};

// ---------------------------------------------------------------- ITypeLib

class TypeLibImpl final : public ITypeLib {
 public:
  // The table's order is kept, so infos_[i] describes types[i]. Externals get negative indexes:
  // external 0 is built with -1, external 1 with -2. info() and href() undo the same mapping, so
  // the three must change together.
  explicit TypeLibImpl(const tl::Library* table) : table_(table) {
    infos_.reserve(table->ctypes);
    for (std::uint32_t i = 0; i < table->ctypes; ++i)
      infos_.push_back(std::make_unique<TypeInfoImpl>(this, static_cast<int>(i)));
    for (std::uint32_t i = 0; i < table->cexternals; ++i)
      externals_.push_back(std::make_unique<TypeInfoImpl>(this, -1 - static_cast<int>(i)));
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_ITypeLib) return E_NOINTERFACE;
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1) + 1); }
  // The new count is held in a local because the members are gone after the delete; nothing may
  // touch this object past that point.
  ULONG Release() override {
    LONG n = refs_.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  UINT GetTypeInfoCount() override { return table_->ctypes; }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (index >= table_->ctypes) return TYPE_E_ELEMENTNOTFOUND;
    *pp = infos_[index].get();
    (*pp)->AddRef();
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* p) override {
    if (!p) return E_INVALIDARG;
    if (index >= table_->ctypes) return TYPE_E_ELEMENTNOTFOUND;
    *p = table_->types[index].kind;
    return S_OK;
  }
  // Types without a GUID are skipped, so their guid field is never compared. The first match in
  // table order wins, and GetTypeInfo adds the reference the caller receives.
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    for (std::uint32_t i = 0; i < table_->ctypes; ++i)
      if (table_->types[i].has_guid && table_->types[i].guid == guid) return GetTypeInfo(i, pp);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The braces fill TLIBATTR in its declaration order. This description points at no further
  // memory, so it is a plain allocation outside blocks_, and ReleaseTLibAttr simply deletes it. A
  // failed allocation stores null in the output and returns E_OUTOFMEMORY.
  HRESULT GetLibAttr(TLIBATTR** pp) override {
    if (!pp) return E_INVALIDARG;
    auto* a = new (std::nothrow) TLIBATTR{table_->libid, table_->lcid, SYS_WIN32, table_->major, table_->minor,
                                          table_->flags};
    *pp = a;
    return a ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetTypeComp(ITypeComp** pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
    const char* n;
    const char* h;
    // Index -1 means the library itself; 0 and up select a type. The sign is tested before the
    // cast, since a negative index would otherwise turn into a huge unsigned one. Each output may
    // be null if the caller does not want it.
    if (index == -1) {
      n = table_->name, h = table_->help;
    } else if (index >= 0 && static_cast<std::uint32_t>(index) < table_->ctypes) {
      n = table_->types[index].name, h = table_->types[index].help;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = make_bstr(n);
    if (doc) *doc = make_bstr(h);
    if (ctx) *ctx = 0;
    if (file) *file = nullptr;
    return S_OK;
  }
  // Looks through type, member and constant names in table order and stops at the first match. An
  // unknown name is not an error: the call returns S_OK with found set to FALSE. On a match the
  // caller's buffer is overwritten with the table's spelling, so "getitem" becomes "GetItem" if
  // the table has it that way; the buffer must be writable.
  HRESULT IsName(LPOLESTR name, ULONG, BOOL* found) override {
    if (!name || !found) return E_INVALIDARG;
    *found = FALSE;
    const char* spelled = nullptr;
    for (std::uint32_t i = 0; i < table_->ctypes && !spelled; ++i) {
      const tl::Type& t = table_->types[i];
      if (same_name(t.name, name)) spelled = t.name;
      for (std::uint16_t m = 0; m < t.cmembers && !spelled; ++m)
        if (same_name(t.members[m].name, name)) spelled = t.members[m].name;
      for (std::uint16_t c = 0; c < t.cconstants && !spelled; ++c)
        if (same_name(t.constants[c].name, name)) spelled = t.constants[c].name;
    }
    if (!spelled) return S_OK;
    *found = TRUE;
    std::u16string s = to_u16(spelled);
    // No terminator is copied; the one already in the caller's buffer stays in place.
    std::memcpy(name, s.data(), s.size() * sizeof(char16_t));  // same length: only the case differs
    return S_OK;
  }
  // On entry *pcFound is the capacity of both arrays, on return the number of entries filled. With
  // a capacity of 0 the arrays may be null and nothing is searched. The caller must release each
  // returned ITypeInfo.
  HRESULT FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* pcFound) override {
    if (!name || !pcFound || (*pcFound && (!infos || !ids))) return E_INVALIDARG;
    USHORT want = *pcFound, n = 0;
    for (std::uint32_t i = 0; i < table_->ctypes && n < want; ++i) {
      const tl::Type& t = table_->types[i];
      std::optional<MEMBERID> id;
      // A match on the type's own name is reported as MEMBERID_NIL and stops the member search
      // below, so a type takes at most one slot even if several of its members share the name.
      if (same_name(t.name, name)) id = MEMBERID_NIL;
      for (std::uint16_t m = 0; m < t.cmembers && !id; ++m)
        if (same_name(t.members[m].name, name)) id = t.members[m].memid;
      if (!id) continue;
      infos[n] = infos_[i].get();
      infos[n]->AddRef();
      ids[n] = *id;
      ++n;
    }
    *pcFound = n;
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* p) override { delete p; }

  const tl::Library* table() const { return table_; }
  TypeInfoImpl* info(int index) {
    // Any index is accepted, and one out of range gives null. For negative ones, -1 maps to
    // externals_[0] and -3 to externals_[2]. The pointer is borrowed: no reference is added.
    if (index >= 0) return static_cast<std::uint32_t>(index) < infos_.size() ? infos_[index].get() : nullptr;
    size_t j = static_cast<size_t>(-1 - index);
    return j < externals_.size() ? externals_[j].get() : nullptr;
  }
  // A reference of 3 stays 3, -1 becomes 0x40000000 and -2 becomes 0x40000001.
  HREFTYPE href(std::int32_t ref) const {
    return ref >= 0 ? static_cast<HREFTYPE>(ref) : (kExternalRef | static_cast<HREFTYPE>(-1 - ref));
  }

  // Descriptions handed out, kept until their Release* call.
  struct Block {
    // Deques, because descriptions point at single elements and push_back on a deque leaves
    // existing elements where they are. A vector could move them and leave lptdesc dangling.
    std::deque<TYPEDESC> typedescs;
    std::deque<PARAMDESCEX> defaults;
    // Contiguous storage, as FUNCDESC expects an array of parameters. Growing the vector after its
    // address has been taken would invalidate that pointer.
    std::vector<ELEMDESC> elems;
    std::deque<VARIANT> values;
    TYPEATTR attr{};
    FUNCDESC func{};
    VARDESC var{};
    // VARIANTs may own strings or interface pointers that the containers know nothing about, so
    // they are cleared by hand before the memory goes.
    ~Block() {
      for (PARAMDESCEX& d : defaults) VariantClear(&d.varDefaultValue);
      for (VARIANT& v : values) VariantClear(&v);
    }
  };
  template <typename T>
  T* keep(std::unique_ptr<Block> block, T Block::*which) {
    // The address handed out is that of a member inside the heap block. Moving the unique_ptr into
    // the map does not move the block, so the pointer stays valid, and it doubles as the key by
    // which forget() finds the block.
    T* p = &((*block).*which);
    std::lock_guard lock(mutex_);
    blocks_[p] = std::move(block);
    return p;
  }
  void forget(const void* p) {
    // Declared before the lock, so it is destroyed after the lock is released. The block's
    // VariantClear calls, which may run foreign Release code, therefore happen outside the mutex
    // and cannot deadlock by coming back here. A pointer that is not in the map is ignored.
    std::unique_ptr<Block> dead;
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(p);
    if (it != blocks_.end()) {
      dead = std::move(it->second);
      blocks_.erase(it);
    }
  }

  // Builds the type from the inside out: first the base type, then one VT_PTR layer per star.
  // Inner layers live in the pool and only the outermost is returned by value, so the pool must
  // live as long as the result is used.
  TYPEDESC build(const tl::TypeRef& r, std::deque<TYPEDESC>& pool) const {
    TYPEDESC cur{};
    if (r.vt == VT_USERDEFINED) {
      cur.vt = VT_USERDEFINED;
      cur.hreftype = href(r.ref);
    } else if (r.vt == VT_SAFEARRAY) {
      // The element type needs a descriptor of its own, because a VT_SAFEARRAY descriptor points
      // to its element. Here r.ref belongs to the element, not to the array.
      TYPEDESC elem{};
      elem.vt = r.elem_vt;
      if (r.elem_vt == VT_USERDEFINED) elem.hreftype = href(r.ref);
      pool.push_back(elem);
      cur.vt = VT_SAFEARRAY;
      cur.lptdesc = &pool.back();
    } else {
      cur.vt = r.vt;
    }
    // VT_UNKNOWN and VT_DISPATCH already stand for an interface pointer, so their first star adds
    // no layer. IUnknown** has 2 stars and gives one VT_PTR around VT_UNKNOWN, while long** gives
    // two around VT_I4.
    int n = r.stars - ((r.vt == VT_UNKNOWN || r.vt == VT_DISPATCH) ? 1 : 0);
    for (int i = 0; i < n; ++i) {
      pool.push_back(cur);
      TYPEDESC p{};
      p.vt = VT_PTR;
      p.lptdesc = &pool.back();
      cur = p;
    }
    return cur;
  }

 private:
  // Private, so that the object can only be destroyed through Release; it must be created with
  // new.
  ~TypeLibImpl() = default;

  const tl::Library* table_;
  std::vector<std::unique_ptr<TypeInfoImpl>> infos_;
  std::vector<std::unique_ptr<TypeInfoImpl>> externals_;
  // Starts at zero: the creator has to call AddRef before handing the object out, as a Release
  // without it would take the count to -1 and never delete.
  std::atomic<LONG> refs_{0};
  // Guards blocks_ only. The table and the two info vectors do not change after construction and
  // are read without it.
  std::mutex mutex_;
  std::unordered_map<const void*, std::unique_ptr<Block>> blocks_;
};

// The library interface and its library bases, most derived first.
std::vector<const tl::Type*> chain(const tl::Library* lib, const tl::Type* t);
// A parameter's default value as a VARIANT.
void set_default(VARIANT& v, const tl::DefaultValue& d);
// The one TypeLibImpl of a table (made at first use, kept for the process).
HRESULT library_of(const tl::Library* table, ITypeLib** pp);

inline std::string key_of(REFGUID g) { return "TypeLib\\" + orvane::com::guid_to_string(g); }
// Both parts are hexadecimal, so version 1.10 becomes "1.a". Registering and unregistering both
// build the key from this text and must agree on it.
inline std::string version_text(WORD major, WORD minor) { return hex_lower(major) + "." + hex_lower(minor); }

}  // namespace orvane::com::typelib_impl

#pragma GCC visibility pop
