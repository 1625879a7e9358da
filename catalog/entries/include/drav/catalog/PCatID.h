// CPCatID: the identity of one catalog entry, one (UID, name) pair per level
// from the solution down to the area of interest and the entry's own level;
// Path joins the names with "::". Built once by the catalog's utilities
// (create_child_pcat_id*, what IPCatUtils hands out), then only read. The
// UIDs are shared with the entries of the path, not copied.
#pragma once

#include <array>
#include <string_view>

#include <orvane/com/object.h>
#include <orvane/com/ptr.h>

#include <Ondrel/catalog.h>

namespace drav::catalog {

class CPCatID final : public orvane::com::ComObject<CPCatID, IPCatID, ISupportErrorInfo> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_PCatID;

  ONDREL_DECLARE_IPCatID
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IPCatID::iid ? S_OK : S_FALSE; }

  // The ID of an entry placed under a parent ID (none for a solution).
  virtual HRESULT InitFromEntry(IPCatEntry* entry, IPCatID* parent);
  // The ID whose deepest pair is (child, name), under a parent ID.
  virtual HRESULT InitChild(BSTR name, IUID* child, IPCatID* parent);
  // Takes over the level and every pair of another ID. A getter of the
  // source that fails ends the copy with its failure.
  virtual HRESULT CopyFrom(IPCatID* source);

 private:
  ~CPCatID() override = default;
  struct Pair {
    orvane::com::ComPtr<IUID> id;
    orvane::com::Bstr name;
  };
  HRESULT id_of(int level, IUID** out);
  HRESULT name_of(int level, BSTR* out);
  std::array<Pair, 6> pairs_;
  pcatEntryLevel level_ = pcatELOther;
};

// What IPCatUtils::CreateChildPCatIDFromEntry and CreateChildPCatID give:
// a new ID, or the failure of its filling (nothing is handed out then).
HRESULT create_child_pcat_id_from_entry(IPCatEntry* entry, IPCatID* parent, IPCatID** out);
HRESULT create_child_pcat_id(BSTR name, IUID* child, IPCatID* parent, IPCatID** out);

}  // namespace drav::catalog
