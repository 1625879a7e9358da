// The where-clause choice and the synchronisation (see where_choice.h).
#include "where_choice.h"

#include <Ondrel/library.h>
#include <drav/cdb/record_lookups.h>
#include <drav/core/CDRAVUtils.h>
#include <drav/core/unfit_text.h>
#include <orvane/geodatabase/where.h>
#include <orvane/geodatabase/interfaces/tables.h>

#include "drav/extraction/PNSQLStatement.h"

namespace drav::extraction {

namespace where = orvane::gdb::where;

namespace {

// Compares two objects as database objects, since one record can stand behind different pointers.
// Two nulls are not the same, and a failed comparison counts as different, so an unreadable object
// never makes a match.
bool same(IUnknown* a, IUnknown* b) {
  if (!a || !b) return false;
  ComPtr<ICDBObject> left, right;
  a->QueryInterface(ICDBObject::iid, left.put_void());
  b->QueryInterface(ICDBObject::iid, right.put_void());
  if (!left || !right) return false;
  VARIANT_BOOL equal = VARIANT_FALSE;
  return SUCCEEDED(left->IsEqual(right.get(), &equal)) && equal != VARIANT_FALSE;
}

HRESULT dataset_of(IPCatClassVersionDatasetRelationship* link, ComPtr<ICKBDataset>& out) {
  out = nullptr;
  // No link simply means no dataset, which the searches below treat as a request without a
  // dataset.
  if (!link) return S_OK;
  return link->get_CKBDataset(out.put());
}

template <typename I>
HRESULT as(IUnknown* object, ComPtr<I>& out) {
  out = nullptr;
  if (object) object->QueryInterface(I::iid, out.put_void());
  // A null object and one without the interface give the same E_POINTER, so after S_OK callers use
  // out without a test.
  return out ? S_OK : E_POINTER;
}

// The types an entry's class-version queries are scored against.
struct EntryTypes {
  ComPtr<IPCatEntryType> series, product, instance;
};

// Climbs from the entry to its series and notes the type at each step. A product fills product and
// series and leaves instance null; an area of interest starts at its parent instance and fills all
// three. A class has no types.
HRESULT types_of(IPCatEntry* entry, pcatEntryLevel level, EntryTypes& out) {
  out = {};
  if (level <= pcatELClass) return S_OK;
  ComPtr<IPCatSeries> series;
  ComPtr<IPCatProduct> product;
  ComPtr<IPCatInstance> instance;
  if (level == pcatELSeries) {
    if (HRESULT hr = as(entry, series); FAILED(hr)) return hr;
  } else if (level == pcatELProduct) {
    if (HRESULT hr = as(entry, product); FAILED(hr)) return hr;
  } else {
    // What reaches this branch is an instance or an area of interest: the caller has refused
    // pcatELOther and pcatELSolution beforehand.
    if (level == pcatELInstance) {
      if (HRESULT hr = as(entry, instance); FAILED(hr)) return hr;
    } else {
      ComPtr<IPCatAOI> aoi;
      if (HRESULT hr = as(entry, aoi); FAILED(hr)) return hr;
      if (HRESULT hr = aoi->get_ParentInstance(instance.put()); FAILED(hr)) return hr;
      if (!instance) return E_POINTER;
    }
    // A type that cannot be read counts as no type, while a missing parent is an error, because
    // without it the climb cannot go on.
    if (FAILED(instance->get_InstanceType(out.instance.put()))) out.instance = nullptr;
    if (HRESULT hr = instance->get_ParentProduct(product.put()); FAILED(hr)) return hr;
    if (!product) return E_POINTER;
  }
  if (product) {
    if (FAILED(product->get_ProductType(out.product.put()))) out.product = nullptr;
    if (HRESULT hr = product->get_ParentSeries(series.put()); FAILED(hr)) return hr;
    if (!series) return E_POINTER;
  }
  if (FAILED(series->get_SeriesType(out.series.put()))) out.series = nullptr;
  return S_OK;
}

// The copy of a dataset-less query's statement for the requested dataset:
// its from clause is that dataset.
HRESULT retarget(IDRAVSQLStatement* statement, ICKBDataset* dataset, ComPtr<IDRAVSQLStatement>& out) {
  out = nullptr;
  if (!statement) return E_POINTER;
  Bstr name;
  if (HRESULT hr = dataset->get_Name(name.put()); FAILED(hr)) return hr;
  ComPtr<IClone> source;
  // The statement belongs to a stored query. Setting the from clause on it directly would change
  // that query for later callers as well, so a clone is changed.
  if (HRESULT hr = as(statement, source); FAILED(hr)) return hr;
  ComPtr<IClone> copy;
  if (HRESULT hr = source->Clone(copy.put()); FAILED(hr)) return hr;
  if (HRESULT hr = as(copy.get(), out); FAILED(hr)) return hr;
  (void)out->put_FromClause(name.get());
  return S_OK;
}

// The workspace a statement on a dataset runs in: the extraction-query
// workspace when one is set, else the dataset's model version's. Null
// when neither is at hand (no dataset, or a model version whose
// workspace cannot be opened): the statement's names are not checked then.
ComPtr<IWorkspace> workspace_of(const ChoiceContext& context, ICKBDataset* dataset) {
  ComPtr<IWorkspace> workspace(context.query_workspace);
  if (workspace || !dataset) return workspace;
  ComPtr<ICKBModelVersion> model;
  if (SUCCEEDED(dataset->get_CKBModelVersion(model.put())) && model &&
      FAILED(model->GetWorkspace(nullptr, workspace.put())))
    workspace = nullptr;
  // What the model version reported is no failure of the choice.
  if (!workspace) SetErrorInfo(0, nullptr);
  return workspace;
}

// Refuses a chosen statement that cannot run on its dataset's table: a
// retargeted copy whose table the workspace does not have, or a where
// clause the grammar or the table's columns refuse.
HRESULT check_chosen(const ChoiceContext& context, IDRAVSQLStatement* statement, ICKBDataset* dataset,
                     bool retargeted) {
  ComPtr<IWorkspace> workspace = workspace_of(context, dataset);
  Bstr table;
  (void)statement->get_FromClause(table.put());
  // A statement without a from clause is checked against the table of the chosen dataset.
  if (table.empty() && dataset)
    if (HRESULT hr = dataset->get_Name(table.put()); FAILED(hr)) return hr;
  // The existence of the table is tested for retargeted copies only, since their from clause was
  // set here and not stored with the query. Without a workspace the test is left out.
  if (retargeted && workspace) {
    Bstr qualified;
    const HRESULT found = CDRAVUtils::Workspace_FindQualifiedDatasetName(workspace.get(), halvexDatasetTypeTable,
                                                                         table.get(), qualified.put());
    ComPtr<ITable> opened;
    if (FAILED(found) || FAILED(CDRAVUtils::Workspace_OpenTable(workspace.get(), table.get(), opened.put())) ||
        !opened) {
      std::string text = "The dataset \"" + table.utf8() + "\" is not a table of the workspace";
      return drav::cdb::report(E_INVALIDARG, text, PROGID_PNEnvironment, IPNEnvironment::iid);
    }
  }
  // The table name is handed on, so that the columns come from the table settled above even if the
  // statement has no from clause.
  return check_where_clause(workspace.get(), statement, table.view());
}

// Units above 0x7F count as parts of a word, so an accented letter next to a match is not taken
// for a word boundary.
bool word_unit(char16_t c) {
  return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0x7F;
}

}  // namespace

HRESULT entry_level(IPCatEntry* entry, pcatEntryLevel& level) {
  ComPtr<IPCatID> id;
  if (HRESULT hr = entry->get_PCatID(id.put()); FAILED(hr)) return hr;
  if (!id) return E_POINTER;
  return id->get_EntryLevel(&level);
}

// Looks among the queries of this one entry. A query for the requested dataset wins; failing that,
// one whose link has no dataset is retargeted. S_FALSE tells choose_statement to go on with the
// parent entry.
HRESULT find_extraction_query(const ChoiceContext& context, IPCatClassVersionDatasetRelationship* link,
                              IPCatEntry* entry, Chosen& out) {
  out = {};
  ComPtr<ICKBDataset> requested;
  if (HRESULT hr = dataset_of(link, requested); FAILED(hr)) return hr;
  ComPtr<IPNExtractionQueryCollection> queries;
  if (HRESULT hr = context.queries->GetExtractionQueriesByEntry(entry, queries.put()); FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(queries->get_Count(&count))) count = 0;
  ComPtr<IPNExtractionQuery> candidate;
  bool exact = false;
  for (LONG i = 0; i < count && !exact; ++i) {
    ComPtr<IPNExtractionQuery> query;
    if (HRESULT hr = queries->Item(i, query.put()); FAILED(hr)) return hr;
    ComPtr<IPCatClassVersionDatasetRelationship> own;
    // A query without a readable link cannot be placed and is passed over, not taken as one
    // without a dataset.
    if (FAILED(query->get_ClassVersionDataset(own.put())) || !own) continue;
    ComPtr<ICKBDataset> dataset;
    (void)own->get_CKBDataset(dataset.put());
    // A dataset-less query is kept as a fallback while the search goes on. If the entry has
    // queries without dataset, for Roads and again without dataset, a request for Roads takes the
    // second and one for Rivers the third. Without a requested dataset the first dataset-less
    // query ends the search.
    if (!dataset) {
      candidate = query;
      if (!requested) break;
    } else if (requested && same(dataset.get(), requested.get())) {
      candidate = query;
      exact = true;
    }
  }
  if (!candidate) return S_FALSE;
  ComPtr<IDRAVSQLStatement> statement;
  (void)candidate->get_SQLStatement(statement.put());
  out.dataset = requested;
  // When no dataset was requested, exact stays false but there is nothing to retarget to, so both
  // conditions are needed.
  out.retargeted = !exact && requested;
  if (out.retargeted) return retarget(statement.get(), requested.get(), out.statement);
  out.statement = statement;
  return S_OK;
}

// Picks the class version's query with the lowest score. A type that is set must match the
// entry's; a type left open costs a penalty at each level the entry reaches. Ties go to the query
// listed first. The link must not be null here.
HRESULT find_class_version_query(const ChoiceContext& context, IPCatClassVersionDatasetRelationship* link,
                                 IPCatEntry* entry, Chosen& out) {
  out = {};
  pcatEntryLevel level = pcatELOther;
  if (HRESULT hr = entry_level(entry, level); FAILED(hr)) return hr;
  if (level == pcatELOther || level == pcatELSolution) return E_INVALIDARG;
  ComPtr<IPCatClassVersion> version;
  if (HRESULT hr = link->get_ClassVersion(version.put()); FAILED(hr)) return hr;
  ComPtr<ICKBDataset> requested;
  if (HRESULT hr = dataset_of(link, requested); FAILED(hr)) return hr;
  std::vector<ComPtr<IPNClassVersionChoiceQuery>> queries;
  if (HRESULT hr = context.queries_of_class_version->QueriesOfClassVersion(version.get(), &queries); FAILED(hr))
    return hr;
  EntryTypes types;
  if (HRESULT hr = types_of(entry, level, types); FAILED(hr)) return hr;
  // These comparisons, like the one in types_of, rely on the level constants rising from class to
  // series, product and instance.
  const bool at_least[3] = {level >= pcatELSeries, level >= pcatELProduct, level >= pcatELInstance};
  IPCatEntryType* const entry_types[3] = {types.series.get(), types.product.get(), types.instance.get()};
  // Each penalty is larger than the sum of those before it, so an open instance type (4) weighs
  // more than open series and product types together (1 + 2).
  const int penalty[3] = {1, 2, 4};
  // The worst possible score is 1 + 2 + 4 + 8 = 15, so any query that fits beats the starting
  // value of 16.
  int best = 16;
  IPNClassVersionChoiceQuery* winner = nullptr;
  ComPtr<ICKBDataset> winner_dataset;
  for (const auto& query : queries) {
    int score = 0;
    bool fits = true;
    for (LONG t = 0; t < 3 && fits; ++t) {
      ComPtr<IPCatEntryType> own;
      if (HRESULT hr = query->GetEntryType(t, own.put()); FAILED(hr)) return hr;
      // For a product of series type S and product type P, a query with both types scores 0, one
      // with P alone 1, one with S alone 2 and one without types 3. The open instance type costs
      // nothing, as a product does not reach that level; a query with an instance type does not
      // fit.
      if (!own)
        score += at_least[t] ? penalty[t] : 0;
      else
        fits = at_least[t] && same(own.get(), entry_types[t]);
    }
    ComPtr<IPCatClassVersionDatasetRelationship> query_link;
    if (fits && FAILED(query->get_HeldLink(query_link.put()))) query_link = nullptr;
    if (!fits || !query_link) continue;
    ComPtr<ICKBDataset> dataset;
    (void)query_link->get_CKBDataset(dataset.put());
    if (dataset && requested) {
      if (!same(dataset.get(), requested.get())) continue;
    } else if (dataset || requested) {
      // One side names a dataset and the other does not. The 8 outweighs all type penalties
      // together (7), so a query on the requested dataset without any type beats a fully typed one
      // without a dataset.
      score += 8;
    }
    if (score < best) {
      best = score;
      winner = query.get();
      winner_dataset = dataset;
    }
  }
  if (!winner) return S_FALSE;
  ComPtr<IDRAVSQLStatement> statement;
  (void)winner->get_HeldStatement(statement.put());
  // Without a requested dataset the winner's own dataset is the one its statement is checked
  // against.
  out.dataset = requested ? requested : winner_dataset;
  out.retargeted = !winner_dataset && requested;
  if (out.retargeted) return retarget(statement.get(), requested.get(), out.statement);
  out.statement = statement;
  return S_OK;
}

// The exclusion is asked first, then the extraction queries from the entry upwards, then the class
// version's queries. The nearest entry with a query wins. If none of them has one, the answer is
// still a pair, with the link but without a statement.
HRESULT choose_statement(const ChoiceContext& context, IPCatClassVersionDatasetRelationship* link, IPCatEntry* entry,
                         IPNSQLStatement** out) {
  if (!link) return context.fail(E_INVALIDARG, "Input Class Version Dataset Relationship is NULL");
  if (!entry) return context.fail(E_INVALIDARG, "Input Entry is NULL");
  if (!out) return context.fail(E_POINTER, "Output Pointer is NULL");
  *out = nullptr;
  pcatEntryLevel level = pcatELOther;
  if (HRESULT hr = entry_level(entry, level); FAILED(hr)) return hr;
  if (level == pcatELOther || level == pcatELSolution)
    return context.fail(E_INVALIDARG, "Input Entry is at the wrong level");
  ComPtr<IPNExtractionExclusion> exclusion;
  if (HRESULT hr = context.exclusions->GetExtractionExclusionByClassVersionDataset(link, exclusion.put()); FAILED(hr))
    return hr;
  if (exclusion) {
    // Preset to true, so an exclusion whose flag cannot be read does not hold the dataset back.
    // S_FALSE with a null output means that the link is excluded.
    VARIANT_BOOL replicate = VARIANT_TRUE;
    if (SUCCEEDED(exclusion->get_Replicate(&replicate)) && replicate == VARIANT_FALSE) return S_FALSE;
  }
  Chosen chosen;
  ComPtr<IPCatEntry> current(entry);
  bool found = false;
  // The climb ends at the class, whose own extraction queries are not asked. An entry that starts
  // at class level goes straight to the class version's queries.
  while (level != pcatELClass) {
    const HRESULT hr = find_extraction_query(context, link, current.get(), chosen);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) {
      found = true;
      break;
    }
    ComPtr<IPCatEntry> parent;
    if (HRESULT h = current->get_ParentEntry(parent.put()); FAILED(h)) return h;
    if (!parent) return E_POINTER;
    current = parent;
    if (HRESULT h = entry_level(current.get(), level); FAILED(h)) return h;
    // A parent above the class means that the class level was missed; without this test the loop
    // would climb on past it.
    if (level == pcatELOther || level == pcatELSolution) return E_POINTER;
  }
  // The search gets the original entry and not current, which has reached the class by now: the
  // scoring needs the entry's own series, product and instance types.
  if (!found)
    if (HRESULT hr = find_class_version_query(context, link, entry, chosen); FAILED(hr)) return hr;
  if (chosen.statement)
    if (HRESULT hr = check_chosen(context, chosen.statement.get(), chosen.dataset.get(), chosen.retargeted); FAILED(hr))
      return hr;
  ComPtr<IPNSQLStatement> pair;
  if (HRESULT hr = CreatePNSQLStatement(nullptr, IPNSQLStatement::iid, pair.put_void()); FAILED(hr)) return hr;
  if (!pair) return E_POINTER;
  (void)pair->put_SQLStatement(chosen.statement.get());
  (void)pair->putref_ClassVersionDataset(link);
  *out = pair.detach();
  return S_OK;
}

