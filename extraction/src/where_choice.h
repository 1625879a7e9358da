// The where-clause choice of the PN environment, on its managers: for one
// class-version dataset link and one catalog entry, the statement of an
// extraction query of the entry or an ancestor below the class, else of
// the best-scoring class-version query; none for a link whose exclusion
// says not to replicate. Also the synchronisation of the extraction
// queries with a changed class-version query.
#pragma once

#include <string>

#include <Ondrel/catalog.h>
#include <Ondrel/extraction.h>
#include <Ondrel/library.h>
#include <drav/extraction/idl/where_choice.h>
#include <orvane/com/ptr.h>

namespace drav::extraction {

using orvane::com::Bstr;
using orvane::com::ComPtr;

// The three managers, through their published interfaces and the choice's
// own (IPN*ChoiceQueries); the environment holds them.
struct ChoiceContext {
  IPNExtractionQueryManager* queries = nullptr;
  ComPtr<IPNExtractionChoiceQueries> queries_of_link;
  IPNClassVersionQueryManager* class_version_queries = nullptr;
  ComPtr<IPNClassVersionChoiceQueries> queries_of_class_version;
  IPNExtractionExclusionManager* exclusions = nullptr;
  // The extraction-query workspace, when set: every statement runs there.
  // Without it a statement runs in its dataset's model version's workspace.
  IWorkspace* query_workspace = nullptr;
  // Error information of refused arguments.
  HRESULT (*fail)(HRESULT hr, const char* text) = nullptr;
};

// A statement chosen for a link: the statement handed out, the dataset
// whose table it reads (null when neither the link nor the query names
// one) and whether it is a dataset-less query's copy for that dataset.
struct Chosen {
  ComPtr<IDRAVSQLStatement> statement;
  ComPtr<ICKBDataset> dataset;
  bool retargeted = false;
};

// The entry's level (from its PCatID).
HRESULT entry_level(IPCatEntry* entry, pcatEntryLevel& level);

// S_OK and a new pair (its statement null when nothing applies); S_FALSE
// and no pair for an excluded link.
HRESULT choose_statement(const ChoiceContext& context, IPCatClassVersionDatasetRelationship* link, IPCatEntry* entry,
                         IPNSQLStatement** out);
// One entry's extraction queries, no walk.
HRESULT find_extraction_query(const ChoiceContext& context, IPCatClassVersionDatasetRelationship* link,
                              IPCatEntry* entry, Chosen& out);
HRESULT find_class_version_query(const ChoiceContext& context, IPCatClassVersionDatasetRelationship* link,
                                 IPCatEntry* entry, Chosen& out);

// `target` with every whole occurrence of `old_text` replaced by
// `new_text`, left to right, not overlapping, inserted text not searched
// again. An occurrence is whole when it does not continue a word, a number
// or a quoted literal on either side ("A = 1" is not inside "A = 10").
// The number of occurrences replaced goes to `replaced`.
std::u16string replace_whole_clauses(std::u16string_view target, std::u16string_view old_text,
                                     std::u16string_view new_text, int& replaced);

// Carries the step from each class-version query's old where clause to its
// current one into the extraction queries of its link that do not keep
// their own, then records the step as done (the old statement takes the
// current where clause), so that a second call changes nothing. Stores
// the extraction queries, then the class-version queries.
HRESULT synchronize_where_clauses(const ChoiceContext& context, IPCatClassVersion* version);

// Refuses a statement whose where clause the platform's grammar does not
// take, naming what it refuses: names are resolved against the columns of
// the table (`table_name`, else the statement's from clause) when the
// workspace has it, else they stand as written.
HRESULT check_where_clause(IWorkspace* workspace, IDRAVSQLStatement* statement, std::u16string_view table_name = {});

}  // namespace drav::extraction
