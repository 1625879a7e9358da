// Attribute domains: the domain objects (coded-value and range). A domain of
// a workspace writes its changes through the backend's DomainStore.
#include <cmath>

#include "backend.h"
#include "field_values.h"
#include "objects.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {

// A code or range end in its own type: VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR
// or VT_DATE.
com::Variant normalise_code(const VARIANT& given) {
  // Owns the dereferenced copy when the caller passes a by-reference VARIANT. It has to live as
  // long as v, which then points into it.
  com::Variant direct;
  const VARIANT* v = &given;
  if (V_ISBYREF(&given)) {
    if (FAILED(VariantCopyInd(direct.get(), &given))) fail(ORV_E_DOMAIN_INVALID, "The code value cannot be read");
    v = direct.get();
  }
  // Several VARIANT types are folded into the few that a domain keeps: the small integers and
  // booleans become VT_I4, while VT_I2 keeps its own type. VT_EMPTY and VT_NULL end in the default
  // branch and fail, so a caller that allows a missing value must test for it first, as
  // domain_data_of does for range ends.
  switch (v->vt) {
    case VT_I2: return com::Variant(v->iVal);
    case VT_I4: return com::Variant(v->lVal);
    case VT_I1: return com::Variant(static_cast<LONG>(v->cVal));
    case VT_UI1: return com::Variant(static_cast<LONG>(v->bVal));
    case VT_UI2: return com::Variant(static_cast<LONG>(v->uiVal));
    case VT_INT: return com::Variant(static_cast<LONG>(v->intVal));
    // A true boolean becomes -1, so it counts as the same code as the integer -1.
    case VT_BOOL: return com::Variant(static_cast<LONG>(v->boolVal ? -1 : 0));
    case VT_UI4:
    case VT_UINT:
      // Values that fit a LONG stay integers and larger ones become doubles: 2147483647 gives
      // VT_I4, 2147483648 gives VT_R8.
      if (v->ulVal <= 0x7FFFFFFFu) return com::Variant(static_cast<LONG>(v->ulVal));
      return com::Variant(static_cast<double>(v->ulVal));
    case VT_I8:
      // The same split for 64-bit input, at both ends of the LONG range: 5000000000 becomes the
      // double 5000000000.0.
      if (v->llVal >= INT32_MIN && v->llVal <= INT32_MAX) return com::Variant(static_cast<LONG>(v->llVal));
      return com::Variant(static_cast<double>(v->llVal));
    case VT_R4: return com::Variant(v->fltVal);
    case VT_R8:
      // A NaN is unequal even to itself, so same_code could never find such a code again.
      if (!std::isfinite(v->dblVal)) fail(ORV_E_DOMAIN_INVALID, "A domain takes finite numbers only");
      return com::Variant(v->dblVal);
    case VT_BSTR: return com::Variant(com::Bstr(com::bstr_view(v->bstrVal)));
    case VT_DATE: return com::Variant::date(v->date);
    default: fail(ORV_E_DOMAIN_INVALID, "A code of VARIANT type " + std::to_string(v->vt) + " cannot be used");
  }
}

namespace {

// Lists just the numeric types that normalise_code can return. A date is left out on purpose of
// comparison: it yields nullopt, so a date never equals a plain number in same_code.
std::optional<double> number(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return std::nullopt;
  }
}

}  // namespace

// Numbers compare by value across types, so VT_I2 3 equals VT_R8 3.0. Both sides are widened to
// double first, which means VT_R4 0.1 (about 0.100000001) differs from VT_R8 0.1. Other pairs go
// to same_value, which wants equal VARIANT types: the text "3" is not the number 3, and two empty
// range ends are equal.
bool same_code(const VARIANT& a, const VARIANT& b) {
  auto x = number(a), y = number(b);
  if (x && y) return *x == *y;
  return same_value(a, b);
}