// The check for a statement about to be stored. No workspace is passed, so the grammar is tested
// but not the column names, which choose_statement checks once the dataset is known.
HRESULT check_kept_statement(IDRAVSQLStatement* statement) {
  if (!statement) return S_OK;
  Bstr text;
  if (HRESULT hr = statement->get_WhereClause(text.put()); FAILED(hr)) return hr;
  if (auto unfit = drav::core::unfit_text_refusal(text.view(), "where clause", u"\t\n\r"))
    return drav::cdb::report(E_INVALIDARG, *unfit, PROGID_PNEnvironment, IPNEnvironment::iid);
  return check_where_clause(nullptr, statement);
}

// Runs the where clause through the translator and keeps only the verdict. An empty clause is
// accepted. With a table at hand its columns must exist; without one just the grammar decides.
HRESULT check_where_clause(IWorkspace* workspace, IDRAVSQLStatement* statement, std::u16string_view table_name) {
  Bstr text;
  if (HRESULT hr = statement->get_WhereClause(text.put()); FAILED(hr)) return hr;
  if (text.empty()) return S_OK;
  Bstr from;
  if (table_name.empty())
    (void)statement->get_FromClause(from.put());
  else
    from = Bstr(table_name);
  ComPtr<IFields> fields;
  if (workspace && !from.empty()) {
    ComPtr<ITable> table;
    if (SUCCEEDED(CDRAVUtils::Workspace_OpenTable(workspace, from.get(), table.put())) && table)
      (void)table->get_Fields(fields.put());
    // A table that is not there is no failure here: names stand as written.
    SetErrorInfo(0, nullptr);
  }
  where::Source source;
  source.names = {from.utf8()};
  // The lambda refers to the local fields, so the options that carry it must not outlive this
  // call.
  source.fields = [&fields](std::string_view name) {
    where::Field field;
    if (!fields) {
      // A table not at hand: the grammar still decides, names stand as written.
      field.exists = true;
      field.column = std::string(name);
      return field;
    }
    LONG index = -1;
    // A name that the table lacks returns a field without exists set, and the translator takes it
    // as unknown.
    if (FAILED(fields->FindField(Bstr(orvane::com::to_u16(name)), &index)) || index < 0) return field;
    ComPtr<IField> found;
    if (FAILED(fields->get_Field(index, found.put())) || !found) return field;
    Bstr stored;
    halvexFieldType type = halvexFieldTypeString;
    found->get_Name(stored.put());
    found->get_Type(&type);
    field.exists = true;
    field.column = stored.utf8();
    // The cast relies on both enumerations using the same numbers for the same types. If the type
    // cannot be read, the column passes as text.
    field.type = static_cast<where::FieldType>(type);
    return field;
  };
  where::Options options;
  options.sources.push_back(std::move(source));
  const where::Result result = where::translate(text.view(), options);
  if (result.ok()) return S_OK;
  const std::string message = "The stored where clause is refused: " + result.error->describe();
  return drav::cdb::report(E_INVALIDARG, message, PROGID_PNEnvironment, IPNEnvironment::iid);
}

