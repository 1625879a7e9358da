// Workspace and table access: finding full names (connected user, then
// domain owners), opening by them, qualified names, the parts of a table's
// name, and lists of dataset names.
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/tables.h>
#include <orvane/geodatabase/interfaces/workspaces.h>

#include "drav/testing/fake_workspace.h"
#include "test_env.h"

namespace {

using namespace h13test;
using drav::testing::FakeDatasetName;
using drav::testing::FakeTable;
using drav::testing::FakeWorkspace;
using orvane::com::make_object;

// The dataset kind as a plain int, for the keys put into FakeWorkspace::existing. The calls under
// test take the enumerator itself.
constexpr int kTable = halvexDatasetTypeTable;

// Supplies two sorts of workspace: a fake whose answers a test sets and whose logs it reads
// afterwards, and a local one made in dir_.
class WorkspaceAccessTest : public UtilsTest {
 protected:
  // The owners keep the order given here, which matters because the search asks for them in that
  // order. Left unchanged, the fake answers as user GIS connected to database PROD, so a bare T is
  // first looked up as PROD.GIS.T.
  ComPtr<FakeWorkspace> enterprise(std::vector<std::u16string> owners = {}) {
    auto ws = make_object<FakeWorkspace>();
    ws->domain_owners = std::move(owners);
    return ws;
  }
  // Returned as a plain IWorkspace, so there are no logs of names asked or opened; tests with it
  // can check results alone.
  ComPtr<IWorkspace> personal(const std::string& name = "access") {
    return drav::testing::make_local_workspace(dir_, name);
  }
};

// The bare name is completed with the connection's database and user, PROD and GIS, before any
// domain owner is considered.
TEST_F(WorkspaceAccessTest, ConnectedUserIsTriedFirst) {
  auto ws = enterprise({u"OTHER"});
  ws->existing.insert({kTable, u"PROD.GIS.PCAT_SOLUTION"});
  Bstr full;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable,
                                                                 Bstr(u"PCAT_SOLUTION"), full.put()));
  EXPECT_EQ(text(full), u"PROD.GIS.PCAT_SOLUTION");
  // A single entry shows that the search stops at its first hit. Had it gone on,
  // PROD.OTHER.PCAT_SOLUTION would be in the log too.
  EXPECT_EQ(ws->name_exists_asked, std::vector<std::u16string>{u"PROD.GIS.PCAT_SOLUTION"});
}

// Only a repeat standing directly after its equal is dropped, so A is asked for again once B has
// come between. Dropping every repeat would shorten the expected log from four entries to three.
TEST_F(WorkspaceAccessTest, DomainOwnersAreTriedInOrderSkippingNeighbouringRepeats) {
  // Owners A, A, B, A are tried as A, B, A; the table belongs to none.
  auto ws = enterprise({u"A", u"A", u"B", u"A"});
  Bstr full;
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK or test the text for null to
  // learn that nothing was found.
  EXPECT_HR(S_FALSE, CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable,
                                                                    Bstr(u"PCAT_SOLUTION"), full.put()));
  EXPECT_TRUE(full.is_null());
  EXPECT_EQ(ws->name_exists_asked, (std::vector<std::u16string>{u"PROD.GIS.PCAT_SOLUTION", u"PROD.A.PCAT_SOLUTION",
                                                                u"PROD.B.PCAT_SOLUTION", u"PROD.A.PCAT_SOLUTION"}));

  // OpenTable turns "not found" into E_FAIL and opens nothing.
  ComPtr<ITable> table;
  EXPECT_HR(E_FAIL, CDRAVUtils::Workspace_OpenTable(ws.get(), Bstr(u"PCAT_SOLUTION"), table.put()));
  EXPECT_TRUE(ws->opened.empty());
}

