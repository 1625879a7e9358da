// Attribute domains stored in a SQLite workspace: the metadata tables
// orvane_domains and orvane_coded_values (layout in layout.cpp), loading and
// storing whole domains, and the write-through of a stored domain's changes.
#include <functional>

#include "dates.h"
#include "orvane/geodatabase/errors.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail {
namespace {

// Binds a VARIANT in the storage form that read_code can turn back. The value alone does not tell
// the types apart, for example VT_I2 from VT_I4, so callers store v.vt in a column beside it.
// VT_EMPTY and VT_NULL both become SQL NULL.
void bind_code(Statement& s, int i, const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: s.bind_null(i); break;
    case VT_I2: s.bind(i, static_cast<std::int64_t>(v.iVal)); break;
    case VT_I4: s.bind(i, static_cast<std::int64_t>(v.lVal)); break;
    case VT_R4: s.bind(i, static_cast<double>(v.fltVal)); break;
    case VT_R8: s.bind(i, v.dblVal); break;
    case VT_BSTR: s.bind(i, com::bstr_view(v.bstrVal)); break;
    case VT_DATE: {
      // The buffer has one char more than the stored form, and only kStoredDateSize characters are
      // bound, so the extra one never reaches the column.
      char buf[kStoredDateSize + 1];
      if (!format_stored_date(v.date, buf)) fail(ORV_E_DOMAIN_INVALID, "The date is out of range");
      s.bind(i, std::string_view(buf, kStoredDateSize));
      break;
    }
    default: fail(ORV_E_DOMAIN_INVALID, "Unsupported code type");
  }
}

// Reverses bind_code, with the stored VARTYPE choosing the conversion. SQL NULL gives an empty
// Variant whatever the type says, so a value written as VT_NULL comes back as VT_EMPTY. A type
// without a case of its own is read as text, which is the path VT_BSTR takes.
com::Variant read_code(const Statement& s, int i, int type) {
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

// Expects s to stand on a row selected with kDomainColumns; the column numbers here follow that
// list, so the two must change together. The statement is only read, not stepped, which lets
// load_domains call this inside its loop.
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
  d.min = read_code(s, 8, static_cast<int>(s.int64(9)));
  d.max = read_code(s, 10, static_cast<int>(s.int64(11)));
  // Codes are fetched for coded-value domains only. Ordering by position makes the index in
  // d.codes match the stored position, which runs from 0 without gaps as store_domain and
  // delete_code keep it.
  if (d.type == halvexDomainTypeCodedValue) {
    Statement codes(c.db(),
                    "SELECT code, code_type, name FROM orvane_coded_values WHERE domain_id = ?1 ORDER BY position");
    codes.bind(1, static_cast<std::int64_t>(d.id));
    while (codes.step()) d.codes.emplace_back(read_code(codes, 0, static_cast<int>(codes.int64(1))), codes.text16(2));
  }
  return d;
}

// Callers append their own WHERE or ORDER BY. Each range end is followed by its type column, so
// read_domain finds the value at 8 with its type at 9, and the value at 10 with its type at 11.
const char kDomainColumns[] =
    "SELECT domain_id, name, domain_type, field_type, description, owner, merge_policy, split_policy, min_value, "
    "min_type, max_value, max_type FROM orvane_domains";