// Replaces old_text where it stands as whole words. With "A = 1" to become "B = 2", the target "A
// = 1 OR A = 10" turns into "B = 2 OR A = 10" and replaced is 1: the second match is followed by
// the digit 0 and is refused.
std::u16string replace_whole_clauses(std::u16string_view target, std::u16string_view old_text,
                                     std::u16string_view new_text, int& replaced) {
  replaced = 0;
  // An empty text would be found at every position without the search moving forward, so it
  // replaces nothing.
  if (old_text.empty()) return std::u16string(target);
  std::u16string result;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = target.find(old_text, from);
    while (at != std::u16string_view::npos) {
      const std::size_t end = at + old_text.size();
      const bool starts = at == 0 || !word_unit(old_text.front()) || !word_unit(target[at - 1]);
      const char16_t last = old_text.back();
      // A full stop after a word also refuses the match, so "A = 1" is not found in "A = 1.5".
      // After a closing quote another quote refuses it, because a doubled quote continues the
      // literal: "N = 'x'" is not found in "N = 'x''y'".
      const bool ends =
          end == target.size() || ((!word_unit(last) || (!word_unit(target[end]) && target[end] != u'.')) &&
                                   (last != u'\'' || target[end] != u'\''));
      if (starts && ends) break;
      // After a refused match the search moves on by one unit only, since a valid match may
      // overlap the refused one.
      at = target.find(old_text, at + 1);
    }
    if (at == std::u16string_view::npos) break;
    result.append(target.substr(from, at - from));
    result.append(new_text);
    // The search goes on after the old text in the target, and the inserted text is not searched.
    // A new clause that contains the old one, such as "A = 1 AND B = 2", is therefore inserted
    // once and does not loop.
    from = at + old_text.size();
    ++replaced;
  }
  result.append(target.substr(from));
  return result;
}