// Reads the domain through its COM interfaces alone, so it works for an IDomain of any
// implementation. The first failing call throws, and the caller gets no half-filled data. The id
// is not read and keeps DomainData's default.
DomainData domain_data_of(IDomain* domain) {
  DomainData d;
  com::Bstr name, description, owner;
  check_call(domain->get_Name(name.put()));
  if (name.empty()) fail(ORV_E_DOMAIN_INVALID, "A domain needs a name");
  d.name = name.str();
  check_call(domain->get_Type(&d.type));
  check_call(domain->get_FieldType(&d.field_type));
  check_call(domain->get_Description(description.put()));
  check_call(domain->get_Owner(owner.put()));
  check_call(domain->get_MergePolicy(&d.merge));
  check_call(domain->get_SplitPolicy(&d.split));
  d.description = description.str();
  d.owner = owner.str();
  // The reported type decides which further interface is asked for. DomainObj::query_extra follows
  // the same rule from the other side and offers just the interface that matches its type.
  if (d.type == halvexDomainTypeCodedValue) {
    ComPtr<ICodedValueDomain> coded;
    if (FAILED(domain->QueryInterface(coded.put())))
      fail(ORV_E_DOMAIN_INVALID, "The coded-value domain \"" + name.utf8() + "\" offers no codes");
    LONG n = 0;
    check_call(coded->get_CodeCount(&n));
    // Codes keep their order, so index i means the same code in the source and in the copy. Each
    // one is normalised again because a foreign object may return any VARIANT type.
    for (LONG i = 0; i < n; ++i) {
      com::Variant v;
      com::Bstr code_name;
      check_call(coded->get_Value(i, v.put()));
      check_call(coded->get_Name(i, code_name.put()));
      d.codes.emplace_back(normalise_code(*v.get()), code_name.str());
    }
  } else if (d.type == halvexDomainTypeRange) {
    ComPtr<IRangeDomain> range;
    if (FAILED(domain->QueryInterface(range.put())))
      fail(ORV_E_DOMAIN_INVALID, "The range domain \"" + name.utf8() + "\" offers no range");
    com::Variant lo, hi;
    check_call(range->get_MinValue(lo.put()));
    check_call(range->get_MaxValue(hi.put()));
    // An end that is not set stays at DomainData's default. Without this test normalise_code would
    // refuse the empty value and a range with an open end could not be read.
    if (lo.vt() != VT_EMPTY && lo.vt() != VT_NULL) d.min = normalise_code(*lo.get());
    if (hi.vt() != VT_EMPTY && hi.vt() != VT_NULL) d.max = normalise_code(*hi.get());
  } else {
    fail(ORV_E_DOMAIN_INVALID, "Unknown domain type " + std::to_string(d.type));
  }
  return d;
}

// A null result also covers a null workspace and one that does not offer IWorkspaceDomains. A
// failing lookup throws instead, so call this from code that runs inside guarded().
ComPtr<IDomain> workspace_domain(IWorkspace* workspace, std::u16string_view name) {
  ComPtr<IWorkspaceDomains> domains;
  if (!workspace || FAILED(workspace->QueryInterface(domains.put()))) return nullptr;
  ComPtr<IDomain> d;
  com::Bstr text(name);
  check_call(domains->get_DomainByName(text.get(), d.put()));
  return d;
}

// ---------------------------------------------------------------- DomainObj

