// The type-library runtime: ITypeLib and ITypeInfo served from the table
// that the type-library generator writes, loading by path and through the
// registry, registration and unregistration, and IDispatch::Invoke over
// type information (DispInvoke).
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

namespace tl = orvane::com::typelib;
using orvane::com::Bstr;
using orvane::com::ComPtr;
using orvane::com::to_u16;
using orvane::com::to_utf8;

namespace {

constexpr HREFTYPE kExternalRef = 0x40000000u;
constexpr MEMBERID kVarIdBase = 0x40000000;
constexpr const char* kPlatformKey = "win32";
// The automation marshallers that interface entries name.
constexpr const char* kPSOAInterface = "{00020424-0000-0000-C000-000000000046}";
constexpr const char* kPSDispatch = "{00020420-0000-0000-C000-000000000046}";

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool same_name(const char* utf8, const OLECHAR* name) {
  if (!utf8 || !name) return false;
  std::u16string a = to_u16(utf8);
  std::u16string_view b(name);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

BSTR make_bstr(const char* utf8) {
  if (!utf8) return nullptr;
  std::u16string s = to_u16(utf8);
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

std::string utf8_of(LPCOLESTR s) { return s ? to_utf8(std::u16string_view(s)) : std::string(); }

std::string hex_lower(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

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
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    for (std::uint32_t i = 0; i < table_->ctypes; ++i)
      if (table_->types[i].has_guid && table_->types[i].guid == guid) return GetTypeInfo(i, pp);
    return TYPE_E_ELEMENTNOTFOUND;
  }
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
    std::memcpy(name, s.data(), s.size() * sizeof(char16_t));  // same length: only the case differs
    return S_OK;
  }
  HRESULT FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* pcFound) override {
    if (!name || !pcFound || (*pcFound && (!infos || !ids))) return E_INVALIDARG;
    USHORT want = *pcFound, n = 0;
    for (std::uint32_t i = 0; i < table_->ctypes && n < want; ++i) {
      const tl::Type& t = table_->types[i];
      std::optional<MEMBERID> id;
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
    if (index >= 0) return static_cast<std::uint32_t>(index) < infos_.size() ? infos_[index].get() : nullptr;
    size_t j = static_cast<size_t>(-1 - index);
    return j < externals_.size() ? externals_[j].get() : nullptr;
  }
  HREFTYPE href(std::int32_t ref) const {
    return ref >= 0 ? static_cast<HREFTYPE>(ref) : (kExternalRef | static_cast<HREFTYPE>(-1 - ref));
  }

  // Descriptions handed out, kept until their Release* call.
  struct Block {
    std::deque<TYPEDESC> typedescs;
    std::deque<PARAMDESCEX> defaults;
    std::vector<ELEMDESC> elems;
    std::deque<VARIANT> values;
    TYPEATTR attr{};
    FUNCDESC func{};
    VARDESC var{};
    ~Block() {
      for (PARAMDESCEX& d : defaults) VariantClear(&d.varDefaultValue);
      for (VARIANT& v : values) VariantClear(&v);
    }
  };
  template <typename T>
  T* keep(std::unique_ptr<Block> block, T Block::*which) {
    T* p = &((*block).*which);
    std::lock_guard lock(mutex_);
    blocks_[p] = std::move(block);
    return p;
  }
  void forget(const void* p) {
    std::unique_ptr<Block> dead;
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(p);
    if (it != blocks_.end()) {
      dead = std::move(it->second);
      blocks_.erase(it);
    }
  }

  TYPEDESC build(const tl::TypeRef& r, std::deque<TYPEDESC>& pool) const {
    TYPEDESC cur{};
    if (r.vt == VT_USERDEFINED) {
      cur.vt = VT_USERDEFINED;
      cur.hreftype = href(r.ref);
    } else if (r.vt == VT_SAFEARRAY) {
      TYPEDESC elem{};
      elem.vt = r.elem_vt;
      if (r.elem_vt == VT_USERDEFINED) elem.hreftype = href(r.ref);
      pool.push_back(elem);
      cur.vt = VT_SAFEARRAY;
      cur.lptdesc = &pool.back();
    } else {
      cur.vt = r.vt;
    }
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
  ~TypeLibImpl() = default;

  const tl::Library* table_;
  std::vector<std::unique_ptr<TypeInfoImpl>> infos_;
  std::vector<std::unique_ptr<TypeInfoImpl>> externals_;
  std::atomic<LONG> refs_{0};
  std::mutex mutex_;
  std::unordered_map<const void*, std::unique_ptr<Block>> blocks_;
};

ULONG TypeInfoImpl::AddRef() { return lib_->AddRef(); }
ULONG TypeInfoImpl::Release() { return lib_->Release(); }

const tl::Type* TypeInfoImpl::type() const { return index_ >= 0 ? &lib_->table()->types[index_] : nullptr; }
const tl::External* TypeInfoImpl::external() const {
  return index_ < 0 ? &lib_->table()->externals[-1 - index_] : nullptr;
}

bool is_interface_kind(TYPEKIND k) { return k == TKIND_INTERFACE || k == TKIND_DISPATCH; }

// The library interface and its library bases, most derived first.
std::vector<const tl::Type*> chain(const tl::Library* lib, const tl::Type* t) {
  std::vector<const tl::Type*> out;
  while (t && is_interface_kind(t->kind) && out.size() < 64) {
    out.push_back(t);
    t = t->base >= 0 ? &lib->types[t->base] : nullptr;
  }
  return out;
}

const tl::Member* TypeInfoImpl::find_member(MEMBERID memid, INVOKEKIND kind) const {
  for (const tl::Type* t : chain(lib_->table(), type()))
    for (std::uint16_t i = 0; i < t->cmembers; ++i)
      if (t->members[i].memid == memid && t->members[i].invkind == kind) return &t->members[i];
  return nullptr;
}

const tl::Member* TypeInfoImpl::find_any(MEMBERID memid) const {
  for (const tl::Type* t : chain(lib_->table(), type()))
    for (std::uint16_t i = 0; i < t->cmembers; ++i)
      if (t->members[i].memid == memid) return &t->members[i];
  return nullptr;
}

HRESULT TypeInfoImpl::GetTypeAttr(TYPEATTR** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  auto block = std::make_unique<TypeLibImpl::Block>();
  TYPEATTR& a = block->attr;
  const tl::Library* lib = lib_->table();
  a.lcid = lib->lcid;
  a.memidConstructor = MEMBERID_NIL;
  a.memidDestructor = MEMBERID_NIL;
  a.wMajorVerNum = lib->major;
  a.wMinorVerNum = lib->minor;
  a.cbAlignment = sizeof(void*);
  if (const tl::Type* t = type()) {
    a.guid = t->guid;
    a.typekind = t->kind;
    a.wTypeFlags = t->flags;
    a.cFuncs = t->cmembers;
    a.cVars = t->kind == TKIND_ENUM ? t->cconstants : t->cfields;
    if (is_interface_kind(t->kind)) {
      a.cImplTypes = 1;
      a.cbSizeVft = static_cast<WORD>(t->vtable_slots * sizeof(void*));
      a.cbSizeInstance = sizeof(void*);
    } else if (t->kind == TKIND_COCLASS) {
      a.cImplTypes = t->cimpls;
      a.cbSizeInstance = sizeof(void*);
    } else {
      a.cbSizeInstance = t->size;
      if (t->kind == TKIND_ENUM) a.cbAlignment = 4;
    }
    if (t->kind == TKIND_ALIAS) a.tdescAlias = lib_->build(t->alias, block->typedescs);
  } else {
    const tl::External* e = external();
    a.guid = e->guid;
    a.typekind = e->kind;
    a.cbSizeInstance = e->kind == TKIND_ENUM ? 4 : sizeof(void*);
    if (e->kind == TKIND_INTERFACE) {
      bool disp = std::strcmp(e->name, "IDispatch") == 0;
      bool unk = std::strcmp(e->name, "IUnknown") == 0;
      a.cImplTypes = unk ? 0 : 1;
      if (unk) a.cbSizeVft = 3 * sizeof(void*);
      if (disp) a.cbSizeVft = 7 * sizeof(void*), a.wTypeFlags = TYPEFLAG_FDISPATCHABLE;
    }
  }
  *pp = lib_->keep(std::move(block), &TypeLibImpl::Block::attr);
  return S_OK;
}

void TypeInfoImpl::ReleaseTypeAttr(TYPEATTR* p) { lib_->forget(p); }
void TypeInfoImpl::ReleaseFuncDesc(FUNCDESC* p) { lib_->forget(p); }
void TypeInfoImpl::ReleaseVarDesc(VARDESC* p) { lib_->forget(p); }

void set_default(VARIANT& v, const tl::DefaultValue& d) {
  VariantInit(&v);
  switch (d.kind) {
    case tl::DefaultKind::integer:
      v.vt = VT_I4, v.lVal = static_cast<LONG>(d.integer);
      break;
    case tl::DefaultKind::real:
      v.vt = VT_R8, v.dblVal = d.real;
      break;
    case tl::DefaultKind::text:
      v.vt = VT_BSTR, v.bstrVal = make_bstr(d.text);
      break;
    case tl::DefaultKind::boolean:
      v.vt = VT_BOOL, v.boolVal = d.integer ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case tl::DefaultKind::none:
      break;
  }
}

HRESULT TypeInfoImpl::GetFuncDesc(UINT index, FUNCDESC** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  const tl::Type* t = type();
  if (!t || index >= t->cmembers) return TYPE_E_ELEMENTNOTFOUND;
  const tl::Member& m = t->members[index];
  auto block = std::make_unique<TypeLibImpl::Block>();
  FUNCDESC& f = block->func;
  f.memid = m.memid;
  f.funckind = t->kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
  f.invkind = static_cast<INVOKEKIND>(m.invkind);
  f.callconv = CC_STDCALL;
  f.cParams = static_cast<SHORT>(m.cparams);
  f.oVft = static_cast<SHORT>(m.slot >= 0 ? m.slot * sizeof(void*) : 0);
  f.elemdescFunc.tdesc = lib_->build(m.ret, block->typedescs);
  block->elems.resize(m.cparams);
  for (std::uint16_t i = 0; i < m.cparams; ++i) {
    const tl::Param& p = m.params[i];
    ELEMDESC& e = block->elems[i];
    e.tdesc = lib_->build(p.type, block->typedescs);
    e.paramdesc.wParamFlags = p.flags;
    e.paramdesc.pparamdescex = nullptr;
    if (p.flags & PARAMFLAG_FOPT) ++f.cParamsOpt;
    if ((p.flags & PARAMFLAG_FHASDEFAULT) && p.def.kind != tl::DefaultKind::none) {
      block->defaults.push_back(PARAMDESCEX{sizeof(PARAMDESCEX), {}});
      set_default(block->defaults.back().varDefaultValue, p.def);
      e.paramdesc.pparamdescex = &block->defaults.back();
    }
  }
  f.lprgelemdescParam = m.cparams ? block->elems.data() : nullptr;
  *pp = lib_->keep(std::move(block), &TypeLibImpl::Block::func);
  return S_OK;
}

HRESULT TypeInfoImpl::GetVarDesc(UINT index, VARDESC** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  const tl::Type* t = type();
  if (!t) return TYPE_E_ELEMENTNOTFOUND;
  auto block = std::make_unique<TypeLibImpl::Block>();
  VARDESC& v = block->var;
  v.memid = kVarIdBase + static_cast<MEMBERID>(index);
  if (t->kind == TKIND_ENUM && index < t->cconstants) {
    v.varkind = VAR_CONST;
    block->values.emplace_back();
    VARIANT& val = block->values.back();
    VariantInit(&val);
    val.vt = VT_I4;
    val.lVal = t->constants[index].value;
    v.lpvarValue = &val;
    v.elemdescVar.tdesc.vt = VT_I4;
  } else if (t->kind == TKIND_RECORD && index < t->cfields) {
    v.varkind = VAR_PERINSTANCE;
    v.oInst = static_cast<ULONG>(t->fields[index].offset);
    v.elemdescVar.tdesc = lib_->build(t->fields[index].type, block->typedescs);
  } else {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  *pp = lib_->keep(std::move(block), &TypeLibImpl::Block::var);
  return S_OK;
}

HRESULT TypeInfoImpl::GetNames(MEMBERID memid, BSTR* names, UINT cmax, UINT* pc) {
  if (!pc || (cmax && !names)) return E_INVALIDARG;
  *pc = 0;
  const tl::Type* t = type();
  if (!t) return TYPE_E_ELEMENTNOTFOUND;
  if (memid >= kVarIdBase && memid < kVarIdBase + 0x10000) {
    UINT i = static_cast<UINT>(memid - kVarIdBase);
    const char* n = t->kind == TKIND_ENUM && i < t->cconstants ? t->constants[i].name
                    : t->kind == TKIND_RECORD && i < t->cfields ? t->fields[i].name
                                                                 : nullptr;
    if (n) {
      if (cmax) names[0] = make_bstr(n), *pc = 1;
      return S_OK;
    }
  }
  const tl::Member* m = find_any(memid);
  if (!m) return TYPE_E_ELEMENTNOTFOUND;
  UINT count = 0;
  if (count < cmax) names[count++] = make_bstr(m->name);
  // The value of a property put has no name of its own.
  UINT nparams = m->cparams - ((m->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && m->cparams ? 1 : 0);
  for (UINT i = 0; i < nparams && count < cmax; ++i) names[count++] = make_bstr(m->params[i].name);
  *pc = count;
  return S_OK;
}

HRESULT TypeInfoImpl::GetRefTypeOfImplType(UINT index, HREFTYPE* p) {
  if (!p) return E_INVALIDARG;
  const tl::Type* t = type();
  if (!t) {
    const tl::External* e = external();
    if (e->kind == TKIND_INTERFACE && std::strcmp(e->name, "IDispatch") == 0 && index == 0) {
      // IDispatch derives from IUnknown, the first external.
      *p = kExternalRef | 0;
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  if (is_interface_kind(t->kind)) {
    if (index == 0) {
      *p = lib_->href(t->base);
      return S_OK;
    }
    if (index == static_cast<UINT>(-1) && (t->flags & TYPEFLAG_FDUAL)) {
      *p = static_cast<HREFTYPE>(index_);
      return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  if (t->kind == TKIND_COCLASS && index < t->cimpls) {
    *p = lib_->href(t->impls[index].ref);
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoImpl::GetImplTypeFlags(UINT index, INT* p) {
  if (!p) return E_INVALIDARG;
  *p = 0;
  const tl::Type* t = type();
  if (t && t->kind == TKIND_COCLASS && index < t->cimpls) {
    *p = t->impls[index].flags;
    return S_OK;
  }
  if (t && is_interface_kind(t->kind) && index == 0) return S_OK;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfoImpl::GetIDsOfNames(LPOLESTR* names, UINT c, MEMBERID* ids) {
  if (!names || !ids || c == 0) return E_INVALIDARG;
  for (UINT i = 0; i < c; ++i) ids[i] = MEMBERID_NIL;
  const tl::Type* t = type();
  if (!t) return DISP_E_UNKNOWNNAME;
  std::vector<const tl::Member*> same;  // every member of that name (a property's getter and setters)
  for (const tl::Type* ct : chain(lib_->table(), t)) {
    for (std::uint16_t i = 0; i < ct->cmembers; ++i)
      if (same_name(ct->members[i].name, names[0])) same.push_back(&ct->members[i]);
    if (!same.empty()) break;
  }
  if (same.empty()) return DISP_E_UNKNOWNNAME;
  ids[0] = same.front()->memid;
  HRESULT hr = S_OK;
  for (UINT n = 1; n < c; ++n) {
    bool found = false;
    for (const tl::Member* m : same) {
      for (std::uint16_t i = 0; i < m->cparams && !found; ++i)
        if (same_name(m->params[i].name, names[n])) ids[n] = static_cast<MEMBERID>(i), found = true;
      if (found) break;
    }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeInfoImpl::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) {
  const char* n = nullptr;
  const char* h = nullptr;
  if (const tl::Type* t = type()) {
    if (memid == MEMBERID_NIL) {
      n = t->name, h = t->help;
    } else if (const tl::Member* m = find_any(memid)) {
      n = m->name, h = m->help;
    } else if (memid >= kVarIdBase && memid < kVarIdBase + 0x10000) {
      UINT i = static_cast<UINT>(memid - kVarIdBase);
      if (t->kind == TKIND_ENUM && i < t->cconstants)
        n = t->constants[i].name, h = t->constants[i].help;
      else if (t->kind == TKIND_RECORD && i < t->cfields)
        n = t->fields[i].name;
    }
  } else if (memid == MEMBERID_NIL) {
    n = external()->name;
  }
  if (!n) return TYPE_E_ELEMENTNOTFOUND;
  if (name) *name = make_bstr(n);
  if (doc) *doc = make_bstr(h);
  if (ctx) *ctx = 0;
  if (file) *file = nullptr;
  return S_OK;
}

HRESULT TypeInfoImpl::GetRefTypeInfo(HREFTYPE href, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  int index = (href & kExternalRef) ? -1 - static_cast<int>(href & ~kExternalRef) : static_cast<int>(href);
  TypeInfoImpl* info = lib_->info(index);
  if (!info) return TYPE_E_ELEMENTNOTFOUND;
  *pp = info;
  info->AddRef();
  return S_OK;
}

HRESULT TypeInfoImpl::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  const tl::Type* t = type();
  if (!t || t->kind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
  return CoCreateInstance(t->guid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
}

HRESULT TypeInfoImpl::GetContainingTypeLib(ITypeLib** pp, UINT* pindex) {
  if (!pp) return E_INVALIDARG;
  *pp = lib_;
  lib_->AddRef();
  if (pindex) *pindex = index_ >= 0 ? static_cast<UINT>(index_) : 0;
  return S_OK;
}

// ---------------------------------------------------------------- Invoke

// What a parameter's type means for a VARIANT.
struct ValueType {
  enum Kind { scalar, variant, object, array, guid, record, unsupported } kind = unsupported;
  VARTYPE vt = VT_EMPTY;  // the VARIANT type that carries the value
  GUID iid = GUID_NULL;   // object
  int depth = 0;          // pointers beyond the value: 0 by value, 1 a pointer to it
};

ValueType resolve(const tl::Library* lib, const tl::TypeRef& r, int extra_stars = 0, int nesting = 0) {
  ValueType v;
  int stars = r.stars + extra_stars;
  int folded = 0;
  switch (r.vt) {
    case VT_USERDEFINED:
      if (r.ref >= 0) {
        const tl::Type& t = lib->types[r.ref];
        if (t.kind == TKIND_ENUM) {
          v.kind = ValueType::scalar, v.vt = VT_I4;
        } else if (t.kind == TKIND_RECORD) {
          v.kind = ValueType::record;
        } else if (is_interface_kind(t.kind)) {
          v.kind = ValueType::object, v.iid = t.guid, folded = 1;
          v.vt = (t.flags & TYPEFLAG_FDISPATCHABLE) ? VT_DISPATCH : VT_UNKNOWN;
        } else if (t.kind == TKIND_ALIAS && nesting < 8) {
          return resolve(lib, t.alias, stars, nesting + 1);
        }
      } else {
        const tl::External& e = lib->externals[-1 - r.ref];
        if (e.kind == TKIND_ENUM) {
          v.kind = ValueType::scalar, v.vt = VT_I4;
        } else {
          v.kind = ValueType::object, v.iid = e.guid, folded = 1;
          v.vt = std::strcmp(e.name, "IDispatch") == 0 ? VT_DISPATCH : VT_UNKNOWN;
        }
      }
      break;
    case VT_UNKNOWN:
      v.kind = ValueType::object, v.iid = IID_IUnknown, v.vt = VT_UNKNOWN, folded = 1;
      break;
    case VT_DISPATCH:
      v.kind = ValueType::object, v.iid = IID_IDispatch, v.vt = VT_DISPATCH, folded = 1;
      break;
    case VT_VARIANT:
      v.kind = ValueType::variant, v.vt = VT_VARIANT;
      break;
    case VT_SAFEARRAY: {
      VARTYPE elem = r.elem_vt;
      if (elem == VT_USERDEFINED) elem = VT_I4;  // arrays of enumerations
      v.kind = ValueType::array, v.vt = static_cast<VARTYPE>(VT_ARRAY | elem);
      break;
    }
    case VT_CLSID:
      v.kind = ValueType::guid, v.vt = VT_BSTR;
      break;
    case VT_HRESULT:
      v.kind = ValueType::scalar, v.vt = VT_I4;
      break;
    default:
      v.kind = ValueType::scalar, v.vt = r.vt;
      break;
  }
  v.depth = stars - folded;
  return v;
}

// One argument being passed.
struct Slot {
  VARIANT value;               // what we own: a converted copy or an [out] temporary
  GUID guid = GUID_NULL;       // the value of a GUID parameter
  void* pointer = nullptr;     // a pointer parameter: the address passed
  VARIANT* writeback = nullptr;  // a VT_BYREF|VT_VARIANT argument to update after the call
  VARIANT* writeback_object = nullptr;  // a VT_BYREF|VT_UNKNOWN or VT_DISPATCH argument to update
  Slot() { VariantInit(&value); }
  ~Slot() { VariantClear(&value); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
};

// The address of the value inside a VARIANT's union (all members share it).
void* payload(VARIANT& v) { return &v.llVal; }

// Converts `in` to the parameter's value type into `out` (cleared first).
HRESULT convert_in(const ValueType& t, const VARIANT& in, VARIANT& out, GUID& guid) {
  VariantClear(&out);
  switch (t.kind) {
    case ValueType::variant:
      return VariantCopyInd(&out, &in);
    case ValueType::scalar:
    case ValueType::array:
      return SUCCEEDED(VariantChangeType(&out, &in, 0, t.vt)) ? S_OK : DISP_E_TYPEMISMATCH;
    case ValueType::guid: {
      VARIANT text;
      VariantInit(&text);
      if (FAILED(VariantChangeType(&text, &in, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      auto g = orvane::com::parse_guid(orvane::com::bstr_view(text.bstrVal));
      VariantClear(&text);
      if (!g) return DISP_E_TYPEMISMATCH;
      guid = *g;
      return S_OK;
    }
    case ValueType::object: {
      VARIANT unk;
      VariantInit(&unk);
      if (FAILED(VariantChangeType(&unk, &in, 0, VT_UNKNOWN))) return DISP_E_TYPEMISMATCH;
      out.vt = t.vt;
      out.punkVal = nullptr;
      if (!unk.punkVal) return S_OK;
      if (t.iid == IID_IUnknown) {
        out.punkVal = unk.punkVal;  // the reference moves over
        return S_OK;
      }
      void* p = nullptr;
      HRESULT hr = t.iid == GUID_NULL ? E_NOINTERFACE : unk.punkVal->QueryInterface(t.iid, &p);
      VariantClear(&unk);
      if (FAILED(hr)) {
        VariantInit(&out);
        return DISP_E_TYPEMISMATCH;
      }
      out.punkVal = static_cast<IUnknown*>(p);
      return S_OK;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
}

// An [out] temporary of the value type, empty.
void init_out(const ValueType& t, VARIANT& v) {
  VariantClear(&v);
  if (t.kind != ValueType::variant && t.kind != ValueType::guid) v.vt = t.vt;
}

HRESULT invoke_member(const tl::Library* lib, const tl::Member& m, void* self, DISPPARAMS* dp, VARIANT* result,
                      EXCEPINFO* ei, UINT* argerr) {
  const UINT cargs = dp->cArgs, cnamed = dp->cNamedArgs;
  if (cnamed > cargs || (cargs && !dp->rgvarg) || (cnamed && !dp->rgdispidNamedArgs)) return E_INVALIDARG;

  // Formal parameters that a caller passes: all but the retval and an lcid.
  std::vector<UINT> formal;
  int retval = -1;
  for (UINT i = 0; i < m.cparams; ++i) {
    if (m.params[i].flags & PARAMFLAG_FRETVAL)
      retval = static_cast<int>(i);
    else if (!(m.params[i].flags & PARAMFLAG_FLCID))
      formal.push_back(i);
  }
  if (cargs > formal.size()) return DISP_E_BADPARAMCOUNT;

  // Which rgvarg entry goes to which formal parameter (-1: not passed).
  std::vector<int> given(formal.size(), -1);
  const UINT positional = cargs - cnamed;
  for (UINT i = 0; i < positional; ++i) given[i] = static_cast<int>(cargs - 1 - i);
  for (UINT n = 0; n < cnamed; ++n) {
    DISPID id = dp->rgdispidNamedArgs[n];
    size_t k;
    if (id == DISPID_PROPERTYPUT && (m.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && !formal.empty())
      k = formal.size() - 1;
    else if (id >= 0 && static_cast<size_t>(id) < m.cparams)
      k = static_cast<size_t>(std::find(formal.begin(), formal.end(), static_cast<UINT>(id)) - formal.begin());
    else
      return DISP_E_PARAMNOTFOUND;
    if (k >= formal.size() || given[k] != -1) return DISP_E_PARAMNOTFOUND;
    given[k] = static_cast<int>(n);
  }

  std::vector<Slot> slots(m.cparams);
  std::vector<void*> args(m.cparams, nullptr);
  auto mismatch = [&](int at, HRESULT hr) {
    if (argerr && at >= 0) *argerr = static_cast<UINT>(at);
    return hr;
  };

  for (size_t k = 0; k < formal.size(); ++k) {
    const UINT i = formal[k];
    const tl::Param& p = m.params[i];
    Slot& s = slots[i];
    ValueType t = resolve(lib, p.type);
    const int at = given[k];
    const VARIANT* arg = at >= 0 ? &dp->rgvarg[at] : nullptr;
    if (arg && arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND && (p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)))
      arg = nullptr;  // an omitted optional argument
    if (t.kind == ValueType::record || t.kind == ValueType::unsupported || t.depth > 1 || t.depth < 0)
      return mismatch(at, DISP_E_BADVARTYPE);
    const bool out = (p.flags & PARAMFLAG_FOUT) != 0;
    const bool in = (p.flags & PARAMFLAG_FIN) != 0 || !out;

    VARIANT fallback;
    VariantInit(&fallback);
    if (!arg) {
      if (p.flags & PARAMFLAG_FHASDEFAULT) {
        set_default(fallback, p.def);
      } else if (p.flags & PARAMFLAG_FOPT) {
        if (t.kind == ValueType::variant) fallback.vt = VT_ERROR, fallback.scode = DISP_E_PARAMNOTFOUND;
      } else {
        return DISP_E_BADPARAMCOUNT;
      }
      if (t.depth == 1 && out && p.flags & PARAMFLAG_FOPT && !(p.flags & PARAMFLAG_FHASDEFAULT)) {
        args[i] = &s.pointer;  // an omitted optional [out]: a null pointer
        continue;
      }
    }
    const VARIANT& src = arg ? *arg : fallback;

    if (t.depth == 0) {
      HRESULT hr = S_OK;
      if (!arg && !(p.flags & PARAMFLAG_FHASDEFAULT) && t.kind != ValueType::variant) {
        // An omitted optional value without a default: zero, null.
        if (t.kind != ValueType::guid) s.value.vt = t.vt;
      } else {
        hr = convert_in(t, src, s.value, s.guid);
      }
      VariantClear(&fallback);
      if (FAILED(hr)) return mismatch(at, hr);
      args[i] = t.kind == ValueType::variant ? static_cast<void*>(&s.value)
                : t.kind == ValueType::guid  ? static_cast<void*>(&s.guid)
                                             : payload(s.value);
      continue;
    }

    // A pointer parameter: [out], [in, out] or an input passed by reference.
    const bool byref = arg && (arg->vt & VT_BYREF);
    const VARTYPE target = t.kind == ValueType::variant ? static_cast<VARTYPE>(VT_VARIANT) : t.vt;
    if (byref && arg->vt == (VT_BYREF | target) && t.kind != ValueType::object && t.kind != ValueType::guid) {
      s.pointer = arg->byref;  // the caller's own storage, of exactly our type
    } else if (byref && arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) {
      s.writeback = out ? arg->pvarVal : nullptr;
      if (in) {
        HRESULT hr = convert_in(t, *arg->pvarVal, s.value, s.guid);
        if (FAILED(hr)) return mismatch(at, hr);
      } else {
        init_out(t, s.value);
      }
      s.pointer = t.kind == ValueType::variant ? static_cast<void*>(&s.value)
                  : t.kind == ValueType::guid  ? static_cast<void*>(&s.guid)
                                               : payload(s.value);
    } else if (byref && t.kind == ValueType::object &&
               (arg->vt == (VT_BYREF | VT_UNKNOWN) || arg->vt == (VT_BYREF | VT_DISPATCH)) && arg->ppunkVal) {
      // An interface by reference: pass our own pointer of the right
      // interface, then hand the result back as the caller's type.
      if (in) {
        VARIANT cur;
        VariantInit(&cur);
        cur.vt = VT_UNKNOWN;
        cur.punkVal = *arg->ppunkVal;
        HRESULT hr = convert_in(t, cur, s.value, s.guid);
        if (FAILED(hr)) return mismatch(at, hr);
      } else {
        init_out(t, s.value);
      }
      s.pointer = payload(s.value);
      if (out) s.writeback_object = const_cast<VARIANT*>(arg);
    } else if (!out) {
      HRESULT hr = convert_in(t, src, s.value, s.guid);
      VariantClear(&fallback);
      if (FAILED(hr)) return mismatch(at, hr);
      s.pointer = t.kind == ValueType::variant ? static_cast<void*>(&s.value)
                  : t.kind == ValueType::guid  ? static_cast<void*>(&s.guid)
                                               : payload(s.value);
    } else {
      VariantClear(&fallback);
      return mismatch(at, DISP_E_TYPEMISMATCH);
    }
    args[i] = &s.pointer;
  }

  // Parameters that the caller does not pass.
  ValueType rt;
  for (UINT i = 0; i < m.cparams; ++i) {
    const tl::Param& p = m.params[i];
    Slot& s = slots[i];
    if (static_cast<int>(i) == retval) {
      rt = resolve(lib, p.type);
      if (rt.kind == ValueType::record || rt.kind == ValueType::unsupported || rt.depth != 1)
        return DISP_E_BADVARTYPE;
      init_out(rt, s.value);
      s.pointer = rt.kind == ValueType::variant ? static_cast<void*>(&s.value)
                  : rt.kind == ValueType::guid  ? static_cast<void*>(&s.guid)
                                                : payload(s.value);
      args[i] = &s.pointer;
    } else if (p.flags & PARAMFLAG_FLCID) {
      s.value.vt = VT_I4;
      s.value.lVal = static_cast<LONG>(LOCALE_USER_DEFAULT);
      args[i] = payload(s.value);
    }
  }

  if (!m.thunk) return DISP_E_MEMBERNOTFOUND;
  SetErrorInfo(0, nullptr);
  HRESULT hr = m.thunk(self, args.data());

  if (FAILED(hr)) {
    // [out] temporaries are dropped with the slots; nothing is written back.
    if (!ei) return hr;
    std::memset(ei, 0, sizeof *ei);
    ei->scode = hr;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
      info->GetSource(&ei->bstrSource);
      info->GetDescription(&ei->bstrDescription);
      info->GetHelpFile(&ei->bstrHelpFile);
      info->GetHelpContext(&ei->dwHelpContext);
    }
    return DISP_E_EXCEPTION;
  }

  for (UINT i = 0; i < m.cparams; ++i) {
    Slot& s = slots[i];
    if (VARIANT* target = s.writeback_object) {
      // The caller's pointer is of its own type: IUnknown* takes any
      // interface of the object, IDispatch* needs that interface.
      IUnknown* value = s.value.punkVal;
      if (value && target->vt == (VT_BYREF | VT_DISPATCH) && s.value.vt != VT_DISPATCH) {
        IUnknown* disp = nullptr;
        if (FAILED(value->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) disp = nullptr;
        VariantClear(&s.value);
        value = disp;
      }
      if (*target->ppunkVal) (*target->ppunkVal)->Release();
      *target->ppunkVal = value;
      VariantInit(&s.value);
      continue;
    }
    if (!s.writeback) continue;
    ValueType t = resolve(lib, m.params[i].type);
    VariantClear(s.writeback);
    if (t.kind == ValueType::guid) {
      s.writeback->vt = VT_BSTR;
      s.writeback->bstrVal = SysAllocString(orvane::com::guid_to_u16(s.guid).c_str());
    } else {
      *s.writeback = s.value;
      VariantInit(&s.value);
    }
  }
  if (result) {
    if (retval >= 0) {
      Slot& s = slots[retval];
      if (rt.kind == ValueType::guid) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(orvane::com::guid_to_u16(s.guid).c_str());
      } else {
        *result = s.value;
        VariantInit(&s.value);
      }
    }
  }
  return hr;
}

HRESULT TypeInfoImpl::Invoke(void* self, MEMBERID memid, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                             UINT* argerr) {
  if (!self || !dp) return E_INVALIDARG;
  if (result) VariantInit(result);
  const tl::Type* t = type();
  if (!t || !is_interface_kind(t->kind)) return TYPE_E_WRONGTYPEKIND;
  const tl::Member* m = nullptr;
  if (flags & DISPATCH_METHOD) m = find_member(memid, INVOKE_FUNC);
  if (!m && (flags & DISPATCH_PROPERTYGET)) m = find_member(memid, INVOKE_PROPERTYGET);
  if (!m && (flags & DISPATCH_PROPERTYPUT)) m = find_member(memid, INVOKE_PROPERTYPUT);
  if (!m && (flags & DISPATCH_PROPERTYPUTREF)) m = find_member(memid, INVOKE_PROPERTYPUTREF);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  return invoke_member(lib_->table(), *m, self, dp, (m->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) ? nullptr : result, ei, argerr);
}

// ---------------------------------------------------------------- loading

struct Cache {
  std::mutex mutex;
  std::map<const tl::Library*, TypeLibImpl*> by_table;  // each holds one reference for the process
  std::map<std::string, const tl::Library*> by_path;
};
Cache& cache() {
  static Cache* c = new Cache;  // never destroyed: libraries outlive static destruction order
  return *c;
}

HRESULT library_of(const tl::Library* table, ITypeLib** pp) {
  if (table->format != tl::kTableFormat) return TYPE_E_UNSUPFORMAT;
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  TypeLibImpl*& lib = c.by_table[table];
  if (!lib) {
    lib = new (std::nothrow) TypeLibImpl(table);
    if (!lib) {
      c.by_table.erase(table);
      return E_OUTOFMEMORY;
    }
    lib->AddRef();
  }
  *pp = lib;
  lib->AddRef();
  return S_OK;
}

std::string key_of(REFGUID g) { return "TypeLib\\" + orvane::com::guid_to_string(g); }

std::string version_text(WORD major, WORD minor) { return hex_lower(major) + "." + hex_lower(minor); }

}  // namespace

// ---------------------------------------------------------------- exported functions

HRESULT DravCreateTypeLib(const tl::Library* table, ITypeLib** pptlib) {
  if (!pptlib) return E_POINTER;
  *pptlib = nullptr;
  if (!table) return E_INVALIDARG;
  return library_of(table, pptlib);
}

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
  if (!pptlib) return E_POINTER;
  *pptlib = nullptr;
  if (!szFile || !*szFile) return E_INVALIDARG;
  std::string path = utf8_of(szFile);
  // Only an absolute path: a bare name would make dlopen search the
  // library path and could load some other file of that name.
  if (path[0] != '/') {
    orvane::com::report_error(TYPE_E_CANTLOADLIBRARY, "The type library path " + path + " is not absolute");
    return TYPE_E_CANTLOADLIBRARY;
  }
  const tl::Library* table = nullptr;
  {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.by_path.find(path);
    if (it != c.by_path.end()) table = it->second;
  }
  if (!table) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      orvane::com::report_error(TYPE_E_CANTLOADLIBRARY, "Cannot load the type library " + path + ": " + dlerror());
      return TYPE_E_CANTLOADLIBRARY;
    }
    auto fn = reinterpret_cast<tl::TableFunction>(dlsym(handle, tl::kTableFunctionName));
    if (!fn || !(table = fn())) {
      dlclose(handle);
      orvane::com::report_error(TYPE_E_CANTLOADLIBRARY, "No type library in " + path);
      return TYPE_E_CANTLOADLIBRARY;
    }
    // The handle stays open: the table is the library's static data.
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.by_path[path] = table;
  }
  return library_of(table, pptlib);
}

HRESULT QueryPathOfRegTypeLib(REFGUID guid, WORD wMaj, WORD wMin, LCID lcid, BSTR* lpbstrPathName) {
  if (!lpbstrPathName) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  namespace reg = orvane::os::registry;
  const std::string base = key_of(guid);
  std::vector<std::string> versions;
  if (FAILED(reg::list_subkeys(HKEY_CLASSES_ROOT, base, versions))) return TYPE_E_LIBNOTREGISTERED;
  // The highest minor version of the major version that is at least wMin.
  long best = -1;
  std::string best_key;
  for (const std::string& v : versions) {
    unsigned maj = 0, min = 0;
    char tail = 0;
    if (std::sscanf(v.c_str(), "%x.%x%c", &maj, &min, &tail) != 2) continue;
    if (maj != wMaj || min < wMin || static_cast<long>(min) <= best) continue;
    best = static_cast<long>(min);
    best_key = v;
  }
  if (best < 0) return TYPE_E_LIBNOTREGISTERED;
  for (LCID l : {lcid, static_cast<LCID>(lcid & 0x3FF), static_cast<LCID>(0)}) {
    std::string path;
    if (SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, base + "\\" + best_key + "\\" + hex_lower(l) + "\\" + kPlatformKey,
                                  "", path)) &&
        !path.empty()) {
      std::u16string p = to_u16(path);
      *lpbstrPathName = SysAllocStringLen(p.data(), static_cast<UINT>(p.size()));
      return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (!pptlib) return E_POINTER;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
  if (FAILED(hr)) return hr;
  ComPtr<ITypeLib> lib;
  hr = LoadTypeLib(path, lib.put());
  SysFreeString(path);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  bool same = attr->guid == rguid && attr->wMajorVerNum == wVerMajor && attr->wMinorVerNum >= wVerMinor;
  lib->ReleaseTLibAttr(attr);
  if (!same) return TYPE_E_LIBNOTREGISTERED;
  *pptlib = lib.detach();
  return S_OK;
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (!ptlib || !szFullPath || !*szFullPath) return E_INVALIDARG;
  namespace reg = orvane::os::registry;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  const GUID libid = attr->guid;
  const std::string version = version_text(attr->wMajorVerNum, attr->wMinorVerNum);
  const std::string version_dotted = std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum);
  const WORD libflags = attr->wLibFlags;
  ptlib->ReleaseTLibAttr(attr);

  Bstr name, doc;
  ptlib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr);
  const std::string path = utf8_of(szFullPath);
  std::string helpdir = szHelpDir ? utf8_of(szHelpDir) : std::string();
  if (!szHelpDir) {
    size_t slash = path.find_last_of('/');
    helpdir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  const std::string libtext = orvane::com::guid_to_string(libid);
  const std::string vkey = key_of(libid) + "\\" + version;

  orvane::os::RegistryBatch batch;
  auto step = [&hr](HRESULT r) {
    if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  };
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey, "", doc.is_null() ? name.utf8() : doc.utf8()));
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey + "\\0\\" + kPlatformKey, "", path));
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey + "\\FLAGS", "", std::to_string(libflags)));
  step(reg::set_string(HKEY_CLASSES_ROOT, vkey + "\\HELPDIR", "", helpdir));

  const UINT count = ptlib->GetTypeInfoCount();
  for (UINT i = 0; i < count && SUCCEEDED(hr); ++i) {
    ComPtr<ITypeInfo> info;
    if (FAILED(ptlib->GetTypeInfo(i, info.put()))) continue;
    TYPEATTR* ta = nullptr;
    if (FAILED(info->GetTypeAttr(&ta))) continue;
    const bool dispatch = ta->typekind == TKIND_DISPATCH;
    const bool marshalable =
        dispatch || (ta->typekind == TKIND_INTERFACE && (ta->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)));
    const GUID iid = ta->guid;
    const bool dual = (ta->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    info->ReleaseTypeAttr(ta);
    if (!marshalable) continue;
    Bstr iname;
    info->GetDocumentation(MEMBERID_NIL, iname.put(), nullptr, nullptr, nullptr);
    const std::string ikey = "Interface\\" + orvane::com::guid_to_string(iid);
    const char* ps = dispatch && !dual ? kPSDispatch : kPSOAInterface;
    reg::delete_tree(HKEY_CLASSES_ROOT, ikey);  // nothing of an older entry stays
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey, "", iname.utf8()));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\ProxyStubClsid", "", ps));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\ProxyStubClsid32", "", ps));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "", libtext));
    step(reg::set_string(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "Version", version_dotted));
  }
  step(batch.commit());
  if (FAILED(hr))
    orvane::com::report_error(hr, "Cannot register the type library " + libtext + ": " +
                                      orvane::os::registry::last_error());
  return hr;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  namespace reg = orvane::os::registry;
  const std::string libkey = key_of(libID);
  const std::string vkey = libkey + "\\" + version_text(wVerMajor, wVerMinor);
  orvane::os::RegistryBatch batch;
  if (!reg::key_exists(HKEY_CLASSES_ROOT, vkey)) {
    const std::string why = reg::last_error();  // set when the hive itself failed
    return orvane::com::report_error(TYPE_E_REGISTRYACCESS,
                                     why.empty() ? "The type library " + orvane::com::guid_to_string(libID) +
                                                       " version " + version_text(wVerMajor, wVerMinor) +
                                                       " is not registered"
                                                 : why);
  }

  // The interfaces' entries, found through the registered library itself.
  HRESULT hr = S_OK;
  BSTR path = nullptr;
  ComPtr<ITypeLib> lib;
  if (SUCCEEDED(QueryPathOfRegTypeLib(libID, wVerMajor, wVerMinor, lcid, &path)) &&
      SUCCEEDED(LoadTypeLib(path, lib.put()))) {
    const std::string libtext = orvane::com::guid_to_string(libID);
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
      ComPtr<ITypeInfo> info;
      if (FAILED(lib->GetTypeInfo(i, info.put()))) continue;
      TYPEATTR* ta = nullptr;
      if (FAILED(info->GetTypeAttr(&ta))) continue;
      const bool itf = ta->typekind == TKIND_INTERFACE || ta->typekind == TKIND_DISPATCH;
      const GUID iid = ta->guid;
      info->ReleaseTypeAttr(ta);
      if (!itf) continue;
      const std::string ikey = "Interface\\" + orvane::com::guid_to_string(iid);
      std::string owner;
      if (SUCCEEDED(reg::get_string(HKEY_CLASSES_ROOT, ikey + "\\TypeLib", "", owner)) &&
          strcasecmp(owner.c_str(), libtext.c_str()) == 0) {
        HRESULT r = reg::delete_tree(HKEY_CLASSES_ROOT, ikey);
        if (SUCCEEDED(hr) && FAILED(r)) hr = r;
      }
    }
  }
  SysFreeString(path);
  HRESULT r = reg::delete_tree(HKEY_CLASSES_ROOT, vkey);
  if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  std::vector<std::string> left;
  if (SUCCEEDED(reg::list_subkeys(HKEY_CLASSES_ROOT, libkey, left)) && left.empty()) {
    r = reg::delete_key(HKEY_CLASSES_ROOT, libkey);
    if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  }
  r = batch.commit();
  if (SUCCEEDED(hr) && FAILED(r)) hr = r;
  (void)syskind;
  return hr;
}

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
