// CCKBFileDataManager (coclass CKBFileDataManager): the contents store of
// the product library. It keeps the bytes of every stored file version in
// CKB_FILEDATA as numbered chunks of at most kChunkSize bytes
//
//   GFID           the chunk's own key (a new GUID text)
//   SEQNUM         1 for the first chunk of a version, rising by 1
//   FILEVERSIONID  the GFID text of the version
//   FILEDATA       the chunk's bytes; all but the last hold kChunkSize
//
// and an in-memory index version id -> SEQNUM -> chunk GFID, read once per
// load from the three small columns. A version's contents are its chunks in
// SEQNUM order; reading fetches kReadBatch chunks per query, by key.
//
// Contents are written at once, outside any manager's pending changes, in
// an edit session of their own (see cdb::EditScope). Writing a version's
// contents again inserts the new chunks first and removes the old ones in
// the same session, so a failed or interrupted write leaves the old
// contents whole. An empty file has no chunk: a version whose FileSize is
// 0 counts as having (empty) contents in every session.
//
// The file version manager and the file manager each own one instance;
// each keeps its own index (chunks written through one are known to the
// other after its next load or Clear).
//
// Inside a store that can still be undone (an enclosing drav::cdb::
// StoreUnit, such as a catalog Store that makes a map document) the store
// joins that transaction, and the unit watches it: each file written then
// is kept as a copy in a work folder of its own until the unit ends. When
// the unit is undone, the chunks went with it while the version rows are
// pending again in their manager: the index goes back to what it was, and
// the copies are owed (pending work, ICDBPendingWork) until the next Store
// writes them again, the version's contents are deleted or Cancel drops
// them. A saved unit drops its copies.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Ondrel/cdb.h>
#include <Ondrel/library.h>

#include "drav/cdb/CDBManagerImpl.h"
#include <drav/library/idl/filestore.h>

