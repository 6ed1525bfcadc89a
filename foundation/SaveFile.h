#pragma once
// SaveFile: one save game on disk, a bit stream stored in the user's "Saves" folder
// behind an 8-byte header (payload length, then the CRC-32 of the payload,
// both little-endian), read back with both checked.
//
// Files are named after the UTC time of their creation to the millisecond
// ("2010-02-10-12-30-05-123" plus "." and the save extension); a name given by
// a player or script that is not of that form is kept as the display name. A
// name therefore never reaches the disk as given, and file names that would
// leave the save folder are refused. Save files are untrusted input: every
// length is checked against the bytes present before anything is allocated.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/File.h"
#include "foundation/String.h"

class SaveFile {
 public:
  static const int SAVE_HEADER_SIZE = 8;
  // The largest payload accepted: what one cBitStream holds.
  static const int MAX_PAYLOAD_SIZE = 0x7FFFFFFF / 8;
  static_assert(MAX_PAYLOAD_SIZE == cBitStream::kMaxByteCount, "a stream holds one payload");

  explicit SaveFile(const cString& name);
  ~SaveFile();

  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  // A time-stamp name becomes the base name (the display name is kept);
  // any other name becomes the display name and a new time-stamp name the
  // base name.
  void SetName(const cString& name);
  const cString& GetFileName() const { return m_fileName; }
  const cString& GetDisplayName() const { return m_displayName; }

  // Opens the file in the save folder: 'w' for writing (emptying it), any
  // other character for reading.
  bool Open(char mode);
  void Close();

  // Writes header and payload to a temporary file beside the save and then
  // renames it over the save, so the old save survives a failed write.
  // Returns the bytes written, 0 on failure or for an empty stream. A failed
  // write is reported in the debug log and sets the write-failed flag.
  int Write(const cBitStream& stream);
  // Loads the payload into the stream after checking length and checksum;
  // returns the file's length, 0 on failure (the stream is then untouched). A
  // file shorter than the header (an empty one too) sets the corrupt flag, as a
  // damaged one does; one longer than any save is also reported in the debug log.
  // A missing file leaves the flag alone.
  int Read(cBitStream& stream);
  // True when afterwards no file of the save exists (also when there was
  // none); false, with a report, when the file is open or could not be
  // removed.
  bool Delete();

  static cString MakeTimestampName(std::chrono::system_clock::time_point time);
  static bool IsTimestampName(const cString& name);
  // The base names (no folder, dot or extension) of the time-stamp-named
  // save files present.
  static void ListSaves(std::vector<cString>& list);
  // True once after a read found a damaged file; clears the flag.
  static bool TakeCorruptFlag();
  // True once after a write failed; clears the flag.
  static bool TakeWriteFailedFlag();

  // The whole file for a stream: header and payload.
  static std::vector<unsigned char> MakeImage(const cBitStream& stream);
  // Checks a whole file's bytes and loads the payload into the stream. Returns
  // the size on success; 0, with the corrupt flag set, when the bytes are too
  // short, too long, have a length field that does not match, or fail the
  // checksum. The stream is changed only on success.
  static int ReadImage(const unsigned char* data, size_t size, cBitStream& stream);

  // The save folder ("Saves" in the user folder).
  static cString GetSaveFolder();
  // True for a plain file name: not empty, no path separator, no "..".
  static bool IsPlainFileName(const cString& name);

 private:
  cString GetPath() const;

  cString m_fileName;
  cString m_displayName;
  cFile m_file;
};
