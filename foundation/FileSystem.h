#pragma once
// Paths and folders: the free functions that turn the names scripts and data
// files use into names that can be opened, split paths into their parts, tell
// relative from absolute names, run the one global file search, and find or
// create the per-user folder of the debug log, save files and content packs.
//
// Names inside the engine use "/"; every helper turns back slashes into "/"
// first. Relative names are served by the archive search path (cArchiveSystem),
// absolute ones by the disk. Nothing here throws.
//
// This file system has one root: there are no drive letters, so drive queries
// answer "no such drive" and names such as "C:/x" are simply absolute-looking
// text that no disk file matches.

#include <cstdint>
#include <string>

#include "foundation/String.h"

class cDataFileName;

cString xNormalizePathSlash(const cString& name);
cString xNormalizePathSlash(const char16_t* name);  // null: assertion, empty result
cString xGetPathFromFileName(const cString& name);
cString xGetFileFromFileName(const cString& name);
cString xGetFileTitleFromFileName(const cString& name);
cString xGetFileExtension(const cString& name);
cString xGetDirectoryWithoutDrive(const cString& name);
cString xGetDirectoryWithoutDriveNoSlash(const cString& name);
bool xIsRelativePath(const cString& name);
// Whether a file name from a data file stays inside the archive search path: not absolute,
// no drive letter, never climbing above the root with "..". The empty name passes.
bool xIsArchiveRelativeName(const cString& name);
cString xSimplifyPath(const cString& name);

// Files only: a folder of that name does not count.
bool xFileExists(const cString& name);
// The same answer; `nowhere` tells that a relative name is on the archive search
// path in no letter case (false for other names), so that a caller about to open
// it can leave the search path out (cFile::OpenNotOnSearchPath).
bool xFileExists(const cString& name, bool& nowhere);
// xFileExists(name, nowhere) of two names at once: relative names missing as spelt
// from one folder cost one search of it.
void xFilesExist(const cString& first, const cString& second, bool exists[2], bool nowhere[2]);
int64_t xGetFileSize(const cString& name);
// The size of the file from one look-up: -1 when there is no file of that name that a
// read open would read (missing, a folder), 0 for an empty one; so one question answers
// whether a file is there and how long it is.
int64_t xFindFileSize(const cString& name);
cString xGetCurrentDirectory();
// The documents folder, the application name and the sub-folder joined by "/";
// both folders are created when missing.
cString xGetUserDirectory(const cString& subFolder);
void xCreateDirectory(const cString& name);
bool xRemoveDirectory(const cString& name);
bool xDeleteFile(const cString& name);
bool xMoveFile(const cString& from, const cString& to);
bool xCopyFile(const cString& from, const cString& to);
// Byte counts of the volume holding `root`, cut to 32 bits; 0 on failure.
uint32_t xGetDiskFreeBytes(const cString& root);
uint32_t xGetDiskTotalBytes(const cString& root);
// Drive kinds (1 removable, 2 network, 3 fixed, 4 optical, 5 RAM disk): there
// are no drive letters here, so every letter answers 0 (not present).
int xGetDriveType(char16_t letter);
// The first drive letter whose drive holds `path`: none here, so 0.
char16_t xFindFileOnDrives(const cString& path, int kinds);

// The disk form of an engine name (UTF-8): slashes normalised, a drive prefix
// such as "C:" dropped (one root here), the letter case resolved on the disk.
std::string xToDiskPath(const cString& name);
// The same of a name prepared already: its UTF-8 form taken as it is.
std::string xToDiskPath(const cDataFileName& name);

// The global file search (one at a time for the whole process; a new
// xFindFirstFile replaces the running one). A relative pattern searches the
// archive search path, an absolute one the disk. Names come back without their
// folder; an empty name ends the search. Disk searches list files only, in
// name order without regard to case, and match the pattern's "*" and "?"
// without regard to case.
cString xFindFirstFile(const cString& pattern);
cString xFindNextFile();
void xFindClose();

// Searches with their own handle in place of the global state, so that
// searches on several threads (the loader's and a script's) run side by side.
// xFindFirstFile lists the disk, xFindFirstArchiveFile the archive search path
// (relative patterns); both leave a null handle when nothing matches, and
// xFindNextFile and xFindClose serve either.
struct cFileSearch;
using xFindHandle = cFileSearch*;
cString xFindFirstFile(const cString& pattern, xFindHandle& handle);
cString xFindFirstArchiveFile(const cString& pattern, xFindHandle& handle);
cString xFindNextFile(xFindHandle handle);
void xFindClose(xFindHandle& handle);

// Name-against-pattern match: literal text, "*" for any run and "?" for one
// character, letter case ignored.
bool xMatchFileName(const cString& name, const cString& pattern);

// The language and platform folders substituted: "Language/" at index 0 or 1
// becomes the language folder name, and a file whose extension is in the
// platform list ("fx") is taken from the platform's sub-folder when it exists
// there.
cString xResolvePlatformFileName(const cString& name);
// The same of a name whose slashes are normalised already (cDataFileName).
cString xResolveNormalizedPlatformFileName(const cString& normal);

// The language folder name that xResolvePlatformFileName puts in place of
// "Language" comes from the text library; until a source is set, names with
// "Language/" are left as they are.
using xLanguageFolderSource = cString (*)();
void xSetLanguageFolderSource(xLanguageFolderSource source);