TEST_F(WorkspaceAccessTest, OpenTableFindsTheOwnerAndOpensByTheFullName) {
  // The empty owner is not skipped. It yields a candidate without an owner part,
  // PROD.PCAT_SOLUTION, and the search moves on to ADMIN.
  auto ws = enterprise({u"", u"ADMIN", u"CATALOG"});
  auto t = make_object<FakeTable>(u"PROD.CATALOG.PCAT_SOLUTION", ws.get());
  // The fake answers name questions from existing and opens from tables, so a table that is to be
  // both found and opened has to be entered in both, under the same full name.
  ws->existing.insert({kTable, u"PROD.CATALOG.PCAT_SOLUTION"});
  ws->tables[u"PROD.CATALOG.PCAT_SOLUTION"] = ComPtr<ITable>(static_cast<ITable*>(t.get()));
  // A partly qualified name: tried whole for the connected user, then its
  // owner part is replaced by each domain owner.
  ComPtr<ITable> table;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_OpenTable(ws.get(), Bstr(u"OTHER.PCAT_SOLUTION"), table.put()));
  // Two interface pointers to one COM object may differ in value, so identity is compared through
  // same_object and not with ==.
  EXPECT_TRUE(orvane::com::same_object(table.get(), t->unknown()));
  // The given OTHER.PCAT_SOLUTION is first put whole behind PROD.GIS. For the domain owners OTHER
  // is dropped and the bare table name takes each owner in turn, until CATALOG matches at the
  // fourth question.
  EXPECT_EQ(ws->name_exists_asked,
            (std::vector<std::u16string>{u"PROD.GIS.OTHER.PCAT_SOLUTION", u"PROD.PCAT_SOLUTION",
                                         u"PROD.ADMIN.PCAT_SOLUTION", u"PROD.CATALOG.PCAT_SOLUTION"}));
  // Candidates that were not found are not opened on trial; the one open uses the full name that
  // the search returned.
  EXPECT_EQ(ws->opened, std::vector<std::u16string>{u"PROD.CATALOG.PCAT_SOLUTION"});
}

TEST_F(WorkspaceAccessTest, WithoutConnectionInformationOwnersAreQualifiedWithoutDatabase) {
  auto ws = enterprise({u"CATALOG"});
  // Both connection interfaces are switched off, so that neither can supply a database or a user
  // for the candidates.
  ws->disable(IID_IDatabaseConnectionInfo);
  ws->disable(IID_IDatabaseConnectionInfo2);
  // Entered under the feature class kind, which is the kind Workspace_OpenFeatureClass searches
  // for.
  ws->existing.insert({halvexDatasetTypeFeatureClass, u"CATALOG.AOI"});
  auto fc = make_object<FakeTable>(u"CATALOG.AOI", ws.get(), halvexDatasetTypeFeatureClass);
  ws->tables[u"CATALOG.AOI"] = ComPtr<ITable>(static_cast<ITable*>(fc.get()));
  ComPtr<IFeatureClass> opened;
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_OpenFeatureClass(ws.get(), Bstr(u"AOI"), opened.put()));
  // With no user known there is no first try for the connected user. The one candidate is owner
  // plus name, CATALOG and AOI, without a leading database or dot.
  EXPECT_EQ(ws->name_exists_asked, std::vector<std::u16string>{u"CATALOG.AOI"});
}

TEST_F(WorkspaceAccessTest, LocalWorkspacesUseTheNameAsGiven) {
  auto ws = personal();
  Bstr full;
  // S_OK here does not mean that the table exists: the name is handed back unchanged although the
  // workspace has no such table, as the open below shows.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable,
                                                                 Bstr(u"PCAT_SOLUTION"), full.put()));
  EXPECT_EQ(text(full), u"PCAT_SOLUTION");
  // The table does not exist: the platform's own answer comes back.
  ComPtr<ITable> table;
  // This differs from the enterprise case, where a table that cannot be found gives E_FAIL.
  // Callers that test for one particular code have to allow for both.
  EXPECT_HR(ORV_E_DATASET_NOT_FOUND, CDRAVUtils::Workspace_OpenTable(ws.get(), Bstr(u"PCAT_SOLUTION"), table.put()));
  EXPECT_FALSE(table);

  // This workspace is of another kind, has no connection information and an empty owner list, so
  // there is no candidate to ask for. The name is not handed back as it is for a local workspace;
  // the answer is S_FALSE.
  auto other = enterprise();
  other->kind = static_cast<halvexWorkspaceType>(7);
  other->disable(IID_IDatabaseConnectionInfo);
  other->disable(IID_IDatabaseConnectionInfo2);
  EXPECT_HR(S_FALSE, CDRAVUtils::Workspace_FindQualifiedDatasetName(other.get(), halvexDatasetTypeTable, Bstr(u"X"),
                                                                    full.put()));
}

