#pragma once
// The reader of zip archives on the archive search path, registered with PhysicsFS in
// place of the library's own.
//
// PhysicsFS 3.0 keeps the names of a mounted archive in 64 hash chains that every name
// added walks, so that a mount takes time that grows with the square of the entries
// (12,500: 0.6 s; 100,000: 24 s) and faster still for names made to share a chain; and it
// hands out an entry's length as its directory record claims it, so that a reader makes
// a buffer of that length before a read can fail. This reader keeps the names in an
// ordered index (a mount takes time in proportion to n log n), and opens an entry only
// when the length claimed is one its stored data can give. A seek in a deflated entry
// costs at most the bytes from a nearby point before it (checkpoints every 256 KB or so,
// kept once the entry has been asked to seek): the Ogg reader looking backwards for a
// stream's end inflates each part of a long entry about once. What a reader keeps for
// seeks follows what it has inflated, not the length the entry claims. A read that takes an
// entry's bytes in order to its end checks them against the CRC-32 its directory record
// gives: data damaged since the mount that still inflates, to other bytes, fails that read,
// as data that does not inflate fails the read that meets it.
//
// xInstallZipArchiver registers it for zip archives and removes every other kind of
// archive PhysicsFS knows: the search path holds folders and zip archives only. The
// archive system calls it after each PHYSFS_init.

#include <cstdint>
#include <string>
#include <vector>

#include "compat/files/Files.h"
#include "foundation/ZipDirectory.h"

// True when the reader is the one PhysicsFS uses for zip archives (installed now or before).
bool xInstallZipArchiver();
// The names the archive system has just read from the archive at `path` (`file`: the
// identity of the file it read them from), handed to the reader for the mount that
// follows, which then takes them instead of reading the directory a second time, as long
// as the file it mounts is that one (not another put in its place meanwhile);
// xWithdrawZipEntries drops what was not taken. The hand-over is guarded by a lock of its
// own, held only to move the names.
void xOfferZipEntries(const std::string& path, const plat::FileIdentity& file,
                      std::vector<cZipEntryName> entries);
void xWithdrawZipEntries(const std::string& path);

// The most entries an archive may hold, and the most bytes its central directory may take
// (a quarter of a kilobyte for each): mounting the largest takes under a second (the
// listing of the archive search path and this reader's index together; 0.15 s for 262,144
// entries of 30-byte names), and what it costs in memory follows the directory's bytes.
constexpr uint64_t kMaxArchiveEntries = 262144;
constexpr uint64_t kMaxArchiveDirectoryBytes = kMaxArchiveEntries * 256;

// Deflate turns one byte of stored data into at most 1032 (a match of 258 bytes coded in
// two bits).
constexpr uint64_t kMostDeflateRatio = 1032;

// The most bytes an entry's stored data can give: its own length when stored, that length
// times kMostDeflateRatio when deflated, nothing for a method this reader does not know.
uint64_t xMostZipEntryBytes(const cZipEntryName& entry);

// The bytes the readers of deflated entries have inflated since the process started: what
// reading and seeking in them cost (the tests and benchmarks read it).
uint64_t xZipInflatedBytes();
// The bytes the open readers of deflated entries hold now for their inflaters, checkpoints
// and kept bytes: what seeking in them costs in memory (the tests and benchmarks read it).
uint64_t xZipReaderBytes();
