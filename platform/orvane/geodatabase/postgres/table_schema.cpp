// What the catalog says about a remote table besides its fields: the alias
// and model name, the subtypes (codes and names in "drav_catalog.subtypes",
// domains per subtype and field in "drav_catalog.subtype_domains"), and
// load-only mode. Only the table's owner changes them (row-level security
// would let another user's change through as a change of nothing).
#include "orvane/geodatabase/errors.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "workspace_objects.h"

namespace orvane::geodatabase::detail::pg {

// The column name is pasted into the statement because SQL can't bind an identifier, so it must be
// a literal from this code, as in the callers here ("alias", "model_name", "default_subtype"), and
// not text from outside. The value itself is bound as $1.
void RemoteTableObj::set_dataset_column(const char* column, const Param& value) {
  change_catalog(false, [&] {
    session().db->exec(
        std::string("UPDATE drav_catalog.datasets SET ") + column + " = $1 WHERE owner = $2 AND name = $3",
        {value, d_.owner, d_.name});
  });
}

// Callers index s.fields with the result without checking it, so a missing field has to end in the
// failure here and a negative index must not get out. The index holds only for the schema object
// it was looked up in.
int RemoteTableObj::field_named(const TableSchema& s, std::u16string_view name) const {
  int i = s.find(name);
  if (i < 0)
    fail(ORV_E_FIELD_NOT_FOUND, "\"" + com::to_utf8(s.name) + "\" has no field named \"" + com::to_utf8(name) + "\"");
  return i;
}

// ---------------------------------------------------------------- aliases and model names

HRESULT RemoteTableObj::AlterAliasName(BSTR alias) {
  return guarded(IClassSchemaEdit::iid, [&] {
    set_dataset_column("alias", com::to_utf8(com::bstr_view(alias)));
    return S_OK;
  });
}

HRESULT RemoteTableObj::put_ModelName(BSTR name) {
  return guarded(IModelInfo::iid, [&] {
    set_dataset_column("model_name", com::to_utf8(com::bstr_view(name)));
    return S_OK;
  });
}

// ---------------------------------------------------------------- load-only mode
//
// The server keeps no extent to put off and no index this library builds,
// so the mode changes nothing in how rows are written; it keeps its rule:
// only with the exclusive schema lock, and it ends with that lock.

HRESULT RemoteTableObj::put_LoadOnlyMode(VARIANT_BOOL loadOnly) {
  return guarded(IFeatureClassLoad::iid, [&] {
    // Any nonzero value counts as on, so a caller passing 1 gets the same as VARIANT_TRUE, which
    // is -1.
    bool on = loadOnly != VARIANT_FALSE;
    // Only switching on needs the lock; switching off passes with or without it.
    if (on && !exclusive_)
      fail(ORV_E_SCHEMA_LOCK_REQUIRED, "Load-only mode of \"" + lock_name_ + "\" needs the exclusive schema lock");
    // The mode is a flag on this object; nothing is written to the catalog.
    load_only_ = on;
    return S_OK;
  });
}

// ---------------------------------------------------------------- ISubtypes

HRESULT RemoteTableObj::put_SubtypeFieldName(BSTR name) {
  return guarded(ISubtypes::iid, [&] {
    // Holding the pointer keeps the schema alive while f refers into its fields.
    SchemaPtr s = schema();
    std::u16string field(com::bstr_view(name));
    // Stays empty when the caller passes an empty name, and that is what selects the clearing
    // branch below.
    std::string stored;
    if (!field.empty()) {
      const FieldDef& f = s->fields[static_cast<std::size_t>(field_named(*s, field))];
      if (f.type != halvexFieldTypeSmallInteger && f.type != halvexFieldTypeInteger)
        fail(ORV_E_SUBTYPE, "A subtype field holds short or long integers; \"" + com::to_utf8(field) + "\" does not");
      // The catalog gets the name as the schema spells it, not as the caller typed it.
      stored = com::to_utf8(f.name);
    }
    change_catalog(false, [&] {
      Connection& c = *session().db;
      // No subtype field: the subtypes go as well (and their domains with them).
      if (stored.empty())
        c.exec("DELETE FROM drav_catalog.subtypes WHERE owner = $1 AND dataset = $2", {d_.owner, d_.name});
      // Clearing writes an empty string, not NULL. Moving from one integer field to another runs
      // only this statement, so the subtypes already defined stay.
      c.exec("UPDATE drav_catalog.datasets SET subtype_field = $1 WHERE owner = $2 AND name = $3",
             {stored, d_.owner, d_.name});
    });
    return S_OK;
  });
}

HRESULT RemoteTableObj::put_DefaultSubtypeCode(LONG code) {
  return guarded(ISubtypes::iid, [&] {
    set_dataset_column("default_subtype", std::to_string(code));
    return S_OK;
  });
}

HRESULT RemoteTableObj::get_Subtypes(IEnumSubtype** subtypes) {
  return guarded(ISubtypes::iid, [&] {
    out_null(subtypes);
    std::vector<std::pair<LONG, std::u16string>> items;
    // A catalog of an earlier release has no subtypes.
    if (catalog_has(*session().db, "subtypes")) {
      Result r = session().db->exec(
          "SELECT code, name FROM drav_catalog.subtypes WHERE owner = $1 AND dataset = $2 ORDER BY code",
          {d_.owner, d_.name});
      for (int i = 0; i < r.rows(); ++i)
        items.emplace_back(static_cast<LONG>(std::strtol(r.text(i, 0).c_str(), nullptr, 10)),
                           com::to_u16(r.text(i, 1)));
    }
    // The rows are read in full before the enumerator is made, so it works from a finished list in
    // code order and needs no open result.
    auto e = com::make_object<EnumSubtypeObj>(std::move(items));
    return hand_out(e.get(), subtypes);
  });
}

// A code without a subtype is not an error: the answer is S_FALSE, which SUCCEEDED() lets through,
// so callers must compare with S_OK before using the name.
HRESULT RemoteTableObj::get_SubtypeName(LONG code, BSTR* name) {
  return guarded(ISubtypes::iid, [&] {
    out_null(name);
    if (!catalog_has(*session().db, "subtypes")) return S_FALSE;
    Result r =
        session().db->exec("SELECT name FROM drav_catalog.subtypes WHERE owner = $1 AND dataset = $2 AND code = $3",
                           {d_.owner, d_.name, std::to_string(code)});
    if (r.rows() == 0) return S_FALSE;
    return out_bstr(com::to_u16(r.text(0, 0)), name);
  });
}

HRESULT RemoteTableObj::AddSubtype(LONG code, BSTR name) {
  return guarded(ISubtypes::iid, [&] {
    if (schema()->subtype_field.empty())
      fail(ORV_E_SUBTYPE, "\"" + lock_name_ + "\" has no subtype field: set SubtypeFieldName first");
    // SysStringLen gives 0 for a null BSTR too, so null and empty names are both refused.
    if (SysStringLen(name) == 0) fail(ORV_E_SUBTYPE, "A subtype needs a name");
    change_catalog(false, [&] {
      Connection& c = *session().db;
      // A duplicate code gives zero affected rows instead of a server error, which would abort an
      // open transaction. Adding code 3 twice affects 1 row, then 0, and the second call fails
      // with the message below.
      Result r = c.exec(
          "INSERT INTO drav_catalog.subtypes (owner, dataset, code, name) VALUES ($1, $2, $3, $4) ON CONFLICT DO "
          "NOTHING",
          {d_.owner, d_.name, std::to_string(code), com::to_utf8(com::bstr_view(name))});
      if (r.affected() == 0)
        fail(ORV_E_SUBTYPE, "\"" + lock_name_ + "\" has a subtype with code " + std::to_string(code) + " already");
    });
    return S_OK;
  });
}

HRESULT RemoteTableObj::DeleteSubtype(LONG code) {
  return guarded(ISubtypes::iid, [&] {
    change_catalog(false, [&] {
      // The count of deleted rows doubles as the existence check, so no separate query is needed.
      // Only the subtype's row is named here; its domains are expected to go with it, as in
      // put_SubtypeFieldName.
      Result r = session().db->exec("DELETE FROM drav_catalog.subtypes WHERE owner = $1 AND dataset = $2 AND code = $3",
                                    {d_.owner, d_.name, std::to_string(code)});
      if (r.affected() == 0)
        fail(ORV_E_SUBTYPE, "\"" + lock_name_ + "\" has no subtype with code " + std::to_string(code));
    });
    return S_OK;
  });
}

// Starts from the field's own domain and lets a row for this subtype and field override it. If the
// field has domain "A" and only code 2 has a row, naming "B", code 2 gives "B" and code 5 gives
// "A". A code that is no subtype also gets the field's domain, without an error.
HRESULT RemoteTableObj::get_Domain(LONG code, BSTR fieldName, IDomain** domain) {
  return guarded(ISubtypes::iid, [&] {
    out_null(domain);
    SchemaPtr s = schema();
    const FieldDef& f = s->fields[static_cast<std::size_t>(field_named(*s, com::bstr_view(fieldName)))];
    std::u16string name = f.domain;
    if (catalog_has(*session().db, "subtype_domains")) {
      Result r = session().db->exec(
          "SELECT domain FROM drav_catalog.subtype_domains WHERE owner = $1 AND dataset = $2 AND code = $3 AND field = "
          "$4",
          {d_.owner, d_.name, std::to_string(code), com::to_utf8(f.name)});
      if (r.rows() > 0) name = com::to_u16(r.text(0, 0));
    }
    // With no domain at either level the call still returns S_OK and the pointer stays null.
    // Otherwise detach passes the reference to the caller, who must release it.
    if (!name.empty()) *domain = domain_object(ws_->shared(), name).detach();
    return S_OK;
  });
}

// Sets the domain of one field for one subtype. A null domain removes that setting, after which
// get_Domain falls back to the field's own domain.
HRESULT RemoteTableObj::putref_Domain(LONG code, BSTR fieldName, IDomain* domain) {
  return guarded(ISubtypes::iid, [&] {
    SchemaPtr s = schema();
    std::string field =
        com::to_utf8(s->fields[static_cast<std::size_t>(field_named(*s, com::bstr_view(fieldName)))].name);
    // Not a field of the table: it only carries the domain's name and object to
    // ensure_field_domain, which takes a FieldDef.
    FieldDef carrier;
    if (domain) {
      com::Bstr dn;
      // The name is fetched before the catalog change starts, so a domain object that fails here
      // leaves the catalog untouched.
      check_call(domain->get_Name(dn.put()));
      carrier.domain = dn.str();
      carrier.domain_object = domain;
    }
    change_catalog(false, [&] {
      Connection& c = *session().db;
      // Checked before anything is deleted, so an unknown code fails for a null domain as well.
      if (c.exec("SELECT 1 FROM drav_catalog.subtypes WHERE owner = $1 AND dataset = $2 AND code = $3",
                 {d_.owner, d_.name, std::to_string(code)})
              .rows() == 0)
        fail(ORV_E_SUBTYPE, "\"" + lock_name_ + "\" has no subtype with code " + std::to_string(code));
      // Deleting first makes the insert below a replacement, and for a null domain it is the whole
      // change. It may match no row, which is fine.
      c.exec("DELETE FROM drav_catalog.subtype_domains WHERE owner = $1 AND dataset = $2 AND code = $3 AND field = $4",
             {d_.owner, d_.name, std::to_string(code), field});
      if (domain) {
        // The row stores the name this call returns, not the one read from the caller's object.
        std::u16string stored = ensure_field_domain(c, carrier);
        c.exec(
            "INSERT INTO drav_catalog.subtype_domains (owner, dataset, code, field, domain) VALUES ($1, $2, $3, $4, "
            "$5)",
            {d_.owner, d_.name, std::to_string(code), field, com::to_utf8(stored)});
      }
    });
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail::pg