// These cases check the code alone, without a message. A missing interface is reported as
// E_POINTER, the same code as a null argument, so the caller cannot tell the two apart by it.
TEST_F(WorkspaceAccessTest, MissingInterfacesAndNullArguments) {
  auto ws = enterprise({u"A"});
  Bstr full;
  ComPtr<ITable> table;
  EXPECT_HR(E_POINTER,
            CDRAVUtils::Workspace_FindQualifiedDatasetName(nullptr, halvexDatasetTypeTable, Bstr(u"T"), full.put()));
  EXPECT_HR(E_POINTER,
            CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable, nullptr, full.put()));
  EXPECT_HR(E_POINTER,
            CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable, Bstr(u"T"), nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_OpenTable(ws.get(), Bstr(u"T"), nullptr));
  EXPECT_HR(E_POINTER, CDRAVUtils::Workspace_OpenFeatureClass(nullptr, Bstr(u"T"), nullptr));
  ws->disable(IID_ISQLSyntax);
  EXPECT_HR(E_POINTER,
            CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable, Bstr(u"T"), full.put()));
  // Undoes the switch for ISQLSyntax, so that the next case fails for the lack of
  // IWorkspaceDomains and nothing else.
  ws->enable_all();
  ws->disable(IID_IWorkspaceDomains);
  // T is not among the existing names, so the connected user's try cannot end the search before
  // the domains are needed.
  EXPECT_HR(E_POINTER,
            CDRAVUtils::Workspace_FindQualifiedDatasetName(ws.get(), halvexDatasetTypeTable, Bstr(u"T"), full.put()));
}

TEST_F(WorkspaceAccessTest, QualifiedNames) {
  auto ws = enterprise();
  // The database here is SALES and not the PROD of the connection information, so the expected
  // text below shows which of the two sources is read.
  ws->connection_properties = drav::testing::property_set({{u"DATABASE", u"SALES"}, {u"USER", u"gis"}});
  Bstr out;
  // Owner and database in the input give way to the arguments: of X.Y.TBL only TBL is kept, then
  // DB and OWN are put before it.
  ASSERT_HR(S_OK,
            CDRAVUtils::Workspace_GetQualifiedName(ws.get(), Bstr(u"X.Y.TBL"), Bstr(u"OWN"), Bstr(u"DB"), out.put()));
  EXPECT_EQ(text(out), u"DB.OWN.TBL");
  // No database argument is taken here; it comes from the DATABASE entry of the connection
  // properties.
  ASSERT_HR(S_OK, CDRAVUtils::Workspace_GetQualifiedNameLessDatabase(ws.get(), Bstr(u"TBL"), Bstr(u"OWN"), out.put()));
  EXPECT_EQ(text(out), u"SALES.OWN.TBL");

  auto local = personal();
  // A local workspace has no owners or databases in its names, so both arguments are ignored.
  ASSERT_HR(S_OK,
            CDRAVUtils::Workspace_GetQualifiedName(local.get(), Bstr(u"TBL"), Bstr(u"OWN"), Bstr(u"DB"), out.put()));
  EXPECT_EQ(text(out), u"TBL");

  EXPECT_UTILS_FAILURE(E_POINTER, u"Null input workspace.",
                       CDRAVUtils::Workspace_GetQualifiedName(nullptr, Bstr(u"T"), nullptr, nullptr, out.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input table has 0 characters",
                       CDRAVUtils::Workspace_GetQualifiedName(ws.get(), Bstr(u""), nullptr, nullptr, out.put()));
  // A null table name is treated like an empty one and gets the same code and text.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"Input table has 0 characters",
                       CDRAVUtils::Workspace_GetQualifiedNameLessDatabase(ws.get(), nullptr, nullptr, out.put()));
  // Switched off last, since ws is not enabled again and every later call needing the interface
  // would meet the same failure. Here the lack gives E_FAIL with a general text, while
  // Workspace_FindQualifiedDatasetName answers E_POINTER.
  ws->disable(IID_ISQLSyntax);
  EXPECT_UTILS_FAILURE(E_FAIL, u"Unknown error occured, please check input parameters",
                       CDRAVUtils::Workspace_GetQualifiedName(ws.get(), Bstr(u"T"), nullptr, nullptr, out.put()));
}

