/*
 * Gives scripts a stdio-like set of file calls on top of cFile, passed around as an untyped
 * handle. xLuaFileOpen allocates the object and xLuaFileClose deletes it, so a handle must not be
 * used after closing; the calls between only borrow it. The file position is the state they share:
 * line reads and scans read ahead, then seek back to just after what they used.
 */
#include "foundation/LuaFileCallbacks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/File.h"

namespace {

const int kFormatBufferSize = 1000;

cFile* AsFile(void* file) { return static_cast<cFile*>(file); }

// size × count as a byte count, refused when it does not fit an int.
bool ByteCount(size_t size, size_t count, int& bytes) {
  // Dividing avoids overflow in the check itself: size 4 allows a count up to 536870911, and one
  // more is refused.
  if (size != 0 && count > size_t(INT_MAX) / size) return false;
  bytes = int(size * count);
  return true;
}

}  // namespace

void* xLuaFileOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  cFile* file = new cFile;
  const bool r = std::strchr(mode, 'r') != nullptr;
  const bool w = std::strchr(mode, 'w') != nullptr;
  const bool a = std::strchr(mode, 'a') != nullptr;
  bool opened = false;
  // The letters count wherever they stand in the mode, and r is looked at first: "rw" opens for
  // both, "rb" for reading.
  if (r && w)
    opened = file->Open(cString(name), FILE_MODE_READWRITE);
  else if (r)
    opened = file->Open(cString(name), FILE_MODE_READ);
  else if (w)
    opened = file->Open(cString(name), FILE_MODE_WRITE);
  else if (a)
    opened = file->Open(cString(name), FILE_MODE_APPEND);
  if (opened) return file;
  file->Close();
  delete file;
  return nullptr;
}

int xLuaFileClose(void* file) {
  if (!file) return -1;
  AsFile(file)->Close();
  delete AsFile(file);
  return 0;
}

// The result counts bytes, not items: size 4 and count 10 give 40 for a full read. A failure
// returns 0, as the end of the file does.
size_t xLuaFileRead(void* buffer, size_t size, size_t count, void* file) {
  int bytes = 0;
  if (!file || !ByteCount(size, count, bytes)) return 0;
  int read = AsFile(file)->Read(buffer, bytes);
  // A failed read sets errno, as fread does: a reader that stops at a short count asks
  // xLuaFileError (or errno) whether it met the end or a failure.
  if (read < 0) errno = AsFile(file)->GetReadError();
  return read > 0 ? size_t(read) : 0;
}

size_t xLuaFileWrite(const void* buffer, size_t size, size_t count, void* file) {
  int bytes = 0;
  if (!file || !ByteCount(size, count, bytes)) return 0;
  int written = AsFile(file)->Write(buffer, bytes);
  return written > 0 ? size_t(written) : 0;
}

// Reads up to n - 1 bytes at once instead of byte by byte, so the file must be able to seek
// backwards. If 99 bytes are read and the newline is at index 9, 10 are kept and the position
// moves back by 89.
char* xLuaFileGets(char* buffer, int n, void* file) {
  if (!file || !buffer || n <= 0) return nullptr;
  cFile* f = AsFile(file);
  const int wanted = n - 1;
  int read = wanted > 0 ? f->Read(buffer, wanted) : 0;
  // The end of the file, a failed read and an n of 1 all end here, with an empty string in the
  // buffer.
  if (read <= 0) {
    if (n > 0) buffer[0] = '\0';
    return nullptr;
  }
  // Keep the bytes up to and including the first newline; give the rest back.
  const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', size_t(read)));
  if (newline) {
    const int keep = int(newline - buffer) + 1;
    if (keep < read) f->Seek(keep - read, 1);
    read = keep;
  }
  buffer[read] = '\0';
  return buffer;
}

int xLuaFilePuts(const char* text, void* file) {
  if (!file || !text) return -1;
  AsFile(file)->Write(cString(text));
  return 0;
}

int xLuaFileGetc(void* file) {
  if (!file) return -1;
  // Unsigned, so that a byte 0xFF comes back as 255 and not as the -1 that means no byte.
  unsigned char byte = 0;
  return AsFile(file)->Read(&byte, 1) == 1 ? byte : -1;
}

// The character is not stored: the position steps back one byte and the next read takes that byte
// from the file again.
int xLuaFileUngetc(int character, void* file) {
  if (character == -1 || !file) return -1;
  cFile* f = AsFile(file);
  if (f->Tell() > 0) f->Seek(-1, 1);
  return character;
}

int xLuaFileVPrintf(void* file, const char* format, va_list arguments) {
  if (!file || !format) return -1;
  char buffer[kFormatBufferSize];
  // vsnprintf returns the length the whole text needs, so a result of 1000 or more means it was
  // cut; 999 characters is the most that fits beside the terminator.
  int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  if (length < 0 || length >= kFormatBufferSize) return -1;  // did not fit: nothing written
  return AsFile(file)->Write(buffer, length);
}

int xLuaFilePrintf(void* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = xLuaFileVPrintf(file, format, arguments);
  va_end(arguments);
  return result;
}

// Scans at most the next 1000 bytes, then sets the position from the start it saved. With "42 x"
// at position 200, "%d" takes two characters and leaves the file at 202.
int xLuaFileVScanf(void* file, const char* format, va_list arguments) {
  if (!file || !format) return -1;
  cFile* f = AsFile(file);
  const int64_t start = f->Tell();
  if (start < 0) return -1;
  char buffer[kFormatBufferSize + 1];
  int read = f->Read(buffer, kFormatBufferSize);
  if (read <= 0) return -1;
  buffer[read] = '\0';
  // Scanning a stream over the bytes tells how many characters the scan took.
  FILE* stream = fmemopen(buffer, size_t(read), "r");
  // Stays -1 when the memory stream can not be made, which also puts the position back to the
  // start.
  int converted = -1;
  long consumed = 0;
  if (stream) {
    converted = std::vfscanf(stream, format, arguments);
    consumed = std::ftell(stream);
    std::fclose(stream);
  }
  // Only the converted text is consumed; a failed scan leaves the position.
  f->Seek(converted > 0 && consumed > 0 ? start + consumed : start, 0);
  return converted;
}

int xLuaFileScanf(void* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = xLuaFileVScanf(file, format, arguments);
  va_end(arguments);
  return result;
}

long xLuaFileTell(void* file) { return file ? AsFile(file)->Tell() : -1; }

int xLuaFileSeek(void* file, long offset, int origin) {
  if (!file) return -1;
  // An origin other than 1 or 2 is taken as 0, the start of the file.
  return AsFile(file)->Seek(offset, int16_t(origin == 1 || origin == 2 ? origin : 0));
}

// Compares position with length, so it answers 1 as soon as the last byte is read, where feof
// waits for a read to fail.
int xLuaFileEof(void* file) {
  if (!file || !AsFile(file)->IsOpen()) return 0;
  return AsFile(file)->Tell() >= AsFile(file)->GetLength() ? 1 : 0;
}

int xLuaFileError(void* file) { return file ? AsFile(file)->GetReadError() : 0; }

int xLuaFileFlush(void*) { return 0; }
