// Attribute domains: the domain objects (coded-value and range) and their
// storage in the workspace's metadata tables orvane_domains and
// orvane_coded_values (layout in layout.cpp).
#include <cmath>

#include "dates.h"
#include "objects.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {
namespace {

// A code or range end in its own type: VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR
// or VT_DATE.
com::Variant normalise_code(const VARIANT& given) {
  com::Variant direct;
  const VARIANT* v = &given;
  // A by-reference VARIANT is resolved into direct first, so the switch below needs cases for
  // plain types only. direct has to live as long as v, which may point into it.
  if (V_ISBYREF(&given)) {
    if (FAILED(VariantCopyInd(direct.get(), &given))) fail(ORV_E_DOMAIN_INVALID, "The code value cannot be read");
    v = direct.get();
  }
  switch (v->vt) {
    case VT_I2: return com::Variant(v->iVal);
    case VT_I4: return com::Variant(v->lVal);
    // The integer types without a case of their own for SHORT widen to LONG, so that the functions
    // below meet just VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR and VT_DATE.
    case VT_I1: return com::Variant(static_cast<LONG>(v->cVal));
    case VT_UI1: return com::Variant(static_cast<LONG>(v->bVal));
    case VT_UI2: return com::Variant(static_cast<LONG>(v->uiVal));
    case VT_INT: return com::Variant(static_cast<LONG>(v->intVal));
    // Any non-zero boolean becomes -1, the number of VARIANT_TRUE, so a True passed by a caller
    // matches a code stored as -1 and not one stored as 1.
    case VT_BOOL: return com::Variant(static_cast<LONG>(v->boolVal ? -1 : 0));
    case VT_UI4:
    case VT_UINT:
      // Values that fit a LONG stay integers; larger ones become doubles instead of wrapping to
      // negative numbers. 2147483647 gives VT_I4, while 2147483648 gives VT_R8 2147483648.0.
      if (v->ulVal <= 0x7FFFFFFFu) return com::Variant(static_cast<LONG>(v->ulVal));
      return com::Variant(static_cast<double>(v->ulVal));
    case VT_I8:
      // The same rule for 64 bits, with the lower bound tested too: -2147483648 is still a VT_I4,
      // and -2147483649 becomes a VT_R8.
      if (v->llVal >= INT32_MIN && v->llVal <= INT32_MAX) return com::Variant(static_cast<LONG>(v->llVal));
      return com::Variant(static_cast<double>(v->llVal));
    case VT_R4: return com::Variant(v->fltVal);
    case VT_R8:
      // A NaN is unequal even to itself, so same_code could never find it again, and SQLite stores
      // a bound NaN as NULL, which read_code would return as an absent value.
      if (!std::isfinite(v->dblVal)) fail(ORV_E_DOMAIN_INVALID, "A domain takes finite numbers only");
      return com::Variant(v->dblVal);
    case VT_BSTR: return com::Variant(com::Bstr(com::bstr_view(v->bstrVal)));
    case VT_DATE: return com::Variant::date(v->date);
    // VT_EMPTY and VT_NULL end here as well, so a caller for whom a missing value is allowed must
    // test for it first, as store_domain does for range ends.
    default: fail(ORV_E_DOMAIN_INVALID, "A code of VARIANT type " + std::to_string(v->vt) + " cannot be used");
  }
}

// The value as a double if v is of a numeric type that normalise_code yields. SHORT, LONG and
// float all convert to double exactly, so nothing is lost before a comparison. Dates are left out
// and so never equal a plain number by way of same_code's numeric branch.
std::optional<double> number(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return std::nullopt;
  }
}

// Numbers compare by value whatever their types: a VT_I2 5 equals a VT_R8 5.0. There is no
// tolerance, so a VT_R4 0.1, which widens to about 0.1000000015, differs from a VT_R8 0.1. If
// either side is no number, same_value decides.
bool same_code(const VARIANT& a, const VARIANT& b) {
  auto x = number(a), y = number(b);
  if (x && y) return *x == *y;
  return same_value(a, b);
}