TEST_F(WorkspaceAccessTest, PartsOfATablesName) {
  auto ws = enterprise();
  auto t = make_object<FakeTable>(u"PROD.CATALOG.PCAT_SOLUTION", ws.get());
  // Borrowed from t without a reference of its own, so it is valid as long as t lives.
  ITable* table = static_cast<ITable*>(t.get());
  Bstr name, owner, database;
  ASSERT_HR(S_OK, CDRAVUtils::Table_GetName(table, name.put()));
  ASSERT_HR(S_OK, CDRAVUtils::Table_GetOwner(table, owner.put()));
  ASSERT_HR(S_OK, CDRAVUtils::Table_GetDatabase(table, database.put()));
  EXPECT_EQ(text(name), u"PCAT_SOLUTION");
  EXPECT_EQ(text(owner), u"CATALOG");
  EXPECT_EQ(text(database), u"PROD");  // the connection's database

  // In/out names: a text held before is replaced.
  BSTR held = SysAllocString(u"old text");
  ASSERT_HR(S_OK, CDRAVUtils::Table_GetQualifiedName(table, &held));
  EXPECT_EQ(orvane::com::bstr_view(held), u"PROD.CATALOG.PCAT_SOLUTION");
  // The text held at this point is the qualified name written by the call above, so this is a
  // second replacement through the same variable.
  ASSERT_HR(S_OK, CDRAVUtils::Table_GetModelName(table, &held));
  EXPECT_EQ(orvane::com::bstr_view(held), u"MODEL");
  SysFreeString(held);

  // Null inputs.
  EXPECT_HR(S_OK, CDRAVUtils::Table_GetName(nullptr, name.put()));
  EXPECT_HR(S_OK, CDRAVUtils::Table_GetName(table, nullptr));
  // S_OK from the name, owner and database getters does not prove that a text was written, since a
  // null table is accepted. Table_GetQualifiedName refuses one with E_INVALIDARG.
  EXPECT_HR(S_OK, CDRAVUtils::Table_GetOwner(nullptr, owner.put()));
  EXPECT_HR(S_OK, CDRAVUtils::Table_GetDatabase(nullptr, database.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The table pointer has not been initialized.",
                       CDRAVUtils::Table_GetQualifiedName(nullptr, &held));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The name pointer does not point to a BSTR.",
                       CDRAVUtils::Table_GetQualifiedName(table, nullptr));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The model name pointer does not point to a BSTR.",
                       CDRAVUtils::Table_GetModelName(table, nullptr));

  // An empty dataset name, and missing interfaces, with their messages.
  t->name = u"";
  // From here the faults are piled up and not undone, so each new message shows which check comes
  // first: IDataset, then the workspace, then ISQLSyntax, and last the length of the name.
  // Reordering the checks in Table_GetName would change these results.
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The length of the table name that was returned is 0",
                       CDRAVUtils::Table_GetName(table, name.put()));
  ws->disable(IID_ISQLSyntax);
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"IWorkspace failed to QI to ISQLSyntax",
                       CDRAVUtils::Table_GetName(table, name.put()));
  t->workspace = nullptr;
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"IWorkspace retrieved from IDataset is NULL.",
                       CDRAVUtils::Table_GetName(table, name.put()));
  t->disable(IID_IDataset);
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"ITable failed QI to IDataset.", CDRAVUtils::Table_GetName(table, name.put()));
  // The owner getter meets the same missing IDataset with E_POINTER, where the name getter gives
  // E_INVALIDARG and a text.
  EXPECT_HR(E_POINTER, CDRAVUtils::Table_GetOwner(table, owner.put()));
}

