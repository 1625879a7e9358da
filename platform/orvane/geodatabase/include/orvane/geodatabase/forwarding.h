// For a class that stands in for a workspace and passes calls on to
// another one: the members of an interface, each handing its arguments to
// the same member of `target` (an expression naming the other object's
// interface, evaluated at each call). A class writes its own members for
// the calls it changes and forwards the rest with these.
#pragma once

#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/workspaces.h"

// IWorkspace
#define ORV_FORWARD_WORKSPACE(target)                                                                   \
  HRESULT get_ConnectionProperties(IPropertySet** p) override { return target->get_ConnectionProperties(p); } \
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** f) override { return target->get_WorkspaceFactory(f); }   \
  HRESULT get_Datasets(halvexDatasetType t, IEnumDataset** d) override { return target->get_Datasets(t, d); } \
  HRESULT get_DatasetNames(halvexDatasetType t, IEnumDatasetName** n) override {                         \
    return target->get_DatasetNames(t, n);                                                               \
  }                                                                                                      \
  HRESULT get_PathName(BSTR* p) override { return target->get_PathName(p); }                             \
  HRESULT get_Type(halvexWorkspaceType* t) override { return target->get_Type(t); }

// IFeatureWorkspace
#define ORV_FORWARD_FEATURE_WORKSPACE(target)                                                          \
  HRESULT OpenTable(BSTR n, ITable** t) override { return target->OpenTable(n, t); }                   \
  HRESULT CreateTable(BSTR n, IFields* f, IUID* c, IUID* e, BSTR k, ITable** t) override {              \
    return target->CreateTable(n, f, c, e, k, t);                                                       \
  }                                                                                                     \
  HRESULT OpenFeatureClass(BSTR n, IFeatureClass** f) override { return target->OpenFeatureClass(n, f); } \
  HRESULT CreateFeatureClass(BSTR n, IFields* f, IUID* c, IUID* e, halvexFeatureType t, BSTR s, BSTR k, \
                             IFeatureClass** o) override {                                              \
    return target->CreateFeatureClass(n, f, c, e, t, s, k, o);                                          \
  }                                                                                                     \
  HRESULT CreateQueryDef(IQueryDef** q) override { return target->CreateQueryDef(q); }

// IWorkspaceEdit
#define ORV_FORWARD_WORKSPACE_EDIT(target)                                                        \
  HRESULT StartEditing(VARIANT_BOOL u) override { return target->StartEditing(u); }               \
  HRESULT StopEditing(VARIANT_BOOL s) override { return target->StopEditing(s); }                 \
  HRESULT IsBeingEdited(VARIANT_BOOL* b) override { return target->IsBeingEdited(b); }            \
  HRESULT StartEditOperation() override { return target->StartEditOperation(); }                 \
  HRESULT StopEditOperation() override { return target->StopEditOperation(); }                   \
  HRESULT AbortEditOperation() override { return target->AbortEditOperation(); }                 \
  HRESULT IsInEditOperation(VARIANT_BOOL* b) override { return target->IsInEditOperation(b); }    \
  HRESULT HasEdits(VARIANT_BOOL* b) override { return target->HasEdits(b); }

// IWorkspaceDomains
#define ORV_FORWARD_WORKSPACE_DOMAINS(target)                                                      \
  HRESULT get_Domains(IEnumDomain** d) override { return target->get_Domains(d); }                 \
  HRESULT get_DomainByName(BSTR n, IDomain** d) override { return target->get_DomainByName(n, d); } \
  HRESULT AddDomain(IDomain* d, LONG* id) override { return target->AddDomain(d, id); }            \
  HRESULT DeleteDomain(BSTR n) override { return target->DeleteDomain(n); }

// IDataset but get_Workspace, which a stand-in answers with itself (or the
// stand-in of its workspace).
#define ORV_FORWARD_DATASET_BUT_WORKSPACE(target)                                       \
  HRESULT get_Name(BSTR* n) override { return target->get_Name(n); }                   \
  HRESULT get_FullName(IName** n) override { return target->get_FullName(n); }         \
  HRESULT get_Type(halvexDatasetType* t) override { return target->get_Type(t); }      \
  HRESULT get_Subsets(IEnumDataset** e) override { return target->get_Subsets(e); }    \
  HRESULT CanDelete(VARIANT_BOOL* b) override { return target->CanDelete(b); }         \
  HRESULT Delete() override { return target->Delete(); }