// Binds the value alone. SQLite keeps integers, reals and texts but not the VARIANT type, so each
// statement that stores a code also stores its vt() in a type column, from which read_code
// rebuilds it.
void bind_code(Statement& s, int i, const VARIANT& v) {
  switch (v.vt) {
    // An absent range end is stored as NULL; read_code turns it back into an empty Variant.
    case VT_EMPTY:
    case VT_NULL: s.bind_null(i); break;
    case VT_I2: s.bind(i, static_cast<std::int64_t>(v.iVal)); break;
    case VT_I4: s.bind(i, static_cast<std::int64_t>(v.lVal)); break;
    case VT_R4: s.bind(i, static_cast<double>(v.fltVal)); break;
    case VT_R8: s.bind(i, v.dblVal); break;
    case VT_BSTR: s.bind(i, com::bstr_view(v.bstrVal)); break;
    case VT_DATE: {
      char buf[20];
      if (!format_stored_date(v.date, buf)) fail(ORV_E_DOMAIN_INVALID, "The date is out of range");
      s.bind(i, std::string_view(buf, 19));
      break;
    }
    default: fail(ORV_E_DOMAIN_INVALID, "Unsupported code type");
  }
}

// The counterpart of bind_code: type is the VARIANT type stored next to the value. Without it a
// SHORT could not be told from a LONG, nor a date from a text.
com::Variant read_code(const Statement& s, int i, int type) {
  // NULL is tested before the type, as an absent range end has a stored type that matches no case
  // and would otherwise be read as a text.
  if (s.is_null(i)) return com::Variant();
  switch (type) {
    case VT_I2: return com::Variant(static_cast<SHORT>(s.int64(i)));
    case VT_I4: return com::Variant(static_cast<LONG>(s.int64(i)));
    case VT_R4: return com::Variant(static_cast<float>(s.real(i)));
    case VT_R8: return com::Variant(s.real(i));
    case VT_DATE: {
      DATE d = 0;
      parse_iso_date(s.text(i), d);
      return com::Variant::date(d);
    }
    default: return com::Variant(com::Bstr(std::u16string_view(s.text16(i))));
  }
}

// Reads the row on which s stands; s must have been stepped onto a row and must select
// kDomainColumns, as the columns are taken by number. The codes come from a second statement, so s
// keeps its place and load_domains can go on stepping it.
DomainData read_domain(Connection& c, Statement& s) {
  DomainData d;
  d.id = static_cast<LONG>(s.int64(0));
  d.name = s.text16(1);
  d.type = static_cast<halvexDomainType>(s.int64(2));
  d.field_type = static_cast<halvexFieldType>(s.int64(3));
  d.description = s.text16(4);
  d.owner = s.text16(5);
  d.merge = static_cast<halvexMergePolicyType>(s.int64(6));
  d.split = static_cast<halvexSplitPolicyType>(s.int64(7));
  // Each range end takes two columns, the value and then its type: 8 with 9, and 10 with 11.
  d.min = read_code(s, 8, static_cast<int>(s.int64(9)));
  d.max = read_code(s, 10, static_cast<int>(s.int64(11)));
  if (d.type == halvexDomainTypeCodedValue) {
    // Ordering by position makes the index in d.codes equal to the stored position. AddCode and
    // DeleteCode rely on this when they address rows by index.
    Statement codes(c.db(), "SELECT code, code_type, name FROM orvane_coded_values WHERE domain_id = ?1 ORDER BY position");
    codes.bind(1, static_cast<std::int64_t>(d.id));
    while (codes.step()) d.codes.emplace_back(read_code(codes, 0, static_cast<int>(codes.int64(1))), codes.text16(2));
  }
  return d;
}

// The order of the columns is fixed by read_domain. A new column belongs at the end, or the
// numbers there must change with it. The callers append their own WHERE or ORDER BY.
const char kDomainColumns[] =
    "SELECT domain_id, name, domain_type, field_type, description, owner, merge_policy, split_policy, min_value, "
    "min_type, max_value, max_type FROM orvane_domains";