TEST_F(WorkspaceAccessTest, DatasetNamesCountsAndSearch) {
  auto ws = enterprise();
  auto a = make_object<FakeDatasetName>(u"PROD.GIS.ROADS", ws.get());
  auto b = make_object<FakeDatasetName>(u"PROD.GIS.RIVERS", ws.get());
  auto dataset = make_object<FakeDatasetName>(u"PROD.GIS.TRANSPORT", ws.get(), halvexDatasetTypeFeatureDataset);
  auto inner1 = make_object<FakeDatasetName>(u"PROD.GIS.RAIL", ws.get(), halvexDatasetTypeFeatureClass);
  auto inner2 = make_object<FakeDatasetName>(u"PROD.GIS.FERRY", ws.get(), halvexDatasetTypeFeatureClass);
  dataset->subsets = {ComPtr<IDatasetName>(static_cast<IDatasetName*>(inner1.get())),
                      ComPtr<IDatasetName>(static_cast<IDatasetName*>(inner2.get()))};
  // The feature dataset stands between the two plain names, so that the order of the search result
  // below shows how its inner names are merged in.
  auto names = make_object<drav::testing::FakeEnumDatasetName>(
      std::vector<ComPtr<IDatasetName>>{ComPtr<IDatasetName>(static_cast<IDatasetName*>(a.get())),
                                        ComPtr<IDatasetName>(static_cast<IDatasetName*>(dataset.get())),
                                        ComPtr<IDatasetName>(static_cast<IDatasetName*>(b.get()))});

  LONG count = -1;
  // Only the top level is counted: three entries, without the two names inside TRANSPORT. Counting
  // walks the enumeration, so a caller has to reset it before reading from it.
  ASSERT_HR(S_OK, CDRAVUtils::EnumDatasetNames_GetCount(names.get(), &count));
  EXPECT_EQ(count, 3);
  ComPtr<IDatasetName> next;
  EXPECT_HR(S_FALSE, names->Next(next.put()));  // left at its end

  Bstr unqualified;
  ASSERT_HR(S_OK, CDRAVUtils::DatasetName_GetUnqualifiedName(b.get(), unqualified.put()));
  EXPECT_EQ(text(unqualified), u"RIVERS");

  // The matches, then every name inside the feature dataset whatever its name.
  ComPtr<IEnumDatasetName> found;
  // The enumeration is still at its end from the check above, yet all its names are considered, so
  // the search starts from the beginning by itself. RIVERS is compared with the unqualified part
  // of each name.
  ASSERT_HR(S_OK, CDRAVUtils::EnumDatasetName_FindDatasetsWithName(names.get(), Bstr(u"RIVERS"), found.put()));
  std::vector<std::u16string> got;
  // Next signals the end with S_FALSE, which is a success code, so the loop tests for S_OK
  // exactly.
  for (ComPtr<IDatasetName> n; found->Next(n.put()) == S_OK;) {
    Bstr s;
    n->get_Name(s.put());
    got.push_back(s.str());
  }
  // The result follows the enumeration: ROADS does not match, TRANSPORT gives its two inner names
  // but not its own, and RIVERS matches last.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"PROD.GIS.RAIL", u"PROD.GIS.FERRY", u"PROD.GIS.RIVERS"}));
  // The comparison is exact.
  ASSERT_HR(S_OK, CDRAVUtils::EnumDatasetName_FindDatasetsWithName(names.get(), Bstr(u"rivers"), found.put()));
  // In lower case the name matches nothing, and the two that remain are RAIL and FERRY from inside
  // the feature dataset.
  ASSERT_HR(S_OK, CDRAVUtils::EnumDatasetNames_GetCount(found.get(), &count));
  EXPECT_EQ(count, 2);

  auto empty = make_object<drav::testing::FakeEnumDatasetName>(std::vector<ComPtr<IDatasetName>>{});
  ASSERT_HR(S_OK, CDRAVUtils::EnumDatasetNames_GetCount(empty.get(), &count));
  EXPECT_EQ(count, 0);
}

// The texts are part of what is checked, down to the spelling of the parameter names, which
// differs from method to method. Rewording a message means changing it here too.
TEST_F(WorkspaceAccessTest, DatasetNameFailuresCarryTheirMessages) {
  Bstr out;
  ComPtr<IEnumDatasetName> found;
  LONG count = 0;
  auto list = make_object<drav::testing::FakeEnumDatasetName>(std::vector<ComPtr<IDatasetName>>{});
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The ipDatasetname has not been initialized.",
                       CDRAVUtils::DatasetName_GetUnqualifiedName(nullptr, out.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The ipDatasetNames has not been initialized.",
                       CDRAVUtils::EnumDatasetNames_GetCount(nullptr, &count));
  // The list and the name are valid in this call, so the null output is the one thing left to
  // refuse.
  EXPECT_UTILS_FAILURE(E_INVALIDARG,
                       u"The return object pDatasetNames is null. (Does not point to a raw interface pointer)",
                       CDRAVUtils::EnumDatasetName_FindDatasetsWithName(list.get(), Bstr(u"X"), nullptr));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The ipDatasetnames has not been initialized.",
                       CDRAVUtils::EnumDatasetName_FindDatasetsWithName(nullptr, Bstr(u"X"), found.put()));
  EXPECT_UTILS_FAILURE(E_INVALIDARG, u"The name has not been initialized.",
                       CDRAVUtils::EnumDatasetName_FindDatasetsWithName(list.get(), nullptr, found.put()));

  auto ws = enterprise();
  ws->disable(IID_ISQLSyntax);
  auto name = make_object<FakeDatasetName>(u"A.B.C", ws.get());
  // The space at the end belongs to the expected text.
  EXPECT_UTILS_FAILURE(E_FAIL, u"Unable to QI to ISQLSyntax ",
                       CDRAVUtils::DatasetName_GetUnqualifiedName(name.get(), out.put()));
}

}  // namespace
