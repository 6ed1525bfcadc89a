#pragma once
// The script library's file functions: fifteen callbacks over a heap-allocated
// cFile, shaped like the C runtime's stream functions they replace, so that
// the Lua library reads scripts and data through the archive search path and
// writes to the disk. The handle the callers see is the cFile object (as a
// void pointer); xLuaFileOpen creates it and xLuaFileClose deletes it. The
// audio layer uses the open, close, read, seek and tell callbacks the same way.
//
// The Lua host's record (LuaFileCallbacks) takes them in slot order:
//   { xLuaFileOpen, xLuaFileClose, xLuaFileRead, xLuaFileWrite, xLuaFileGets,
//     xLuaFilePuts, xLuaFileGetc, xLuaFileUngetc, xLuaFilePrintf, xLuaFileScanf,
//     xLuaFileTell, xLuaFileSeek, xLuaFileEof, xLuaFileError, xLuaFileFlush }
// The va_list forms of printf and scanf serve callers that forward their own
// variadic arguments.
//
// None of them accepts a null file: every callback other than open returns its
// failure value for one, so a C runtime stream (stdin, stdout, stderr) must
// never be handed to them.

#include <cstdarg>
#include <cstddef>

// Mode text by substring: "r" and "w" read and write; "r" reads (archives
// first); "w" writes (an existing file is emptied); "a" appends. Anything else
// opens nothing. Returns the file, or null when it could not be opened.
void* xLuaFileOpen(const char* name, const char* mode);
// Closes and frees the file; 0.
int xLuaFileClose(void* file);
// Reads or writes size × count bytes; answers the bytes moved (not items). A read that
// fails answers 0 and sets errno to its cause, which xLuaFileError keeps: a damaged
// archived file's read is a failure, not the end of a short text.
size_t xLuaFileRead(void* buffer, size_t size, size_t count, void* file);
size_t xLuaFileWrite(const void* buffer, size_t size, size_t count, void* file);
// Reads at most n − 1 bytes, stopping after a newline, and ends them with a
// zero byte. The buffer, or null when no byte could be read.
char* xLuaFileGets(char* buffer, int n, void* file);
// Writes the text in cFile's string form (count, UTF-16 units); 0.
int xLuaFilePuts(const char* text, void* file);
// One byte as 0..255, or -1 at the end of the file.
int xLuaFileGetc(void* file);
// -1 does nothing and answers -1; otherwise steps back one byte (the byte in
// the file is read again, the character passed is not stored) and answers it.
int xLuaFileUngetc(int character, void* file);
// printf-style into at most 1000 bytes: a longer result writes nothing and
// answers a negative value; otherwise the bytes written.
int xLuaFilePrintf(void* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int xLuaFileVPrintf(void* file, const char* format, va_list arguments);
// scanf-style over the next (at most 1000) bytes; the position moves past the
// converted text when at least one field converted, and stays otherwise.
// Answers the fields converted (-1 at the end of the file).
int xLuaFileScanf(void* file, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int xLuaFileVScanf(void* file, const char* format, va_list arguments);
long xLuaFileTell(void* file);
// Origin 1 from the current position, 2 from the end, any other from the start; 0 or -1.
int xLuaFileSeek(void* file, long offset, int origin);
// 1 when the position has reached the length; 0 otherwise and for a closed file.
int xLuaFileEof(void* file);
// The cause of a read of the file that failed (an errno value, EIO for a damaged archived
// file), 0 when none did: what ferror tells of a stream, with its cause.
int xLuaFileError(void* file);
int xLuaFileFlush(void* file);  // always 0: writes go straight to the file