// Carries an edited where clause of the class version's queries into the extraction queries of the
// same link. The held old statement has the clause as of the last run; where it differs from the
// current one, the old text is replaced in each target.
HRESULT synchronize_where_clauses(const ChoiceContext& context, IPCatClassVersion* version) {
  std::vector<ComPtr<IPNClassVersionChoiceQuery>> sources;
  if (HRESULT hr = context.queries_of_class_version->QueriesOfClassVersion(version, &sources); FAILED(hr)) return hr;
  bool stepped = false;
  for (const auto& source : sources) {
    ComPtr<IPCatClassVersionDatasetRelationship> link;
    ComPtr<IDRAVSQLStatement> old_statement, statement;
    (void)source->get_HeldLink(link.put());
    if (!link) continue;
    (void)source->get_HeldOldStatement(old_statement.put());
    (void)source->get_HeldStatement(statement.put());
    std::vector<ComPtr<IPNChoiceQuery>> targets;
    if (HRESULT hr = context.queries_of_link->QueriesOfLink(link.get(), &targets); FAILED(hr)) return hr;
    Bstr old_text, new_text;
    if (old_statement) (void)old_statement->get_WhereClause(old_text.put());
    if (statement) (void)statement->get_WhereClause(new_text.put());
    // Equal texts mean that nothing was edited since the last run. Two missing statements also
    // compare as equal here.
    if (old_text.view() == new_text.view()) continue;
    for (const auto& target : targets) {
      VARIANT_BOOL keep_own = VARIANT_FALSE;
      // A target that is no extraction query has no override flag and is updated like one whose
      // flag is false.
      if (ComPtr<IPNExtractionQuery> published; SUCCEEDED(as(target.get(), published)))
        (void)published->get_Override(&keep_own);
      if (keep_own != VARIANT_FALSE) continue;
      ComPtr<IDRAVSQLStatement> held;
      (void)target->get_HeldStatement(held.put());
      if (!held) return E_POINTER;
      Bstr text;
      if (HRESULT hr = held->get_WhereClause(text.put()); FAILED(hr)) return hr;
      int replaced = 0;
      std::u16string next = replace_whole_clauses(text.view(), old_text.view(), new_text.view(), replaced);
      // A target whose clause does not contain the old text is left alone and not marked as
      // changed.
      if (!replaced) continue;
      // Reached when the old text was found but there is no current statement to take the new text
      // from. Going on would put an empty text in its place.
      if (!old_statement || !statement) return E_POINTER;
      (void)held->put_WhereClause(Bstr(next).get());
      if (HRESULT hr = target->MarkChanged(); FAILED(hr)) return hr;
    }
    // The step is carried: the old where clause is now the current one.
    if (old_statement && statement) {
      (void)old_statement->put_WhereClause(new_text.get());
      if (HRESULT hr = source->MarkChanged(); FAILED(hr)) return hr;
      stepped = true;
    }
  }
  // The targets are stored before the sources. If this fails, the moved old clauses are not
  // stored, so the stored rows still show the difference and a later run can carry the step again.
  if (HRESULT hr = context.queries->Store(); FAILED(hr)) return hr;
  return stepped ? context.class_version_queries->Store() : S_OK;
}

}  // namespace drav::extraction
