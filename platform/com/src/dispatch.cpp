// IDispatch over type information: ITypeInfo::Invoke, DispGetIDsOfNames and
// DispInvoke.
#include "typelib_internal.h"

using namespace orvane::com::typelib_impl;

#pragma GCC visibility push(hidden)
namespace orvane::com::typelib_impl {

// ---------------------------------------------------------------- Invoke

// What a parameter's type means for a VARIANT.
struct ValueType {
  // The kind selects the conversion in convert_in and where the argument's storage lies: the whole
  // VARIANT, the slot's GUID, or the VARIANT's payload. Records and unsupported types make
  // invoke_member return DISP_E_BADVARTYPE.
  enum Kind { scalar, variant, object, array, guid, record, unsupported } kind = unsupported;
  VARTYPE vt = VT_EMPTY;  // the VARIANT type that carries the value
  GUID iid = GUID_NULL;   // object
  int depth = 0;          // pointers beyond the value: 0 by value, 1 a pointer to it
};

// Reduces a declared type to what a VARIANT can carry, following aliases and adding up their
// pointer stars. The star of an interface pointer belongs to the value itself and is folded away:
// an interface with one star gets depth 0, with two stars depth 1, while a scalar with one star
// gets depth 1.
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
          // The stars gathered so far travel along, so an alias of a pointer type adds its own.
          // After eight aliases the walk stops and the type stays unsupported, which also ends a
          // cycle.
          return resolve(lib, t.alias, stars, nesting + 1);
        }
      } else {
        // Negative references index the externals table: -1 is entry 0, -2 is entry 1.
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
    // A GUID has no VARIANT type of its own here, so it travels as text in a BSTR and is parsed or
    // formatted at the boundary.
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
  // args holds addresses inside the slots, and the destructor clears the value, so a copy would
  // lead to a double release.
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
      // Follows a by-reference VARIANT, so the callee receives a plain value of its own.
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
      // The type is set before the pointer is known, so a null interface still arrives as a typed
      // null and counts as success.
      out.vt = t.vt;
      out.punkVal = nullptr;
      if (!unk.punkVal) return S_OK;
      if (t.iid == IID_IUnknown) {
        out.punkVal = unk.punkVal;  // the reference moves over
        return S_OK;
      }
      void* p = nullptr;
      // An interface without a known id cannot be queried for, so a non-null object is refused as
      // a type mismatch.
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
  // The type is set before the call so that whatever the callee stores in the payload is released
  // with the slot. A VARIANT stays empty for the callee to fill, and a GUID is stored in the slot
  // beside it.
  if (t.kind != ValueType::variant && t.kind != ValueType::guid) v.vt = t.vt;
}