// Lets a workspace without the metadata tables count as one without domains; preparing a SELECT on
// a missing table would be an error instead.
bool has_domain_tables(Connection& c) {
  Statement s(c.db(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'orvane_domains'");
  return s.step();
}

// Runs a change of a workspace's domain in one write.
template <typename Body>
void write_domain(Connection& c, Body&& body) {
  // Tested before the write is opened. The commit is reached only if body returns normally, so a
  // failure in one of several statements leaves the whole change uncommitted.
  c.require_writable();
  WriteScope write(c);
  body();
  write.commit();
}

}  // namespace

// NOCASE folds the ASCII letters only: "roadtype" finds "RoadType", but names that differ in the
// case of an accented letter are different domains. The result carries the name as stored, not as
// asked for.
std::optional<DomainData> load_domain(Connection& c, std::u16string_view name) {
  if (!has_domain_tables(c)) return std::nullopt;
  Statement s(c.db(), std::string(kDomainColumns) + " WHERE name = ?1 COLLATE NOCASE");
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return read_domain(c, s);
}

std::vector<DomainData> load_domains(Connection& c) {
  std::vector<DomainData> out;
  if (!has_domain_tables(c)) return out;
  Statement s(c.db(), std::string(kDomainColumns) + " ORDER BY name COLLATE NOCASE");
  while (s.step()) out.push_back(read_domain(c, s));
  return out;
}

// Copies the domain through its COM interfaces, so any implementation of IDomain will do, not just
// DomainObj. Everything is read and checked before the first INSERT. The INSERTs run without a
// write scope of their own here, so a caller that needs the domain and its codes to be stored
// together has to open one.
LONG store_domain(Connection& c, IDomain* domain) {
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
  // The lookup ignores ASCII case, so "ROADS" is refused where "Roads" exists.
  if (load_domain(c, d.name))
    fail(ORV_E_DOMAIN_EXISTS, "The workspace has a domain named \"" + name.utf8() + "\" already");
  if (d.type == halvexDomainTypeCodedValue) {
    ComPtr<ICodedValueDomain> coded;
    if (FAILED(domain->QueryInterface(coded.put())))
      fail(ORV_E_DOMAIN_INVALID, "The coded-value domain \"" + name.utf8() + "\" offers no codes");
    LONG n = 0;
    check_call(coded->get_CodeCount(&n));
    for (LONG i = 0; i < n; ++i) {
      com::Variant v;
      com::Bstr code_name;
      check_call(coded->get_Value(i, v.put()));
      check_call(coded->get_Name(i, code_name.put()));
      // The codes may come from a foreign object and hold any VARIANT type, so they pass through
      // normalise_code as those given to AddCode do.
      d.codes.emplace_back(normalise_code(*v.get()), code_name.str());
    }
  } else if (d.type == halvexDomainTypeRange) {
    ComPtr<IRangeDomain> range;
    if (FAILED(domain->QueryInterface(range.put())))
      fail(ORV_E_DOMAIN_INVALID, "The range domain \"" + name.utf8() + "\" offers no range");
    com::Variant lo, hi;
    check_call(range->get_MinValue(lo.put()));
    check_call(range->get_MaxValue(hi.put()));
    // An open end is legal and keeps the default of d.min, which is bound below; normalise_code
    // would refuse it.
    if (lo.vt() != VT_EMPTY && lo.vt() != VT_NULL) d.min = normalise_code(*lo.get());
    if (hi.vt() != VT_EMPTY && hi.vt() != VT_NULL) d.max = normalise_code(*hi.get());
  } else {
    fail(ORV_E_DOMAIN_INVALID, "Unknown domain type " + std::to_string(d.type));
  }
  Statement s(c.db(),
              "INSERT INTO orvane_domains (name, domain_type, field_type, description, owner, merge_policy, "
              "split_policy, min_value, min_type, max_value, max_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
              "?10, ?11)");
  s.bind(1, std::u16string_view(d.name)).bind(2, static_cast<std::int64_t>(d.type));
  s.bind(3, static_cast<std::int64_t>(d.field_type)).bind(4, std::u16string_view(d.description));
  s.bind(5, std::u16string_view(d.owner)).bind(6, static_cast<std::int64_t>(d.merge));
  s.bind(7, static_cast<std::int64_t>(d.split));
  bind_code(s, 8, *d.min.get());
  s.bind(9, static_cast<std::int64_t>(d.min.vt()));
  bind_code(s, 10, *d.max.get());
  s.bind(11, static_cast<std::int64_t>(d.max.vt()));
  s.run();
  // Has to be read before the codes are inserted, as each further INSERT into a rowid table on
  // this connection replaces the last rowid.
  LONG id = static_cast<LONG>(sqlite3_last_insert_rowid(c.db()));
  Statement code(c.db(), "INSERT INTO orvane_coded_values (domain_id, position, code, code_type, name) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (std::size_t i = 0; i < d.codes.size(); ++i) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the binds in each round.
    code.reset();
    code.bind(1, static_cast<std::int64_t>(id)).bind(2, static_cast<std::int64_t>(i));
    bind_code(code, 3, *d.codes[i].first.get());
    code.bind(4, static_cast<std::int64_t>(d.codes[i].first.vt())).bind(5, std::u16string_view(d.codes[i].second));
    code.run();
  }
  return id;
}

// A stored domain of that name wins, and a domain object that comes with the field is then neither
// stored nor compared with it. The stored spelling is returned: a field naming "roadtype" gets
// "RoadType" if that is in the table. Only when no such domain exists is the field's own object
// stored; with neither, the call fails.
std::u16string ensure_field_domain(Connection& c, const FieldDef& field) {
  if (auto existing = load_domain(c, field.domain)) return existing->name;
  if (!field.domain_object)
    fail(ORV_E_DOMAIN_NOT_FOUND, "The workspace has no domain named \"" + com::to_utf8(field.domain) + "\"");
  store_domain(c, field.domain_object.get());
  return field.domain;
}

// The object is given the connection, so its setters write through to the tables. Null means that
// there is no such domain, which is not treated as an error here.
ComPtr<IDomain> domain_object(const std::shared_ptr<Connection>& c, std::u16string_view name) {
  auto d = load_domain(*c, name);
  if (!d) return nullptr;
  auto obj = com::make_object<DomainObj>(std::move(*d), c);
  return ComPtr<IDomain>(static_cast<IDomain*>(obj.get()));
}

HRESULT WorkspaceObj::DeleteDomain(BSTR name) {
  return guarded(IWorkspaceDomains::iid, [&] {
    auto d = load_domain(*c_, com::bstr_view(name));
    if (!d) fail(ORV_E_DOMAIN_NOT_FOUND, "The workspace has no domain named \"" + com::to_utf8(com::bstr_view(name)) + "\"");
    // Fields and subtypes refer to a domain by name, so both tables are searched before anything
    // is deleted; a deletion would leave such a reference without its domain. The table names
    // spliced into the SQL are the literals of this list.
    for (const char* table : {"orvane_fields", "orvane_subtype_domains"}) {
      Statement used(c_->db(), std::string("SELECT table_name FROM ") + table + " WHERE domain_name = ?1 COLLATE NOCASE");
      used.bind(1, std::u16string_view(d->name));
      if (used.step())
        fail(ORV_E_DOMAIN_IN_USE, "The domain \"" + com::to_utf8(d->name) + "\" is used by a field of \"" +
                                      used.text(0) + "\"");
    }
    write_domain(*c_, [&] {
      // Both DELETEs share one write, so no codes can be left without their domain, nor a domain
      // without its codes.
      for (const char* sql : {"DELETE FROM orvane_coded_values WHERE domain_id = ?1", "DELETE FROM orvane_domains WHERE domain_id = ?1"}) {
        Statement s(c_->db(), sql);
        s.bind(1, static_cast<std::int64_t>(d->id));
        s.run();
      }
    });
    return S_OK;
  });
}

// ---------------------------------------------------------------- DomainObj

HRESULT DomainObj::query_extra(REFIID riid, void** ppv) {
  // The extra interface depends on the kind of domain: a range domain refuses ICodedValueDomain,
  // and a coded-value domain refuses IRangeDomain. Callers such as store_domain can therefore take
  // a successful QueryInterface as proof that the codes or the range can be read.
  if (d_.type == halvexDomainTypeCodedValue && riid == ICodedValueDomain::iid) {
    *ppv = static_cast<ICodedValueDomain*>(this);
  } else if (d_.type == halvexDomainTypeRange && riid == IRangeDomain::iid) {
    *ppv = static_cast<IRangeDomain*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // The pointer handed out carries a reference of its own, which the caller releases.
  AddRef();
  return S_OK;
}

namespace {

// A setter of a workspace's domain writes one column through.
void write_column(Connection& c, LONG id, const char* column, const std::function<void(Statement&)>& bind) {
  // The column name goes into the SQL as text, so it must be a literal of the calling code and
  // never a caller's value. bind supplies ?1 and must leave ?2, the domain's id, to this function.
  // It runs before this call returns, so its lambda may capture locals by reference.
  write_domain(c, [&] {
    Statement s(c.db(), std::string("UPDATE orvane_domains SET ") + column + " = ?1 WHERE domain_id = ?2");
    bind(s);
    s.bind(2, static_cast<std::int64_t>(id));
    s.run();
  });
}

}  // namespace

HRESULT DomainObj::get_Name(BSTR* name) {
  return guarded(IDomain::iid, [&] {
    out_null(name);
    return out_bstr(d_.name, name);
  });
}

HRESULT DomainObj::put_Name(BSTR name) {
  return guarded(IDomain::iid, [&] {
    // A connection in c_ marks a domain that lives in a workspace. Fields refer to it by name, so
    // a rename here would cut them off from it; a domain without a connection is free to change.
    if (c_) fail(ORV_E_NOT_SUPPORTED, "A domain of a workspace cannot be renamed");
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
    if (c_) fail(ORV_E_NOT_SUPPORTED, "The field type of a workspace's domain cannot be changed");
    // The test goes by the order of the enumerators from small integer to date. Codes and range
    // ends already held are neither converted nor checked against the new type.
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
    // The row is written before the member changes, so if the write fails the object still shows
    // what is stored. The other write-through setters keep the same order.
    if (c_) write_column(*c_, d_.id, "description", [&](Statement& s) { s.bind(1, std::u16string_view(text)); });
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
    if (c_) write_column(*c_, d_.id, "owner", [&](Statement& s) { s.bind(1, std::u16string_view(text)); });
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
    // Checked before the write, so a number outside the enumeration never reaches the table, from
    // which read_domain casts it back without a test.
    if (policy < halvexMergePolicySumValues || policy > halvexMergePolicyDefaultValue)
      fail(E_INVALIDARG, "Unknown merge policy " + std::to_string(policy));
    if (c_) write_column(*c_, d_.id, "merge_policy", [&](Statement& s) { s.bind(1, static_cast<std::int64_t>(policy)); });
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
    if (c_) write_column(*c_, d_.id, "split_policy", [&](Statement& s) { s.bind(1, static_cast<std::int64_t>(policy)); });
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

HRESULT DomainObj::get_Name(LONG index, BSTR* name) {
  return guarded(ICodedValueDomain::iid, [&] {
    out_null(name);
    if (index < 0 || static_cast<std::size_t>(index) >= d_.codes.size())
      fail(E_INVALIDARG, "Code index " + std::to_string(index) + " is out of range");
    return out_bstr(d_.codes[static_cast<std::size_t>(index)].second, name);
  });
}

HRESULT DomainObj::get_Value(LONG index, VARIANT* value) {
  return guarded(ICodedValueDomain::iid, [&] {
    out_check(value);
    // The caller's VARIANT may be uninitialised, so it is initialised and not cleared, which could
    // free a garbage pointer. It is also left empty if the index turns out to be bad.
    VariantInit(value);
    if (index < 0 || static_cast<std::size_t>(index) >= d_.codes.size())
      fail(E_INVALIDARG, "Code index " + std::to_string(index) + " is out of range");
    return d_.codes[static_cast<std::size_t>(index)].first.copy_to(value);
  });
}

HRESULT DomainObj::AddCode(VARIANT value, BSTR name) {
  return guarded(ICodedValueDomain::iid, [&] {
    com::Variant code = normalise_code(value);
    // Compares by value across numeric types, so with a VT_I2 5 in the list a VT_R8 5.0 is refused
    // as a duplicate. Names are not compared: two codes may share one.
    for (auto& existing : d_.codes)
      if (same_code(*existing.first.get(), *code.get()))
        fail(ORV_E_DOMAIN_INVALID, "The domain \"" + com::to_utf8(d_.name) + "\" has that code already");
    std::u16string text(com::bstr_view(name));
    if (c_) {
      write_domain(*c_, [&] {
        Statement s(c_->db(), "INSERT INTO orvane_coded_values (domain_id, position, code, code_type, name) VALUES (?1, ?2, ?3, ?4, ?5)");
        // The new row goes to the end: with codes at positions 0 to 2 the size is 3, which is also
        // the index that emplace_back gives it below.
        s.bind(1, static_cast<std::int64_t>(d_.id)).bind(2, static_cast<std::int64_t>(d_.codes.size()));
        bind_code(s, 3, *code.get());
        s.bind(4, static_cast<std::int64_t>(code.vt())).bind(5, std::u16string_view(text));
        s.run();
      });
    }
    d_.codes.emplace_back(std::move(code), std::move(text));
    return S_OK;
  });
}

HRESULT DomainObj::DeleteCode(VARIANT value) {
  return guarded(ICodedValueDomain::iid, [&] {
    com::Variant code = normalise_code(value);
    // The size serves as the mark for "not found", as no index can reach it.
    std::size_t at = d_.codes.size();
    for (std::size_t i = 0; i < d_.codes.size(); ++i)
      if (same_code(*d_.codes[i].first.get(), *code.get())) at = i;
    if (at == d_.codes.size()) fail(ORV_E_DOMAIN_INVALID, "The domain \"" + com::to_utf8(d_.name) + "\" has no such code");
    if (c_) {
      write_domain(*c_, [&] {
        // The row must go before the others move up. With codes at 0 to 3 and at = 1, the DELETE
        // removes 1 and the UPDATE turns 2 and 3 into 1 and 2, matching the erase below. In the
        // reverse order the old 2 would stand at 1 too and be deleted with it.
        Statement del(c_->db(), "DELETE FROM orvane_coded_values WHERE domain_id = ?1 AND position = ?2");
        del.bind(1, static_cast<std::int64_t>(d_.id)).bind(2, static_cast<std::int64_t>(at));
        del.run();
        Statement move(c_->db(), "UPDATE orvane_coded_values SET position = position - 1 WHERE domain_id = ?1 AND position > ?2");
        move.bind(1, static_cast<std::int64_t>(d_.id)).bind(2, static_cast<std::int64_t>(at));
        move.run();
      });
    }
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
    // An empty value is refused here, so this setter can replace the lower end but not remove it.
    com::Variant v = normalise_code(value);
    if (c_) {
      write_domain(*c_, [&] {
        // Value and type change in one UPDATE, as read_code would misread a value beside the type
        // of its predecessor. A LONG 5 is stored as 5 with type 3 (VT_I4).
        Statement s(c_->db(), "UPDATE orvane_domains SET min_value = ?1, min_type = ?2 WHERE domain_id = ?3");
        bind_code(s, 1, *v.get());
        s.bind(2, static_cast<std::int64_t>(v.vt())).bind(3, static_cast<std::int64_t>(d_.id));
        s.run();
      });
    }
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
    if (c_) {
      write_domain(*c_, [&] {
        Statement s(c_->db(), "UPDATE orvane_domains SET max_value = ?1, max_type = ?2 WHERE domain_id = ?3");
        bind_code(s, 1, *v.get());
        s.bind(2, static_cast<std::int64_t>(v.vt())).bind(3, static_cast<std::int64_t>(d_.id));
        s.run();
      });
    }
    d_.max = std::move(v);
    return S_OK;
  });
}

// The copy has no connection and no row: it can be renamed, its setters change memory alone, and
// later changes to either object do not show in the other. It enters a workspace only by being
// stored anew, under a new id.
HRESULT DomainObj::Clone(IClone** clone) {
  return guarded(IClone::iid, [&] {
    out_null(clone);
    DomainData copy = d_;
    copy.id = -1;
    auto obj = com::make_object<DomainObj>(std::move(copy), nullptr);
    return obj->QueryInterface(IClone::iid, reinterpret_cast<void**>(clone));
  });
}

HRESULT DomainObj::Assign(IClone* src) {
  return guarded(IClone::iid, [&] {
    if (c_) fail(ORV_E_NOT_SUPPORTED, "A domain of a workspace cannot be assigned to");
    ComPtr<IDomain> other;
    if (!src || FAILED(src->QueryInterface(other.put()))) fail(E_INVALIDARG, "The source is no domain");
    // The data is taken straight from the object, not through the interface, so the source must be
    // a DomainObj; another implementation of IDomain is refused.
    auto* d = dynamic_cast<DomainObj*>(other.get());
    if (!d) fail(E_INVALIDARG, "The source is no domain of this library");
    d_ = d->data();
    // The id names the source's row, which this object does not stand for.
    d_.id = -1;
    return S_OK;
  });
}

// Compares what the domain means for values: name, types, range ends and codes. Description, owner
// and the two policies do not count. A null or foreign object is simply unequal, not an error.
HRESULT DomainObj::IsEqual(IClone* other, VARIANT_BOOL* equal) {
  return guarded(IClone::iid, [&] {
    out_check(equal);
    *equal = VARIANT_FALSE;
    ComPtr<IDomain> d;
    if (!other || FAILED(other->QueryInterface(d.put()))) return S_OK;
    auto* obj = dynamic_cast<DomainObj*>(d.get());
    if (!obj) return S_OK;
    const DomainData& o = obj->data();
    bool same = same_name(o.name, d_.name) && o.type == d_.type && o.field_type == d_.field_type &&
                o.codes.size() == d_.codes.size() && same_code(*o.min.get(), *d_.min.get()) &&
                same_code(*o.max.get(), *d_.max.get());
    // Codes are compared pairwise, so the same codes in another order make the domains unequal.
    // The sizes were compared above, and same stops the loop before an index could pass the end of
    // the shorter list.
    for (std::size_t i = 0; same && i < o.codes.size(); ++i)
      same = same_code(*o.codes[i].first.get(), *d_.codes[i].first.get()) && o.codes[i].second == d_.codes[i].second;
    *equal = vbool(same);
    return S_OK;
  });
}

HRESULT DomainObj::IsIdentical(IClone* other, VARIANT_BOOL* identical) {
  return guarded(IClone::iid, [&] {
    out_check(identical);
    *identical = vbool(com::same_object(other, static_cast<IDomain*>(this)));
    return S_OK;
  });
}

// At the end the result is S_FALSE with a null pointer, and next_ stays where it is, so further
// calls answer the same until Reset.
HRESULT EnumDomainObj::Next(IDomain** domain) {
  if (!domain) return E_POINTER;
  *domain = nullptr;
  if (next_ >= items_.size()) return S_FALSE;
  return items_[next_++].copy_to(domain);
}

HRESULT EnumDomainObj::Reset() {
  next_ = 0;
  return S_OK;
}

}  // namespace orvane::geodatabase::detail
