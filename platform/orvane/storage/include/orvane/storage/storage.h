// Compound files (structured storage): a tree of named storages and streams
// in one file of the document-file format, opened and created with the
// StgOpenStorage / StgCreateDocfile functions and worked through IStorage,
// IStream and IEnumSTATSTG, with the Win32 names in the global namespace.
//
// How it works here (the design notes of src/compound_file.cpp say more):
//   - Opening reads the whole tree (names, class ids, stream bytes) into
//     memory, so a damaged or truncated file is refused at the open and never
//     half-read later.
//   - A commit writes the whole tree to a side file in the same folder and
//     renames it over the file, so a commit that fails or is interrupted, by
//     a crash or a kill, leaves the old file whole.
//   - Transacted mode (STGM_TRANSACTED) keeps changes until the root's Commit;
//     Revert goes back to the last commit and a root released without Commit
//     leaves the file as it was. Direct mode writes the changes at the root's
//     Commit or, at the latest, when the root is released; its Revert undoes
//     nothing. Storages below the root work directly in the root's tree.
//   - Sharing: every opener holds advisory byte-range locks on the file (open
//     file description locks, so two openers in one process see each other
//     too) for its access and for what it denies others. An opener that asks
//     for access another opener denies, or denies access another opener has,
//     gets STG_E_SHAREVIOLATION. A commit moves the locks to the new file
//     before renaming it into place.
//   - Element names are at most 31 UTF-16 units and hold none of '/', '\',
//     ':', '!'; names are found without regard to case.
//
// Threading: the objects of one open file share one mutex; any thread may
// call them.
#pragma once

#include "orvane/com/interfaces.h"

// ---------------------------------------------------------------- modes

inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_SIMPLE = 0x08000000;
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
inline constexpr DWORD STGM_NOSCRATCH = 0x00100000;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;

// Commit flags (STGC) and the move flags of MoveElementTo (STGMOVE).
inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;
inline constexpr DWORD STGC_CONSOLIDATE = 8;
inline constexpr DWORD STGMOVE_MOVE = 0;
inline constexpr DWORD STGMOVE_COPY = 1;

// ---------------------------------------------------------------- codes
// (the codes the COM runtime's types.h already names are not repeated here)

inline constexpr HRESULT STG_E_TOOMANYOPENFILES = DRAV_HR(0x80030004);
inline constexpr HRESULT STG_E_INVALIDHANDLE = DRAV_HR(0x80030006);
inline constexpr HRESULT STG_E_NOMOREFILES = DRAV_HR(0x80030012);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = DRAV_HR(0x80030013);
inline constexpr HRESULT STG_E_SEEKERROR = DRAV_HR(0x80030019);
inline constexpr HRESULT STG_E_SHAREVIOLATION = DRAV_HR(0x80030020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = DRAV_HR(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = DRAV_HR(0x80030050);
inline constexpr HRESULT STG_E_INVALIDNAME = DRAV_HR(0x800300FC);
inline constexpr HRESULT STG_E_UNKNOWN = DRAV_HR(0x800300FD);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = DRAV_HR(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = DRAV_HR(0x800300FF);
inline constexpr HRESULT STG_E_INUSE = DRAV_HR(0x80030100);
inline constexpr HRESULT STG_E_NOTCURRENT = DRAV_HR(0x80030101);
inline constexpr HRESULT STG_E_REVERTED = DRAV_HR(0x80030102);
inline constexpr HRESULT STG_E_CANTSAVE = DRAV_HR(0x80030103);
inline constexpr HRESULT STG_E_OLDFORMAT = DRAV_HR(0x80030104);
inline constexpr HRESULT STG_E_OLDDLL = DRAV_HR(0x80030105);
inline constexpr HRESULT STG_E_SHAREREQUIRED = DRAV_HR(0x80030106);
inline constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = DRAV_HR(0x80030107);
inline constexpr HRESULT STG_E_EXTANTMARSHALLINGS = DRAV_HR(0x80030108);

// Longest element name in UTF-16 units, without the terminator.
inline constexpr ULONG STG_MAX_NAME_LENGTH = 31;

// ---------------------------------------------------------------- interfaces

using SNB = OLECHAR**;

// Enumerates the elements of one storage as it was when the enumerator was
// made. Each STATSTG's pwcsName is CoTaskMemAlloc'ed; the caller frees it.
struct IEnumSTATSTG : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0000000D-0000-0000-C000-000000000046");
  virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

// A storage: named streams and storages below it.
//
// Streams and storages below the root are opened with STGM_SHARE_EXCLUSIVE
// (anything else is STG_E_INVALIDFLAG) and one at a time (an element open
// already gives STG_E_ACCESSDENIED). A missing element is STG_E_FILENOTFOUND;
// a bad name STG_E_INVALIDNAME; write access on a storage opened for reading
// STG_E_ACCESSDENIED. Create* without STGM_CREATE on an existing element is
// STG_E_FILEALREADYEXISTS; with it the element is replaced. Objects of a
// transacted root that was reverted, and of elements that were destroyed,
// answer STG_E_REVERTED.
struct IStorage : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("0000000B-0000-0000-C000-000000000046");
  virtual HRESULT CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                               IStream** ppstm) = 0;
  virtual HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                             IStream** ppstm) = 0;
  virtual HRESULT CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                IStorage** ppstg) = 0;
  virtual HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                              DWORD reserved, IStorage** ppstg) = 0;
  // Copies every element (except those named in snbExclude) into the
  // destination storage, replacing elements of the same name there.
  virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) = 0;
  virtual HRESULT MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                                DWORD grfFlags) = 0;
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT DestroyElement(const OLECHAR* pwcsName) = 0;
  virtual HRESULT RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
  virtual HRESULT SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                  const FILETIME* pmtime) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

 protected:
  ~IStorage() = default;
};

inline constexpr IID IID_IStorage = IStorage::iid;
inline constexpr IID IID_IEnumSTATSTG = IEnumSTATSTG::iid;

// ---------------------------------------------------------------- functions

#define DRAV_STORAGE_API extern "C" __attribute__((visibility("default")))

// Opens the compound file at a path ('\' is taken as '/'). A missing file is
// STG_E_FILENOTFOUND, a missing folder STG_E_PATHNOTFOUND, a file without
// the document-file signature STG_E_FILEALREADYEXISTS, a damaged or
// truncated one STG_E_DOCFILECORRUPT, a file another opener's sharing mode
// excludes STG_E_SHAREVIOLATION, a file the process may not open
// STG_E_ACCESSDENIED. Nothing is written to the file by opening it.
// pstgPriority and snbExclude must be null.
DRAV_STORAGE_API HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                        SNB snbExclude, DWORD reserved, IStorage** ppstgOpen);

// Creates a new, empty compound file at the path and opens it. Without
// STGM_CREATE an existing file is STG_E_FILEALREADYEXISTS and is left alone;
// with it the file is replaced (through the side file, so a failure leaves
// the old one). The access must include writing. A null name is refused
// (STG_E_INVALIDNAME): this runtime makes no temporary compound files.
DRAV_STORAGE_API HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved,
                                          IStorage** ppstgOpen);

