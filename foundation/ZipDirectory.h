#pragma once
// The names a zip archive holds, read from its central directory alone (the entries'
// data is not touched): the archive search path keeps them for every archive it mounts,
// so that listing one of its folders does not walk every entry of the archive again.
//
// The names are given as the archive search path shows them: the back slashes of an
// entry made on a FAT host become "/", a final "/" marks a folder (and is dropped), and
// an entry a Unix host stored as a symbolic link is marked as one (the search path
// leaves links out of its listings).
//
// Each entry also says where and how its data lies, as the directory claims it: the
// reader that opens an entry checks those claims against the archive before it trusts them.
//
// The bytes come from outside: every offset and count is checked against the archive's
// length, and the names read are bounded by the central directory's size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct cZipEntryName {
  std::string name;
  bool folder = false;
  bool symlink = false;
  // The compression method (0 stored, 8 deflated), the general-purpose flags (bit 0:
  // encrypted), both lengths (from the zip64 extra field where the directory says so) and
  // the offset of the entry's local header in the bytes read, data put in front of the
  // archive counted.
  uint16_t method = 0;
  uint16_t flags = 0;
  // The CRC-32 of the entry's bytes, as the directory gives it.
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  uint64_t localHeader = 0;
};

// Reads `count` bytes at `offset` into `buffer`; false when it can not.
using ZipReadFunction = std::function<bool(uint64_t offset, void* buffer, size_t count)>;

// How many entries the central directory of the zip archive of `length` bytes claims, and
// how many bytes it takes, read from its end records alone; false when the bytes are not a
// zip archive this reader knows. What the names would cost is known before any is read.
bool xReadZipDirectorySize(const ZipReadFunction& read, uint64_t length, uint64_t& entries,
                           uint64_t& bytes);

// Entries whose names no file of the search path can be opened by: a name with a "." or
// ".." part, an empty part ("a//b") or a leading "/", or one that holds a back slash (a
// name being opened is split at it too; those of a FAT host are "/" already), a colon or
// a NUL byte.
struct cZipMalformedNames {
  size_t count = 0;
  std::string first;  // the first of them (a folder's without its final "/")
};

// The entries of the zip archive of `length` bytes that `read` reads, in the order of its
// central directory, without those of malformed names (counted into `malformed`, when
// given, as the archive is read). False, with `entries` empty, when the bytes are not a
// zip archive this reader knows (the search path mounts archives of other kinds too).
bool xReadZipEntryNames(const ZipReadFunction& read, uint64_t length,
                        std::vector<cZipEntryName>& entries,
                        cZipMalformedNames* malformed = nullptr);