// Calls one member in four stages: match the caller's arguments to formal parameters, convert them
// into slots, call the thunk, then write results back. Each args entry is the address of an
// argument: for a value parameter the address of the value, for a pointer parameter the address of
// a variable that holds the pointer. The slots own the temporaries and release them on every
// return.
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
  // DISPPARAMS stores arguments in reverse, with the named ones first. With three arguments of
  // which one is named, parameter 0 takes rgvarg[2], parameter 1 takes rgvarg[1], and the named
  // one is rgvarg[0].
  for (UINT i = 0; i < positional; ++i) given[i] = static_cast<int>(cargs - 1 - i);
  for (UINT n = 0; n < cnamed; ++n) {
    DISPID id = dp->rgdispidNamedArgs[n];
    size_t k;
    // A property put names its new value DISPID_PROPERTYPUT instead of by position. It goes to the
    // last formal parameter, behind any index arguments.
    if (id == DISPID_PROPERTYPUT && (m.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && !formal.empty())
      k = formal.size() - 1;
    else if (id >= 0 && static_cast<size_t>(id) < m.cparams)
      k = static_cast<size_t>(std::find(formal.begin(), formal.end(), static_cast<UINT>(id)) - formal.begin());
    else
      return DISP_E_PARAMNOTFOUND;
    // An id that names the retval or lcid parameter is not in formal, so the search ends at
    // formal.size() and is refused here. So is a parameter that was given twice.
    if (k >= formal.size() || given[k] != -1) return DISP_E_PARAMNOTFOUND;
    given[k] = static_cast<int>(n);
  }

  // Sized once and never grown, because args and s.pointer keep addresses into the slots.
  std::vector<Slot> slots(m.cparams);
  std::vector<void*> args(m.cparams, nullptr);
  // Reports the failing argument as its rgvarg index, not its parameter number. A parameter that
  // was not passed has no such index and leaves argerr alone.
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
    if (arg && arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND &&
        (p.flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)))
      arg = nullptr;  // an omitted optional argument
    // One level of pointer is the most that a slot can supply. A negative depth means an interface
    // type declared without its star.
    if (t.kind == ValueType::record || t.kind == ValueType::unsupported || t.depth > 1 || t.depth < 0)
      return mismatch(at, DISP_E_BADVARTYPE);
    const bool out = (p.flags & PARAMFLAG_FOUT) != 0;
    // A parameter with neither direction flag counts as input.
    const bool in = (p.flags & PARAMFLAG_FIN) != 0 || !out;

    VARIANT fallback;
    VariantInit(&fallback);
    if (!arg) {
      if (p.flags & PARAMFLAG_FHASDEFAULT) {
        set_default(fallback, p.def);
      } else if (p.flags & PARAMFLAG_FOPT) {
        // An omitted VARIANT is passed as the error value DISP_E_PARAMNOTFOUND, by which the
        // callee can tell it from an empty one.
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
      // A VARIANT parameter gets the whole structure. Other types get the bare value inside it, or
      // the slot's GUID.
      args[i] = t.kind == ValueType::variant ? static_cast<void*>(&s.value)
                : t.kind == ValueType::guid  ? static_cast<void*>(&s.guid)
                                             : payload(s.value);
      continue;
    }

    // A pointer parameter: [out], [in, out] or an input passed by reference.
    const bool byref = arg && (arg->vt & VT_BYREF);
    const VARTYPE target = t.kind == ValueType::variant ? static_cast<VARTYPE>(VT_VARIANT) : t.vt;
    // On an exact match, such as VT_BYREF|VT_I4 for a pointer to a VT_I4, the callee works on the
    // caller's variable and nothing needs writing back. Interfaces are left out because the
    // pointer may be of another interface, and GUIDs because the caller holds them as text.
    if (byref && arg->vt == (VT_BYREF | target) && t.kind != ValueType::object && t.kind != ValueType::guid) {
      s.pointer = arg->byref;  // the caller's own storage, of exactly our type
    } else if (byref && arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal) {
      // The callee works on a converted temporary, and the caller's VARIANT is replaced after a
      // successful call. For a pure input there is no write-back.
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
      // A pointer parameter that is input alone also accepts a plain value: it is converted into
      // the slot and the callee gets the slot's address.
      HRESULT hr = convert_in(t, src, s.value, s.guid);
      VariantClear(&fallback);
      if (FAILED(hr)) return mismatch(at, hr);
      s.pointer = t.kind == ValueType::variant ? static_cast<void*>(&s.value)
                  : t.kind == ValueType::guid  ? static_cast<void*>(&s.guid)
                                               : payload(s.value);
    } else {
      VariantClear(&fallback);
      // An [out] parameter needs storage of the caller's to receive the result, so an argument
      // that is not a fitting reference is a mismatch.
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
      // The retval must be a pointer to a value, so its depth is exactly 1. It points into its
      // slot, and the value moves to result after the call.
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
  // Clears the thread's error object first, so that a failure below cannot pick up the text of an
  // earlier error.
  SetErrorInfo(0, nullptr);
  HRESULT hr = m.thunk(self, args.data());

  // With an EXCEPINFO, the callee's code goes into scode and the caller sees DISP_E_EXCEPTION;
  // without one, the code itself is returned. E_FAIL thus comes back as DISP_E_EXCEPTION with
  // scode E_FAIL, or as plain E_FAIL.
  if (FAILED(hr)) {
    // [out] temporaries are dropped with the slots; nothing is written back.
    if (!ei) return hr;
    std::memset(ei, 0, sizeof *ei);
    ei->scode = hr;
    ComPtr<IErrorInfo> info;
    // Reading the error object also takes it off the thread. If the callee set none, scode is the
    // only field filled in.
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
        // A result object without IDispatch is handed back as null, since the caller's variable
        // can hold no other interface.
        if (FAILED(value->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) disp = nullptr;
        VariantClear(&s.value);
        value = disp;
      }
      // The caller's old reference is released before it is overwritten. The slot's value is then
      // reset without a release, because its reference now belongs to the caller.
      if (*target->ppunkVal) (*target->ppunkVal)->Release();
      *target->ppunkVal = value;
      VariantInit(&s.value);
      continue;
    }
    if (!s.writeback) continue;
    ValueType t = resolve(lib, m.params[i].type);
    // Frees the caller's old content before the new value moves in.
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
        // The value now belongs to the caller, so the slot must forget it or its destructor would
        // free it as well.
        VariantInit(&s.value);
      }
    }
  }
  // Success codes other than S_OK, such as S_FALSE, reach the caller unchanged.
  return hr;
}

HRESULT TypeInfoImpl::Invoke(void* self, MEMBERID memid, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* ei,
                             UINT* argerr) {
  if (!self || !dp) return E_INVALIDARG;
  // The result is initialised, not cleared: whatever it held before is not freed.
  if (result) VariantInit(result);
  const tl::Type* t = type();
  if (!t || !is_interface_kind(t->kind)) return TYPE_E_WRONGTYPEKIND;
  const tl::Member* m = nullptr;
  // Flags may be combined, and the first kind that finds a member wins. DISPATCH_METHOD with
  // DISPATCH_PROPERTYGET tries a method first and then the getter of the same id.
  if (flags & DISPATCH_METHOD) m = find_member(memid, INVOKE_FUNC);
  if (!m && (flags & DISPATCH_PROPERTYGET)) m = find_member(memid, INVOKE_PROPERTYGET);
  if (!m && (flags & DISPATCH_PROPERTYPUT)) m = find_member(memid, INVOKE_PROPERTYPUT);
  if (!m && (flags & DISPATCH_PROPERTYPUTREF)) m = find_member(memid, INVOKE_PROPERTYPUTREF);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  // Property puts yield no value, so result stays empty for them.
  return invoke_member(lib_->table(), *m, self, dp,
                       (m->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) ? nullptr : result, ei, argerr);
}

}  // namespace orvane::com::typelib_impl
#pragma GCC visibility pop

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
  if (!ptinfo) return E_INVALIDARG;
  return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