namespace drav::filestore {

using cdb::Bstr;
using cdb::ComPtr;

inline constexpr LONG kChunkSize = 10485760;  // 0xA00000
inline constexpr int kFlushEvery = 40;
// The insert cursor holds its rows until a flush: it is flushed after
// kFlushEvery rows, or sooner once the chunks it holds reach this many
// bytes, so that a large file never sits in memory (40 chunks of 10 MiB
// would be 400 MiB) in a workspace that takes the chunks' bytes at once; a
// SQLite workspace holds only the file ranges the chunks stand for.
inline constexpr long long kFlushBytes = 32LL << 20;
// A file of this many bytes or more is checked in writing the database
// file once (orvane/geodatabase/blob_streams.h, write_next_session_once)
// where the workspace can: not into its log first.
inline constexpr long long kWriteOnceBytes = 64LL << 20;
// That size as the check-ins of this process take it: kWriteOnceBytes
// unless a test set another.
long long write_once_bytes() noexcept;
void set_write_once_bytes_for_testing(long long bytes) noexcept;
inline constexpr std::size_t kReadBatch = 7;
// Bytes copied at a time from a stored chunk into the file where the
// workspace's reader does not write into files itself.
inline constexpr std::size_t kReadPiece = std::size_t{1} << 20;

inline constexpr HRESULT kLocalFileUnusable = DRAV_HR(0x80040337);  // cannot be opened or sized
inline constexpr HRESULT kNoContents = DRAV_HR(0x80040338);         // no stored contents, or not closed
inline constexpr HRESULT kBlobTooSmall = DRAV_HR(0x80041555);       // the server's BLOBs are too small
inline constexpr HRESULT kDatabaseBusy = DRAV_HR(0x80045005);       // another connection is writing

// The where clauses that fetch chunk keys in batches of `batch`: "GFID =
// '<key>'" terms joined by " OR ", one clause per batch.
std::vector<std::u16string> chunk_where_clauses(const std::vector<std::u16string>& keys, std::size_t batch);

class CCKBFileDataManager final
    : public cdb::CCDBManagerImpl<CCKBFileDataManager, ICKBFileDataManager, CLSID_CKBFileDataManager, ICDBUpgrade,
                                  IProductCleanup> {
 public:
  static constexpr std::u16string_view kProgID = VIPROGID_CKBFileDataManager;
  using ChunkMap = std::map<LONG, std::u16string>;  // SEQNUM -> chunk GFID

  CCKBFileDataManager() { set_identity(u"CKBFileDataManager", false); }

  // IComponent
  HRESULT Initialize(IProductEnvironment* environment) override;
  // Writes the contents an undone store owes, then stores as every manager.
  HRESULT Store() override;
  // Drops the contents owed (and their kept copies), then cancels as every
  // manager.
  HRESULT Cancel() override;
  // ICDBManager
  HRESULT get_IsEditable(VARIANT_BOOL* editable) override;
  HRESULT Clear() override;
  // ICDBManagerSnapshot: the contents written and deleted while a snapshot
  // is taken (see above).
  HRESULT TakeSnapshot() override;
  HRESULT RestoreSnapshot() override;
  HRESULT DropSnapshot() override;
  // ICDBPendingWork: contents owed count as pending work.
  HRESULT get_HasPendingWork(VARIANT_BOOL* pending) override;

  // ICKBFileDataManager
  HRESULT WriteChunks(BSTR fileName, BSTR folder, ICKBFileVersion* version, ITrackCancel* tracker) override;
  HRESULT ReadChunks(BSTR folder, ICKBFileVersion* version, ITrackCancel* tracker) override;
  HRESULT DeleteChunks(ICKBFileVersion* version, ITrackCancel* tracker) override;
  HRESULT HasChunks(ICKBFileVersion* version, VARIANT_BOOL* has) override;

  ONDREL_DECLARE_IProductCleanup
  // The clean-up against a given version manager (Cleanup finds the
  // library's): deletes the chunks of every version it does not know.
  HRESULT CleanupAgainst(ICKBFileVersionManager* versions);

  ONDREL_DECLARE_ICDBUpgrade
  // Moves the old chunk table CKB_FileChunk (FileId, FileChunk) into
  // CKB_FileData (FileVersionId, FileData); without an old table, renames
  // the two fields of an existing CKB_FileData that still has them.
  HRESULT UpgradeFromFileChunk(IWorkspace* workspace);

  // Inspection, for tests.
  const std::map<std::u16string, ChunkMap>& chunk_index() const noexcept { return index_; }
  std::size_t owed_contents() const noexcept { return owed_.size(); }
  // Tests shrink the chunk size to exercise many chunks with little data.
  void set_chunk_size_for_testing(LONG size) { chunk_size_ = size; }

 private:
  using Base = cdb::CCDBManagerImpl<CCKBFileDataManager, ICKBFileDataManager, CLSID_CKBFileDataManager, ICDBUpgrade,
                                    IProductCleanup>;
  ~CCKBFileDataManager() override = default;

  HRESULT EnsureLoaded();
  HRESULT ReadChunkIndex();
  HRESULT DeleteVersionChunks(IUID* version);
  HRESULT CheckBlobSize();
  // The chunk keys the table holds for a version now (not the index).
  HRESULT StoredChunkKeys(const std::u16string& version, std::vector<std::u16string>& keys);
  HRESULT DeleteChunkKeys(const std::vector<std::u16string>& keys);
  HRESULT InsertChunks(std::FILE* file, LONG size, const Bstr& version, IStepProgressor* stepper, ChunkMap& written);
  // Stores the local file `path` as the contents of the version `key`.
  HRESULT WriteFile(const std::string& path, const std::u16string& key, ITrackCancel* tracker);
  // Joins the enclosing unit that can undo, if any, before a write.
  HRESULT JoinUnit(IWorkspace* workspace);
  // Notes the version's index entry before its first change while a
  // snapshot is taken.
  void NoteIndexBefore(const std::u16string& key);

  // A file's copy in a work folder of its own, removed with the object.
  struct KeptCopy {
    std::filesystem::path folder;
    std::string file() const;
    ~KeptCopy();
  };
  static HRESULT Keep(const std::string& path, std::shared_ptr<KeptCopy>& kept);

  IProductEnvironment* environment_ = nullptr;  // not owned: the owner keeps it alive
  VARIANT_BOOL loaded_ = VARIANT_FALSE;
  LONG idx_gfid_ = -1, idx_seqnum_ = -1, idx_version_ = -1, idx_data_ = -1;
  LONG chunk_size_ = kChunkSize;
  std::map<std::u16string, ChunkMap> index_;
  // While a snapshot is taken: each version's index entry before (none:
  // no entry) and the copy of what was last written for it.
  bool journaling_ = false;
  std::map<std::u16string, std::optional<ChunkMap>> index_before_;
  std::map<std::u16string, std::shared_ptr<KeptCopy>> written_;
  // version key -> the contents an undone store wrote, to write again
  std::map<std::u16string, std::shared_ptr<KeptCopy>> owed_;
};

}  // namespace drav::filestore