HRESULT DomainObj::query_extra(REFIID riid, void** ppv) {
  // The class implements both interfaces, but a caller sees only the one that fits d_.type. The
  // casts matter: each interface is a separate base with its own address, so a plain "this" could
  // hand out the wrong method table.
  if (d_.type == halvexDomainTypeCodedValue && riid == ICodedValueDomain::iid) {
    *ppv = static_cast<ICodedValueDomain*>(this);
  } else if (d_.type == halvexDomainTypeRange && riid == IRangeDomain::iid) {
    *ppv = static_cast<IRangeDomain*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // The pointer handed out carries its own reference, which the caller releases.
  AddRef();
  return S_OK;
}

HRESULT DomainObj::get_Name(BSTR* name) {
  return guarded(IDomain::iid, [&] {
    out_null(name);
    return out_bstr(d_.name, name);
  });
}

HRESULT DomainObj::put_Name(BSTR name) {
  return guarded(IDomain::iid, [&] {
    // A non-null store_ marks a domain that belongs to a workspace. Detached domains, such as
    // those Clone makes with a null store, can be renamed freely.
    if (store_) fail(ORV_E_NOT_SUPPORTED, "A domain of a workspace cannot be renamed");
    d_.name = com::bstr_view(name);
    return S_OK;
  });
}

HRESULT DomainObj::get_Type(halvexDomainType* type) {
  return guarded(IDomain::iid, [&] {
    out_check(type);
    *type = d_.type;
    return S_OK;
  });
}

HRESULT DomainObj::get_FieldType(halvexFieldType* type) {
  return guarded(IDomain::iid, [&] {
    out_check(type);
    *type = d_.field_type;
    return S_OK;
  });
}

HRESULT DomainObj::put_FieldType(halvexFieldType type) {
  return guarded(IDomain::iid, [&] {
    if (store_) fail(ORV_E_NOT_SUPPORTED, "The field type of a workspace's domain cannot be changed");
    // Relies on the numeric order of halvexFieldType: everything from SmallInteger through Date
    // passes.
    if (type < halvexFieldTypeSmallInteger || type > halvexFieldTypeDate)
      fail(ORV_E_DOMAIN_INVALID, "A domain holds numbers, texts or dates, not field type " + std::to_string(type));
    d_.field_type = type;
    return S_OK;
  });
}

HRESULT DomainObj::get_Description(BSTR* description) {
  return guarded(IDomain::iid, [&] {
    out_null(description);
    return out_bstr(d_.description, description);
  });
}

HRESULT DomainObj::put_Description(BSTR description) {
  return guarded(IDomain::iid, [&] {
    std::u16string text(com::bstr_view(description));
    // The store is written first. If it throws, d_ still holds the old text and so agrees with
    // what is stored. The other setters keep the same order.
    if (store_) store_->set_text(d_.id, DomainStore::Text::description, text);
    d_.description = text;
    return S_OK;
  });
}

HRESULT DomainObj::get_Owner(BSTR* owner) {
  return guarded(IDomain::iid, [&] {
    out_null(owner);
    return out_bstr(d_.owner, owner);
  });
}

HRESULT DomainObj::put_Owner(BSTR owner) {
  return guarded(IDomain::iid, [&] {
    std::u16string text(com::bstr_view(owner));
    if (store_) store_->set_text(d_.id, DomainStore::Text::owner, text);
    d_.owner = text;
    return S_OK;
  });
}

HRESULT DomainObj::get_MergePolicy(halvexMergePolicyType* policy) {
  return guarded(IDomain::iid, [&] {
    out_check(policy);
    *policy = d_.merge;
    return S_OK;
  });
}

HRESULT DomainObj::put_MergePolicy(halvexMergePolicyType policy) {
  return guarded(IDomain::iid, [&] {
    // Checked before the store is touched, so an unknown number from the caller is neither written
    // nor kept. The test relies on the first and last enum values being the bounds.
    if (policy < halvexMergePolicySumValues || policy > halvexMergePolicyDefaultValue)
      fail(E_INVALIDARG, "Unknown merge policy " + std::to_string(policy));
    if (store_) store_->set_policy(d_.id, DomainStore::Policy::merge, policy);
    d_.merge = policy;
    return S_OK;
  });
}

HRESULT DomainObj::get_SplitPolicy(halvexSplitPolicyType* policy) {
  return guarded(IDomain::iid, [&] {
    out_check(policy);
    *policy = d_.split;
    return S_OK;
  });
}

HRESULT DomainObj::put_SplitPolicy(halvexSplitPolicyType policy) {
  return guarded(IDomain::iid, [&] {
    if (policy < halvexSplitPolicyGeometryRatio || policy > halvexSplitPolicyDefaultValue)
      fail(E_INVALIDARG, "Unknown split policy " + std::to_string(policy));
    if (store_) store_->set_policy(d_.id, DomainStore::Policy::split, policy);
    d_.split = policy;
    return S_OK;
  });
}

HRESULT DomainObj::get_CodeCount(LONG* count) {
  return guarded(ICodedValueDomain::iid, [&] {
    out_check(count);
    *count = static_cast<LONG>(d_.codes.size());
    return S_OK;
  });
}

// The ICodedValueDomain overload, which names one code. The overload without an index returns the
// name of the domain itself.
HRESULT DomainObj::get_Name(LONG index, BSTR* name) {
  return guarded(ICodedValueDomain::iid, [&] {
    out_null(name);
    // Indexes start at 0: with three codes, 0 to 2 pass while 3 and -1 fail. They are positions,
    // not lasting identifiers, since DeleteCode moves the later codes down by one.
    if (index < 0 || static_cast<std::size_t>(index) >= d_.codes.size())
      fail(E_INVALIDARG, "Code index " + std::to_string(index) + " is out of range");
    return out_bstr(d_.codes[static_cast<std::size_t>(index)].second, name);
  });
}

HRESULT DomainObj::get_Value(LONG index, VARIANT* value) {
  return guarded(ICodedValueDomain::iid, [&] {
    out_check(value);
    // Done before the index test, so the caller holds a valid VT_EMPTY even when the call fails.
    // VariantInit frees nothing; whatever the VARIANT held before is the caller's to clear first.
    VariantInit(value);
    if (index < 0 || static_cast<std::size_t>(index) >= d_.codes.size())
      fail(E_INVALIDARG, "Code index " + std::to_string(index) + " is out of range");
    return d_.codes[static_cast<std::size_t>(index)].first.copy_to(value);
  });
}

HRESULT DomainObj::AddCode(VARIANT value, BSTR name) {
  return guarded(ICodedValueDomain::iid, [&] {
    // Normalising first means that the duplicate test, the store and the list all see the same
    // form of the code. A domain holding VT_I2 3 therefore refuses VT_R8 3.0.
    com::Variant code = normalise_code(value);
    for (auto& existing : d_.codes)
      if (same_code(*existing.first.get(), *code.get()))
        fail(ORV_E_DOMAIN_INVALID, "The domain \"" + com::to_utf8(d_.name) + "\" has that code already");
    std::u16string text(com::bstr_view(name));
    // The current size is the position the new code is about to take: with three codes it is
    // stored at 3. This has to come before the append, which changes the size and moves code and
    // text away.
    if (store_) store_->add_code(d_.id, d_.codes.size(), *code.get(), text);
    d_.codes.emplace_back(std::move(code), std::move(text));
    return S_OK;
  });
}

HRESULT DomainObj::DeleteCode(VARIANT value) {
  return guarded(ICodedValueDomain::iid, [&] {
    com::Variant code = normalise_code(value);
    // The size serves as "not found", being one past the last valid index. The scan runs on after
    // a match, so the last equal code would win; AddCode lets no equal code in.
    std::size_t at = d_.codes.size();
    for (std::size_t i = 0; i < d_.codes.size(); ++i)
      if (same_code(*d_.codes[i].first.get(), *code.get())) at = i;
    if (at == d_.codes.size())
      fail(ORV_E_DOMAIN_INVALID, "The domain \"" + com::to_utf8(d_.name) + "\" has no such code");
    // The store is given the position as it stands before the erase, which shifts the later codes
    // down.
    if (store_) store_->delete_code(d_.id, at);
    d_.codes.erase(d_.codes.begin() + static_cast<std::ptrdiff_t>(at));
    return S_OK;
  });
}

HRESULT DomainObj::get_MinValue(VARIANT* value) {
  return guarded(IRangeDomain::iid, [&] {
    out_check(value);
    return d_.min.copy_to(value);
  });
}

HRESULT DomainObj::put_MinValue(VARIANT value) {
  return guarded(IRangeDomain::iid, [&] {
    // Empty and null values are refused here, so an end that has been set can be replaced but not
    // cleared through this method.
    com::Variant v = normalise_code(value);
    if (store_) store_->set_range_end(d_.id, DomainStore::End::min, *v.get());
    d_.min = std::move(v);
    return S_OK;
  });
}

HRESULT DomainObj::get_MaxValue(VARIANT* value) {
  return guarded(IRangeDomain::iid, [&] {
    out_check(value);
    return d_.max.copy_to(value);
  });
}

HRESULT DomainObj::put_MaxValue(VARIANT value) {
  return guarded(IRangeDomain::iid, [&] {
    com::Variant v = normalise_code(value);
    if (store_) store_->set_range_end(d_.id, DomainStore::End::max, *v.get());
    d_.max = std::move(v);
    return S_OK;
  });
}

HRESULT DomainObj::Clone(IClone** clone) {
  return guarded(IClone::iid, [&] {
    out_null(clone);
    DomainData copy = d_;
    // The copy is detached: without an id and a store, changes to it stay in memory and never
    // reach the workspace.
    copy.id = -1;
    auto obj = com::make_object<DomainObj>(std::move(copy), nullptr);
    return obj->QueryInterface(IClone::iid, reinterpret_cast<void**>(clone));
  });
}

HRESULT DomainObj::Assign(IClone* src) {
  return guarded(IClone::iid, [&] {
    // Assigning replaces all of d_ at once with no write to the store, so a workspace's domain
    // would stop matching what is stored.
    if (store_) fail(ORV_E_NOT_SUPPORTED, "A domain of a workspace cannot be assigned to");
    ComPtr<IDomain> other;
    if (!src || FAILED(src->QueryInterface(other.put()))) fail(E_INVALIDARG, "The source is no domain");
    // The data is taken straight from the other object, which needs a DomainObj. Another
    // implementation of IDomain is refused even though it answers the interface.
    auto* d = dynamic_cast<DomainObj*>(other.get());
    if (!d) fail(E_INVALIDARG, "The source is no domain of this library");
    d_ = d->data();
    // The source may belong to a workspace, and its id has no meaning for this object, which has
    // no store.
    d_.id = -1;
    return S_OK;
  });
}

HRESULT DomainObj::IsEqual(IClone* other, VARIANT_BOOL* equal) {
  return guarded(IClone::iid, [&] {
    out_check(equal);
    *equal = VARIANT_FALSE;
    ComPtr<IDomain> d;
    // A null or foreign object is no error here: the call succeeds with the VARIANT_FALSE set
    // above.
    if (!other || FAILED(other->QueryInterface(d.put()))) return S_OK;
    auto* obj = dynamic_cast<DomainObj*>(d.get());
    if (!obj) return S_OK;
    const DomainData& o = obj->data();
    // Equality covers name, type, field type, range ends and codes. Description, owner, policies
    // and id are ignored, so two domains that differ only in owner are equal.
    bool same = same_name(o.name, d_.name) && o.type == d_.type && o.field_type == d_.field_type &&
                o.codes.size() == d_.codes.size() && same_code(*o.min.get(), *d_.min.get()) &&
                same_code(*o.max.get(), *d_.max.get());
    // Codes are compared position by position, so the same codes in another order are unequal. The
    // "same" test in the condition also guards the index: when the sizes differ, the loop does not
    // run.
    for (std::size_t i = 0; same && i < o.codes.size(); ++i)
      same = same_code(*o.codes[i].first.get(), *d_.codes[i].first.get()) && o.codes[i].second == d_.codes[i].second;
    *equal = vbool(same);
    return S_OK;
  });
}

// Tests whether both pointers lead to one object, not whether the contents match. A clone is equal
// to its original but not identical to it.
HRESULT DomainObj::IsIdentical(IClone* other, VARIANT_BOOL* identical) {
  return guarded(IClone::iid, [&] {
    out_check(identical);
    *identical = vbool(com::same_object(other, static_cast<IDomain*>(this)));
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