// A database written by other software may lack the metadata tables, and preparing a SELECT on a
// missing table is an error in SQLite. The loaders ask here first and report "no domains" instead.
bool has_domain_tables(Connection& c) {
  Statement s(c.db(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'orvane_domains'");
  return s.step();
}

// Runs a change of a workspace's domain in one write.
template <typename Body>
void write_domain(Connection& c, Body&& body) {
  // Writability is checked before the write scope opens. The commit is reached only if body
  // returns normally; an exception from it skips the commit.
  c.require_writable();
  WriteScope write(c);
  body();
  write.commit();
}

// A workspace's domain writes its changes into orvane_domains and
// orvane_coded_values.
class SqliteDomainStore final : public DomainStore {
 public:
  // The shared pointer keeps the connection alive for as long as a domain object holds this store,
  // even when the workspace object is gone.
  explicit SqliteDomainStore(std::shared_ptr<Connection> c) : c_(std::move(c)) {}

  void set_text(LONG id, Text which, std::u16string_view text) override {
    write_column(id, which == Text::description ? "description" : "owner",
                 [&](Statement& s) { s.bind(1, text); });
  }
  void set_policy(LONG id, Policy which, LONG policy) override {
    write_column(id, which == Policy::merge ? "merge_policy" : "split_policy",
                 [&](Statement& s) { s.bind(1, static_cast<std::int64_t>(policy)); });
  }
  // Does not move other codes, so position must be free: the primary key on domain_id and position
  // refuses one already taken. Adding to a domain with three codes means position 3.
  void add_code(LONG id, std::size_t position, const VARIANT& code, std::u16string_view name) override {
    write_domain(*c_, [&] {
      Statement s(
          c_->db(),
          "INSERT INTO orvane_coded_values (domain_id, position, code, code_type, name) VALUES (?1, ?2, ?3, ?4, ?5)");
      s.bind(1, static_cast<std::int64_t>(id)).bind(2, static_cast<std::int64_t>(position));
      bind_code(s, 3, code);
      s.bind(4, static_cast<std::int64_t>(code.vt)).bind(5, name);
      s.run();
    });
  }
  void delete_code(LONG id, std::size_t position) override {
    write_domain(*c_, [&] {
      Statement del(c_->db(), "DELETE FROM orvane_coded_values WHERE domain_id = ?1 AND position = ?2");
      del.bind(1, static_cast<std::int64_t>(id)).bind(2, static_cast<std::int64_t>(position));
      del.run();
      // Closes the gap so that positions stay contiguous. Deleting position 1 of 0, 1, 2, 3 moves
      // 2 to 1 and 3 to 2. The row must be deleted first, or the move to 1 would collide with it
      // in the primary key.
      Statement move(c_->db(),
                     "UPDATE orvane_coded_values SET position = position - 1 WHERE domain_id = ?1 AND position > ?2");
      move.bind(1, static_cast<std::int64_t>(id)).bind(2, static_cast<std::int64_t>(position));
      move.run();
    });
  }
  void set_range_end(LONG id, End which, const VARIANT& value) override {
    write_domain(*c_, [&] {
      // Value and VARTYPE change in the same UPDATE, because read_code would convert a new value
      // wrongly under the old type.
      Statement s(c_->db(), which == End::min
                                ? "UPDATE orvane_domains SET min_value = ?1, min_type = ?2 WHERE domain_id = ?3"
                                : "UPDATE orvane_domains SET max_value = ?1, max_type = ?2 WHERE domain_id = ?3");
      bind_code(s, 1, value);
      s.bind(2, static_cast<std::int64_t>(value.vt)).bind(3, static_cast<std::int64_t>(id));
      s.run();
    });
  }

 private:
  // A setter writes one column through.
  void write_column(LONG id, const char* column, const std::function<void(Statement&)>& bind) {
    write_domain(*c_, [&] {
      Statement s(c_->db(), std::string("UPDATE orvane_domains SET ") + column + " = ?1 WHERE domain_id = ?2");
      bind(s);
      s.bind(2, static_cast<std::int64_t>(id));
      s.run();
    });
  }

  std::shared_ptr<Connection> c_;
};

}  // namespace

// The name matches without regard to ASCII case, and the returned data carries the stored
// spelling. No domain and no domain tables both give nullopt.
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

// Inserts the domain row, then one row per code, and returns the new id. The metadata tables must
// already exist. No write scope is opened here, so a caller that needs the rows to succeed or fail
// together must hold the transaction.
LONG store_domain(Connection& c, IDomain* domain) {
  DomainData d = domain_data_of(domain);
  if (load_domain(c, d.name))
    fail(ORV_E_DOMAIN_EXISTS, "The workspace has a domain named \"" + com::to_utf8(d.name) + "\" already");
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
  // domain_id is left out of the INSERT, so SQLite assigns it. It has to be read before the codes
  // are inserted, since each of those inserts changes the last rowid.
  LONG id = static_cast<LONG>(sqlite3_last_insert_rowid(c.db()));
  Statement code(
      c.db(),
      "INSERT INTO orvane_coded_values (domain_id, position, code, code_type, name) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (std::size_t i = 0; i < d.codes.size(); ++i) {
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    code.reset();
    code.bind(1, static_cast<std::int64_t>(id)).bind(2, static_cast<std::int64_t>(i));
    bind_code(code, 3, *d.codes[i].first.get());
    code.bind(4, static_cast<std::int64_t>(d.codes[i].first.vt())).bind(5, std::u16string_view(d.codes[i].second));
    code.run();
  }
  return id;
}

// A domain already stored under the name wins and its stored spelling is returned;
// field.domain_object is not compared with it. The object is stored only when the name is not
// found, and having neither is an error.
std::u16string ensure_field_domain(Connection& c, const FieldDef& field) {
  if (auto existing = load_domain(c, field.domain)) return existing->name;
  if (!field.domain_object)
    fail(ORV_E_DOMAIN_NOT_FOUND, "The workspace has no domain named \"" + com::to_utf8(field.domain) + "\"");
  store_domain(c, field.domain_object.get());
  return field.domain;
}

std::shared_ptr<DomainStore> domain_store(const std::shared_ptr<Connection>& c) {
  return std::make_shared<SqliteDomainStore>(c);
}

// Gives a null pointer for an unknown name. Each call loads the data afresh and builds a new
// object, whose store writes later changes through this connection.
ComPtr<IDomain> domain_object(const std::shared_ptr<Connection>& c, std::u16string_view name) {
  auto d = load_domain(*c, name);
  if (!d) return nullptr;
  auto obj = com::make_object<DomainObj>(std::move(*d), domain_store(c));
  return ComPtr<IDomain>(static_cast<IDomain*>(obj.get()));
}

HRESULT WorkspaceObj::DeleteDomain(BSTR name) {
  return guarded(IWorkspaceDomains::iid, [&] {
    auto d = load_domain(*c_, com::bstr_view(name));
    if (!d)
      fail(ORV_E_DOMAIN_NOT_FOUND, "The workspace has no domain named \"" + com::to_utf8(com::bstr_view(name)) + "\"");
    // A domain may be assigned to a field directly or for a single subtype, so both tables are
    // searched. The first use found ends the call before anything is deleted.
    for (const char* table : {"orvane_fields", "orvane_subtype_domains"}) {
      Statement used(c_->db(),
                     std::string("SELECT table_name FROM ") + table + " WHERE domain_name = ?1 COLLATE NOCASE");
      used.bind(1, std::u16string_view(d->name));
      if (used.step())
        fail(ORV_E_DOMAIN_IN_USE, "The domain \"" + com::to_utf8(d->name) + "\" is used by a field of \"" +
                                      used.text(0) + "\"");
    }
    write_domain(*c_, [&] {
      for (const char* sql : {"DELETE FROM orvane_coded_values WHERE domain_id = ?1",
                              "DELETE FROM orvane_domains WHERE domain_id = ?1"}) {
        Statement s(c_->db(), sql);
        s.bind(1, static_cast<std::int64_t>(d->id));
        s.run();
      }
    });
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
