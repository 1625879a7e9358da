// The catalog's names and paths as the environment offers them
// (IPCatUtils): the rules themselves are the catalog entries' name rules
// (name_rules.h) and identities (PCatID.h). None of these touches the
// environment's state; they work before Initialize too.
#include "drav/catalog/environment/PCatEnvironment.h"

#include "drav/catalog/PCatID.h"
#include "drav/catalog/name_rules.h"

namespace drav::catalog {

using orvane::com::Bstr;

HRESULT CPCatEnvironment::CreateChildPCatIDFromEntry(IPCatEntry* entry, IPCatID* parent, IPCatID** out) {
  if (!out) return fail(E_POINTER, "Output PCatID is NULL", IPCatUtils::iid);
  return create_child_pcat_id_from_entry(entry, parent, out);
}

HRESULT CPCatEnvironment::CreateChildPCatID(BSTR name, IUID* child, IPCatID* parent, IPCatID** out) {
  if (!out) return fail(E_POINTER, "Output PCatID is NULL", IPCatUtils::iid);
  return create_child_pcat_id(name, child, parent, out);
}

// Only the names of the levels the path reaches are written, and the level
// only when every name up to it is there.
HRESULT CPCatEnvironment::ParsePath(BSTR path, pcatEntryLevel* level, BSTR* solution, BSTR* class_name, BSTR* series,
                                    BSTR* product, BSTR* instance, BSTR* aoi) {
  if (SysStringLen(path) == 0) return fail(E_INVALIDARG, "Input Path is Invalid", IPCatUtils::iid);
  if (!level) return fail(E_POINTER, "Output Enum is Invalid", IPCatUtils::iid);
  BSTR* names[] = {solution, class_name, series, product, instance, aoi};
  static constexpr const char* kMessages[] = {"Output Solution Name is Invalid", "Output Class Name is Invalid",
                                              "Output Series Name is Invalid",   "Output Product Name is Invalid",
                                              "Output Instance Name is Invalid", "Output AOI Name is Invalid"};
  for (std::size_t i = 0; i < 6; ++i)
    if (!names[i]) return fail(E_POINTER, kMessages[i], IPCatUtils::iid);
  const ParsedPath parsed = parse_path(orvane::com::bstr_view(path));
  if (parsed.empty_solution) return S_FALSE;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!parsed.names[i]) continue;
    BSTR text = SysAllocStringLen(parsed.names[i]->data(), static_cast<UINT>(parsed.names[i]->size()));
    if (!text) return E_OUTOFMEMORY;
    *names[i] = text;
  }
  if (parsed.level) *level = *parsed.level;
  return S_OK;
}

HRESULT CPCatEnvironment::IsNameValid(pcatEntryLevel level, BSTR name, VARIANT_BOOL* valid) {
  if (!name) return E_INVALIDARG;
  if (!valid) return E_POINTER;
  *valid = is_name_valid(level, orvane::com::bstr_view(name)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The caller's string is not freed: it stays the caller's.
HRESULT CPCatEnvironment::FixName(pcatEntryLevel level, BSTR* name) {
  if (!name) return E_INVALIDARG;
  const std::u16string fixed = fix_name(level, orvane::com::bstr_view(*name));
  BSTR text = SysAllocStringLen(fixed.data(), static_cast<UINT>(fixed.size()));
  if (!text) return E_OUTOFMEMORY;
  *name = text;
  return S_OK;
}

HRESULT CPCatEnvironment::FixFileName(BSTR* name) {
  if (!name) return E_INVALIDARG;
  const std::u16string fixed = fix_file_name(orvane::com::bstr_view(*name));
  BSTR text = SysAllocStringLen(fixed.data(), static_cast<UINT>(fixed.size()));
  if (!text) return E_OUTOFMEMORY;
  *name = text;
  return S_OK;
}

}  // namespace drav::catalog
