#pragma once
// cArchiveSystem: the archive search path. Every relative file name of the
// engine is looked up in one ordered list of folders and zip archives, kept by
// PhysicsFS: the working folder last, archives and content packs in front of
// it. cFile (FILE_MODE_READ) and the path helpers read through it.
//
// Names are prepared before they reach PhysicsFS: back slashes become "/",
// "." and empty components are dropped and ".." folds its folder away (a name
// that would climb above the search root is refused). When the exact name is
// missing, each component is matched without regard to letter case, since data
// made on Windows names files in any case.
//
// A folder is listed (to match a name in another letter case, or for a search) entry by
// entry: a folder on the disk afresh each time, since other programs may change it; a
// zip archive from the listing of its central directory read once when it was mounted
// and kept until it is unmounted, since a mounted archive does not change. An archive that
// is large or slow to mount is named in the log with its entries and the time it took; one
// of more than kMaxArchiveEntries, or whose central directory takes more than
// kMaxArchiveDirectoryBytes, or of more folders (named or passed through) than the
// search path keeps for one archive, is refused. Zip archives are read by the engine's own
// reader (foundation/ZipArchiver.h), the only kind of archive PhysicsFS is given.
//
// PhysicsFS itself is safe to use from the loader thread and the main thread at
// once; the find list of FindFirst/FindNext is for one search at a time, while
// ListMatches keeps no state and serves searches that hold their own.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class cDataFileName;
struct PHYSFS_File;
using cArchiveFile = PHYSFS_File;
struct cArchiveListing;
struct cSearchLayout;

class cArchiveSystem : public Singleton<cArchiveSystem> {
 public:
  // Starts PhysicsFS and puts the current folder on the search path.
  cArchiveSystem();
  // Stops PhysicsFS (closing what it still holds) and empties the find list.
  ~cArchiveSystem();
  // Destroys the instance; a later GetInstance starts afresh.
  static void Shutdown();
  // Counts the shutdowns: an archived file opened under an earlier count was
  // closed by the shutdown and must not be used again.
  static unsigned Generation();

  // Adds a folder or archive, in front of the search path unless `atEnd`.
  bool AddSearchPath(const cString& name, bool atEnd);
  bool RemoveSearchPath(const cString& name);
  // Counts the changes of the search path (entries added or removed, shutdowns): what
  // was found missing under an earlier count may be there now.
  static unsigned SearchPathChanges();
  // The entries as the listings see them, kept until the search path next changes.
  std::shared_ptr<const cSearchLayout> Layout() const;
  // The entries, the first searched first.
  std::vector<cString> GetSearchPath() const;

  // Slashes normalised; an absolute name is reported (the archive layer then
  // finds nothing for it).
  static cString ToArchivePath(const cString& name);

  // Opens a file for reading, unbuffered: a file read whole in one call needs
  // no buffer, and BufferReads gives one to a file read in small pieces.
  cArchiveFile* Open(const cString& name);
  // The same of a name prepared already (cFile's reads): no second look at its text.
  cArchiveFile* Open(const cDataFileName& name);
  static constexpr int kReadBufferBytes = 4096;
  void BufferReads(cArchiveFile* file);
  void Close(cArchiveFile* file);
  // The bytes read, or -1 when the read fails (the file's data broken since the mount).
  // Fewer than asked for come only at the file's end: a read of a buffered file that meets
  // a failure after taking some bytes from its buffer fails whole. (Of any PhysicsFS file.)
  static int Read(cArchiveFile* file, void* buffer, int count);
  int64_t Tell(cArchiveFile* file);
  // Origin 0 from the start, 1 from the current position, 2 from the end; a
  // target before the start becomes 0. A target past the end fails, leaving
  // the file at its end. 0 on success, -1 on failure.
  int Seek(cArchiveFile* file, int64_t offset, int origin);
  // Lengths and positions are 64-bit: a folder on the search path may hold
  // files of any size.
  int64_t GetLength(cArchiveFile* file);

  // True for files and folders on the search path.
  bool Exists(const cString& name);
  bool IsDirectory(const cString& name);
  // True for what is on the search path and not a folder (one look-up where
  // Exists and IsDirectory would take two). `nowhere` (when given) tells that
  // the answer is false because the search path holds the name in no letter
  // case (or can not hold it), so that Open of it would find nothing either.
  bool IsFile(const cString& name, bool* nowhere = nullptr);
  // IsFile of two names, answered as each alone would be; when both are missing
  // as spelt from the same folder (an image and its "dds" twin), that folder is
  // listed once for both.
  void AreFiles(const cString& first, const cString& second, bool files[2], bool nowhere[2]);
  int64_t GetFileSize(const cString& name);
  // The size of the file of that name from one look-up, without opening it: -1 when the
  // search path holds no file of the name (missing, a folder, an entry whose directory
  // record the zip reader refuses to open), 0 for an empty file.
  int64_t FindFileSize(const cString& name);

  // Lists the pattern's folder and keeps the files whose names match its last
  // component ("*" and "?", letter case ignored), in name order.
  cString FindFirst(const cString& pattern);
  cString FindNext();
  void FindClose();
  // The names FindFirst would list, without touching the find list.
  std::vector<cString> ListMatches(const cString& pattern) const;

  // The PhysicsFS form of an engine name (UTF-8), or false when the name
  // climbs above the root or is absolute.
  static bool ToPhysicsName(const cString& name, std::string& physicsName);

 private:
  // Opens a PhysicsFS name, in another letter case when it is missing as spelt.
  cArchiveFile* OpenPhysicsName(const std::string& physicsName);
  std::mutex m_openLock;  // the loader thread opens and closes files too
  std::set<cArchiveFile*> m_openFiles;
  std::vector<cString> m_findList;
  size_t m_findIndex = 0;
  // AddSearchPath without counting a change.
  bool Mount(const cString& name, bool atEnd);
  // The listings of the zip archives mounted, by the name they were mounted under, and
  // the layout made of them and the search path; both change on the main thread only.
  void UpdateLayout();
  mutable std::mutex m_layoutLock;
  std::map<std::string, std::shared_ptr<const cArchiveListing>> m_archives;
  std::shared_ptr<const cSearchLayout> m_layout;
};

// Lists the entries (files and folders) of a search-path folder whose names
// match `wildcard` ("*" any run, "?" one character), in name order. PhysicsFS's
// own listing of the folder; the matching is ours.
std::vector<std::string> xEnumerateFilesWildcard(const std::string& folder,
                                                 const std::string& wildcard, bool caseSensitive);
