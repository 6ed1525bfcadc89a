#pragma once
// cFile: all file reading and writing of the engine. A relative name opened
// for reading (FILE_MODE_READ) is looked up in the archive search path first
// (cArchiveSystem), so game data may sit in zip archives or loose in the
// working folder; every other mode, and every absolute name, goes to the disk.
// A name is prepared once where cFile receives it (cDataFileName: slashes normalised,
// language and platform folders substituted by xResolvePlatformFileName, relative or
// absolute), and passes through the layers so prepared.
//
// Opening answers a bool; reads and writes answer byte counts, seeks 0 or -1.
// A read that fails (an archived file's data broken since its archive was mounted, a
// disk's error) answers -1, never a short count, and GetReadError keeps its cause: a
// reader that takes fewer bytes than it asked for at face value takes a part for the
// whole. Nothing throws. A cFile has no lock: one thread uses an object at a time.
//
// Disk opens follow the sharing rules the engine relies on: a file opened for
// reading may be opened for reading again, but a file opened in any writing
// mode is held exclusively (another open of it fails until it is closed).

#include <cstdint>

#include "foundation/DataFileName.h"
#include "foundation/String.h"

enum eFileMode : int16_t {
  FILE_MODE_READWRITE = 0,  // read and write; created when missing
  FILE_MODE_READ = 1,       // read; archives first; fails when missing
  FILE_MODE_WRITE = 2,      // write; an existing file is emptied
  FILE_MODE_APPEND = 3,     // read and write; created when missing; positioned at the end
};

class cFileImpl;

class cFile {
 public:
  cFile();
  // Stores the resolved name and the mode without opening.
  cFile(const cString& name, eFileMode mode);
  cFile(const char16_t* name, eFileMode mode);
  ~cFile();
  cFile(const cFile&) = delete;
  cFile& operator=(const cFile&) = delete;

  bool Open(const cString& name, eFileMode mode);
  bool Open(const char16_t* name, eFileMode mode);
  bool Open(const cDataFileName& name, eFileMode mode);
  bool Open();  // the stored name and mode
  // Open(name, FILE_MODE_READ) for a name that xFileExists(name, nowhere) has just
  // found on the archive search path in no letter case: the search path is not asked
  // again, only the disk. (A name the platform or language folders turn into another
  // is opened as Open would.)
  bool OpenNotOnSearchPath(const cString& name);
  bool OpenNotOnSearchPath(const cDataFileName& name);
  bool Close();
  bool IsOpen() const;

  // The most bytes one Read or Write moves.
  static constexpr int64_t kMaxReadBytes = 0x7FFFFFFF;

  // The bytes read, 0 for a closed file or nothing asked for, -1 when the read fails.
  // Fewer than asked for come only at the file's end: the read that meets a failure fails
  // whole, even when part of what it asked for was read (an archived file read in small
  // pieces, whose read buffer held the bytes before the damage).
  int Read(void* buffer, int count);
  // The cause of the first read that failed since the file was opened, as an errno value
  // (EIO for an archived file whose data breaks), or 0 when none did.
  int GetReadError() const;
  int Write(const void* buffer, int count);
  // The position in bytes; -1 when closed.
  int64_t Tell();
  // Origin 0 from the start, 1 from the current position, 2 from the end.
  int Seek(int64_t offset, int16_t origin);
  bool Rewind();
  bool SeekToEnd();
  // The length in bytes, all 64 bits of it: a reader compares it with its own bound
  // before it narrows it to a count of one read.
  int64_t GetLength();
  cString GetFileName() const;

  // Values in the machine's byte order; each answers the bytes moved.
  int Write(int16_t value);
  int Write(uint16_t value);
  int Write(int32_t value);
  int Write(uint32_t value);
  int Write(float value);
  // The string form: a 32-bit count (length + 1), then that many UTF-16 units
  // (the text and its terminating zero).
  int Write(const cString& text);

  int Read(int16_t& value);
  int Read(uint16_t& value);
  int Read(int32_t& value);
  int Read(uint32_t& value);
  int Read(float& value);
  // Reads the string form. A count that is negative or larger than the rest
  // of the file reads as an empty text (the count's 4 bytes are answered). A read
  // of the text that fails answers -1, with an empty text.
  int Read(cString& text);

 private:
  cFileImpl* m_impl;
};
