// ITypeLib and ITypeInfo over a generated table, and loading a library by
// path, through the registry or from a table.
#include "typelib_internal.h"

using namespace orvane::com::typelib_impl;

#pragma GCC visibility push(hidden)
namespace orvane::com::typelib_impl {

ULONG TypeInfoImpl::AddRef() { return lib_->AddRef(); }
ULONG TypeInfoImpl::Release() { return lib_->Release(); }

const tl::Type* TypeInfoImpl::type() const { return index_ >= 0 ? &lib_->table()->types[index_] : nullptr; }
const tl::External* TypeInfoImpl::external() const {
  return index_ < 0 ? &lib_->table()->externals[-1 - index_] : nullptr;
}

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

}  // namespace orvane::com::typelib_impl
#pragma GCC visibility pop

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
