// Attribute domains of remote workspaces: one row per domain in
// "drav_catalog.domains", its codes in "drav_catalog.coded_values" (codes
// and range ends as text with their VARIANT type beside them), the
// workspace's IWorkspaceDomains and the write-through of a stored domain's
// changes. Everyone reads the domains; row-level security lets only the
// user who added a domain change or delete it, and a write that the
// policy filters out is reported as refused, not as done.
#include <cstdio>
#include <cstdlib>

#include "dates.h"
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail::pg {
namespace {

// The digit count decides whether a number survives the trip through text: 9 significant digits
// bring back the same float and 17 the same double. With 17 digits, 0.1 is written as
// 0.10000000000000001.
std::string number_text(double v, int digits) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// A code or range end as its column holds it (NULL for none).
Param code_text(const VARIANT& v) {
  // Must stay in step with code_of, which reads these texts back by the type stored beside them.
  // VT_EMPTY and VT_NULL both become a NULL column, and both come back as an empty Variant.
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return std::nullopt;
    case VT_I2: return std::to_string(v.iVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_R4: return number_text(v.fltVal, 9);
    case VT_R8: return number_text(v.dblVal, 17);
    case VT_BSTR: return com::to_utf8(com::bstr_view(v.bstrVal));
    case VT_DATE: {
      char buf[kStoredDateSize + 1];
      // A date that cannot be formatted is refused here, before any statement carries it.
      if (!format_stored_date(v.date, buf)) fail(ORV_E_DOMAIN_INVALID, "The date is out of range");
      return std::string(buf, kStoredDateSize);
    }
    // Refusing other types keeps the catalog free of codes that code_of would read back as
    // strings.
    default: fail(ORV_E_DOMAIN_INVALID, "A code of VARIANT type " + std::to_string(v.vt) + " cannot be stored");
  }
}

// The reverse of code_text. The type decides the result: the text 7 gives a SHORT for VT_I2, a
// double for VT_R8 and a string for VT_BSTR, which is handled by the default case. A NULL column
// gives an empty Variant whatever its type says.
com::Variant code_of(const std::optional<std::string>& text, int type) {
  if (!text) return com::Variant();
  switch (type) {
    case VT_I2: return com::Variant(static_cast<SHORT>(std::strtol(text->c_str(), nullptr, 10)));
    case VT_I4: return com::Variant(static_cast<LONG>(std::strtol(text->c_str(), nullptr, 10)));
    case VT_R4: return com::Variant(std::strtof(text->c_str(), nullptr));
    case VT_R8: return com::Variant(std::strtod(text->c_str(), nullptr));
    case VT_DATE: {
      DATE d = 0;
      // The form code_text writes is tried first, then an ISO date. A text that is neither fails
      // the whole read rather than giving a wrong date.
      if (!parse_stored_date(*text, d) && !parse_iso_date(*text, d))
        fail(ORV_E_DATABASE, "The domain date \"" + *text + "\" cannot be read");
      return com::Variant::date(d);
    }
    default: return com::Variant(com::Bstr(*text));
  }
}

// A domain whose owner was not set belongs to the user who added it, as on
// any shared geodatabase: callers find the owner of a schema's tables
// through its domains.
const char kDomainColumns[] =
    "SELECT domain_id, name, domain_type, field_type, description, "
    "CASE WHEN domain_owner = '' THEN owner ELSE domain_owner END, merge_policy, split_policy, "
    "min_value, min_type, max_value, max_type FROM drav_catalog.domains";

// Reads columns by position, 0 to 11, so a query passed here must select exactly the list in
// kDomainColumns, and a change to that list must be made here too. Each coded value domain costs
// one more query for its codes.
std::vector<DomainData> read_domains(Connection& c, const Result& r) {
  std::vector<DomainData> out;
  for (int i = 0; i < r.rows(); ++i) {
    DomainData d;
    d.id = std::atoi(r.text(i, 0).c_str());
    d.name = com::to_u16(r.text(i, 1));
    d.type = static_cast<halvexDomainType>(std::atoi(r.text(i, 2).c_str()));
    d.field_type = static_cast<halvexFieldType>(std::atoi(r.text(i, 3).c_str()));
    d.description = com::to_u16(r.text(i, 4));
    d.owner = com::to_u16(r.text(i, 5));
    d.merge = static_cast<halvexMergePolicyType>(std::atoi(r.text(i, 6).c_str()));
    d.split = static_cast<halvexSplitPolicyType>(std::atoi(r.text(i, 7).c_str()));
    // A range end is rebuilt from two columns, its text and its type. A domain without a range has
    // NULL texts and gets empty ends.
    d.min = code_of(r.value(i, 8), std::atoi(r.text(i, 9).c_str()));
    d.max = code_of(r.value(i, 10), std::atoi(r.text(i, 11).c_str()));
    if (d.type == halvexDomainTypeCodedValue) {
      // Only the codes its owner wrote: a catalog of an earlier release let
      // other users add rows to a domain's codes.
      Result codes = c.exec(
          "SELECT c.code, c.code_type, c.name FROM drav_catalog.coded_values c JOIN drav_catalog.domains d "
          "USING (domain_id) WHERE c.domain_id = $1 AND c.owner = d.owner ORDER BY c.position",
          {std::to_string(d.id)});
      // Rows arrive ordered by position, so the order of d.codes is the stored order.
      for (int k = 0; k < codes.rows(); ++k)
        d.codes.emplace_back(code_of(codes.value(k, 0), std::atoi(codes.text(k, 1).c_str())),
                             com::to_u16(codes.text(k, 2)));
    }
    out.push_back(std::move(d));
  }
  return out;
}

// A write of the domain rows that row-level security let through, or a
// refusal: another user's domain changes only through him.
void check_written(const Result& r, LONG id) {
  // PostgreSQL raises no error when an UPDATE or DELETE matches no row, so the affected count is
  // the only sign that the owner condition or a policy held the write back. The exception thrown
  // here leaves the surrounding atomic or write block.
  if (r.affected() == 0)
    fail(E_ACCESSDENIED, "The domain " + std::to_string(id) + " belongs to another user and cannot be changed");
}

// A stored domain writes each change through its session, as one unit.
class RemoteDomainStore final : public DomainStore {
 public:
  explicit RemoteDomainStore(SessionPtr s) : s_(std::move(s)) {}

  void set_text(LONG id, Text which, std::u16string_view text) override {
    set_column(id, which == Text::description ? "description" : "domain_owner", com::to_utf8(text));
  }
  void set_policy(LONG id, Policy which, LONG policy) override {
    set_column(id, which == Policy::merge ? "merge_policy" : "split_policy", std::to_string(policy));
  }
  void add_code(LONG id, std::size_t position, const VARIANT& code, std::u16string_view name) override {
    s_->atomic([&] {
      // Setting the name to itself changes no value. It proves that the current user owns the
      // domain before a code is added, and it locks the domain row until the transaction ends. A
      // refusal throws before the INSERT runs.
      check_written(
          s_->db->exec("UPDATE drav_catalog.domains SET name = name WHERE domain_id = $1 AND owner = current_user",
                       {std::to_string(id)}),
          id);
      s_->db->exec(
          "INSERT INTO drav_catalog.coded_values (domain_id, position, code, code_type, name) VALUES ($1, $2, $3, $4, "
          "$5)",
          {std::to_string(id), std::to_string(position), code_text(code), std::to_string(code.vt), com::to_utf8(name)});
    });
  }
  void delete_code(LONG id, std::size_t position) override {
    s_->atomic([&] {
      check_written(s_->db->exec("DELETE FROM drav_catalog.coded_values WHERE domain_id = $1 AND position = $2 AND "
                                 "domain_id IN (SELECT domain_id FROM drav_catalog.domains WHERE owner = current_user)",
                                 {std::to_string(id), std::to_string(position)}),
                    id);
      // Closes the gap the deleted code left, so positions stay consecutive. With codes at 0, 1, 2
      // and 3, deleting 1 moves 2 to 1 and 3 to 2. It needs no owner test of its own, because the
      // DELETE above has already refused anyone but the owner.
      s_->db->exec(
          "UPDATE drav_catalog.coded_values SET position = position - 1 WHERE domain_id = $1 AND position > $2",
          {std::to_string(id), std::to_string(position)});
    });
  }
  void set_range_end(LONG id, End which, const VARIANT& value) override {
    s_->write([&] {
      // The value and its type change in one statement, since code_of would misread a new text
      // under an old type.
      check_written(
          s_->db->exec(which == End::min
                           ? "UPDATE drav_catalog.domains SET min_value = $1, min_type = $2 WHERE domain_id = $3 "
                             "AND owner = current_user"
                           : "UPDATE drav_catalog.domains SET max_value = $1, max_type = $2 WHERE domain_id = $3 "
                             "AND owner = current_user",
                       {code_text(value), std::to_string(value.vt), std::to_string(id)}),
          id);
    });
  }

 private:
  // The column name is joined into the statement because a name cannot be a bound parameter. It
  // comes only from the four literals in set_text and set_policy; keep it so, and pass anything
  // from a caller as a value.
  void set_column(LONG id, const char* column, const std::string& value) {
    s_->write([&] {
      check_written(s_->db->exec(std::string("UPDATE drav_catalog.domains SET ") + column +
                                     " = $1 WHERE domain_id = $2 AND owner = current_user",
                                 {value, std::to_string(id)}),
                    id);
    });
  }
  SessionPtr s_;
};

}  // namespace

std::optional<DomainData> load_domain(Connection& c, std::u16string_view name) {
  // A catalog of an earlier release has no domains.
  if (!catalog_has(c, "domains")) return std::nullopt;
  // Names match without regard to case, so a search for roads finds a domain stored as Roads. The
  // returned data carries the stored spelling.
  Result r = c.exec(std::string(kDomainColumns) + " WHERE upper(name) = upper($1)", {com::to_utf8(name)});
  auto all = read_domains(c, r);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

// Writes the domain row and then one row per code, without opening a unit of its own. AddDomain
// wraps it in atomic so that a code that cannot be stored does not leave half a domain; other
// callers need to provide the same.
LONG store_domain(Connection& c, const DomainData& d) {
  ensure_catalog(c);
  // Because load_domain ignores case, a name differing only in letter case counts as taken.
  if (load_domain(c, d.name))
    fail(ORV_E_DOMAIN_EXISTS, "The workspace has a domain named \"" + com::to_utf8(d.name) + "\" already");
  // The owner is stored as given, even when empty; the SELECT in kDomainColumns fills in the
  // adding user on reading. RETURNING supplies the new id that the code rows refer to.
  Result r = c.exec(
      "INSERT INTO drav_catalog.domains (name, domain_type, field_type, description, domain_owner, merge_policy, "
      "split_policy, min_value, min_type, max_value, max_type) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
      "RETURNING domain_id",
      {com::to_utf8(d.name), std::to_string(d.type), std::to_string(d.field_type), com::to_utf8(d.description),
       com::to_utf8(d.owner), std::to_string(d.merge), std::to_string(d.split), code_text(*d.min.get()),
       std::to_string(d.min.vt()), code_text(*d.max.get()), std::to_string(d.max.vt())});
  std::string id = r.text(0, 0);
  // The index in d.codes becomes the position, starting at 0, which is the numbering delete_code
  // relies on.
  for (std::size_t i = 0; i < d.codes.size(); ++i)
    c.exec(
        "INSERT INTO drav_catalog.coded_values (domain_id, position, code, code_type, name) VALUES ($1, $2, $3, $4, "
        "$5)",
        {id, std::to_string(i), code_text(*d.codes[i].first.get()), std::to_string(d.codes[i].first.vt()),
         com::to_utf8(d.codes[i].second)});
  return std::atoi(id.c_str());
}

std::u16string ensure_field_domain(Connection& c, const FieldDef& field) {
  // An existing domain wins and its stored spelling is returned, so the caller can record the name
  // as the catalog has it. Its contents are not compared with field.domain_object.
  if (auto existing = load_domain(c, field.domain)) return existing->name;
  if (!field.domain_object)
    fail(ORV_E_DOMAIN_NOT_FOUND, "The workspace has no domain named \"" + com::to_utf8(field.domain) + "\"");
  store_domain(c, domain_data_of(field.domain_object.get()));
  return field.domain;
}

// Returns null for an unknown name and leaves it to the caller whether that is an error. The
// object is given a store, so later changes to it are written to the database.
ComPtr<IDomain> domain_object(const SessionPtr& s, std::u16string_view name) {
  auto d = load_domain(*s->db, name);
  if (!d) return nullptr;
  auto obj = com::make_object<DomainObj>(std::move(*d), std::make_shared<RemoteDomainStore>(s));
  return ComPtr<IDomain>(static_cast<IDomain*>(obj.get()));
}

// ---------------------------------------------------------------- IWorkspaceDomains

HRESULT RemoteWorkspaceObj::get_Domains(IEnumDomain** domains) {
  return guarded(IWorkspaceDomains::iid, [&] {
    out_null(domains);
    std::vector<ComPtr<IDomain>> items;
    if (catalog_has(*s_->db, "domains")) {
      // One store serves all the objects of the list, because it keeps no domain of its own: each
      // of its calls is given the domain id.
      auto store = std::make_shared<RemoteDomainStore>(s_);
      for (auto& d : read_domains(*s_->db, s_->db->exec(std::string(kDomainColumns) + " ORDER BY upper(name)"))) {
        auto obj = com::make_object<DomainObj>(std::move(d), store);
        items.emplace_back(static_cast<IDomain*>(obj.get()));
      }
    }
    return list_out(std::move(items), domains);
  });
}

HRESULT RemoteWorkspaceObj::get_DomainByName(BSTR name, IDomain** domain) {
  return guarded(IWorkspaceDomains::iid, [&] {
    // An unknown name is not a failure here: the caller gets S_OK with a null domain.
    out_null(domain);
    *domain = domain_object(s_, com::bstr_view(name)).detach();
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::AddDomain(IDomain* domain, LONG* domainID) {
  return guarded(IWorkspaceDomains::iid, [&] {
    if (!domain) fail(E_POINTER, "Input IDomain is NULL");
    // The domain is copied into plain data first, so the transaction below covers only database
    // work.
    DomainData d = domain_data_of(domain);
    LONG id = 0;
    s_->atomic([&] { id = store_domain(*s_->db, d); });
    if (domainID) *domainID = id;
    return S_OK;
  });
}

HRESULT RemoteWorkspaceObj::DeleteDomain(BSTR name) {
  return guarded(IWorkspaceDomains::iid, [&] {
    Connection& c = *s_->db;
    auto d = load_domain(c, com::bstr_view(name));
    if (!d)
      fail(ORV_E_DOMAIN_NOT_FOUND, "The workspace has no domain named \"" + com::to_utf8(com::bstr_view(name)) + "\"");
    // The usage queries and messages use the stored spelling, not the one the caller typed.
    std::string stored = com::to_utf8(d->name);
    // A domain can be in use in two places: on a field itself, or on a field for one subtype.
    // Either blocks the deletion, and one row is enough to name the table in the message.
    for (const char* sql :
         {"SELECT owner || '.' || dataset FROM drav_catalog.fields WHERE upper(domain) = upper($1) LIMIT 1",
          "SELECT owner || '.' || dataset FROM drav_catalog.subtype_domains WHERE upper(domain) = upper($1) "
          "LIMIT 1"}) {
      Result used = c.exec(sql, {stored});
      if (used.rows() > 0)
        fail(ORV_E_DOMAIN_IN_USE, "The domain \"" + stored + "\" is used by a field of \"" + used.text(0, 0) + "\"");
    }
    // Ownership is tested by the DELETE itself: for another user's domain it matches no row, and
    // check_written turns that into E_ACCESSDENIED.
    s_->write([&] {
      check_written(c.exec("DELETE FROM drav_catalog.domains WHERE domain_id = $1 AND owner = current_user",
                           {std::to_string(d->id)}),
                    d->id);
    });
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail::pg
