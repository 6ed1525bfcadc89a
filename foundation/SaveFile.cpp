#include "foundation/SaveFile.h"

#include <atomic>
#include <boost/crc.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "compat/files/Files.h"
#include "compat/machine/Machine.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"

namespace {
// Set when a read finds a damaged file, cleared when taken.
std::atomic<bool> s_corrupt{false};
// Set when a write fails, cleared when taken.
std::atomic<bool> s_writeFailed{false};

// The last time-stamp handed out for a new save, in milliseconds since the
// epoch, so that two saves named within one millisecond get different files.
std::mutex s_timestampMutex;
int64_t s_lastTimestamp = 0;

// The header as stored: both fields little-endian.
struct SaveHeader {
  uint32_t length_ = 0;
  uint32_t crc_ = 0;
};

uint32_t Crc32(const unsigned char* data, size_t size) {
  boost::crc_32_type crc;
  crc.process_bytes(data, size);
  return crc.checksum();
}

void PutLittleEndian(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLittleEndian(const unsigned char* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

// A new time-stamp name for the current time, later than every one before.
cString NewTimestampName() {
  using namespace std::chrono;
  int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  {
    std::lock_guard<std::mutex> lock(s_timestampMutex);
    if (now <= s_lastTimestamp) now = s_lastTimestamp + 1;
    s_lastTimestamp = now;
  }
  return SaveFile::MakeTimestampName(system_clock::time_point(milliseconds(now)));
}
}  // namespace

SaveFile::SaveFile(const cString& name) { SetName(name); }

SaveFile::~SaveFile() { Close(); }

void SaveFile::SetName(const cString& name) {
  cString base;
  if (IsTimestampName(name)) {
    base = name;
  } else {
    m_displayName = name;
    base = NewTimestampName();
  }
  m_fileName = cString(base.ToUTF8() + "." + xGetSaveExtension().ToUTF8());
}

cString SaveFile::GetSaveFolder() { return xGetUserDirectory(cString("Saves")); }

cString SaveFile::GetPath() const { return GetSaveFolder() + cString("/") + m_fileName; }

bool SaveFile::IsPlainFileName(const cString& name) {
  const std::string text = name.ToUTF8();
  return !text.empty() && text.find('/') == std::string::npos &&
         text.find('\\') == std::string::npos && text.find("..") == std::string::npos &&
         text.find(':') == std::string::npos;
}

bool SaveFile::Open(char mode) {
  if (!IsPlainFileName(m_fileName)) return false;
  return m_file.Open(GetPath(), mode == 'w' ? FILE_MODE_WRITE : FILE_MODE_READ);
}

void SaveFile::Close() { m_file.Close(); }

std::vector<unsigned char> SaveFile::MakeImage(const cBitStream& stream) {
  const size_t payload = static_cast<size_t>(stream.GetByteCount());
  std::vector<unsigned char> image(payload + SAVE_HEADER_SIZE, 0);
  stream.CopyBytesTo(image.data() + SAVE_HEADER_SIZE);
  PutLittleEndian(image.data(), static_cast<uint32_t>(payload));
  PutLittleEndian(image.data() + 4, Crc32(image.data() + SAVE_HEADER_SIZE, payload));
  return image;
}

int SaveFile::Write(const cBitStream& stream) {
  const int64_t payload = stream.GetByteCount();
  if (payload == 0) return 0;
  const std::string path = GetPath().ToUTF8();
  if (payload > MAX_PAYLOAD_SIZE || !IsPlainFileName(m_fileName)) {
    xDebugPrintf("Couldnt write save file %s: %s\n", path.c_str(),
                 payload > MAX_PAYLOAD_SIZE ? "too large" : "not a plain file name");
    s_writeFailed = true;
    return 0;
  }
  const std::vector<unsigned char> image = MakeImage(stream);
  // Writers killed before their rename leave their temporary files behind.
  plat::RemoveAbandonedTemporaries(path);
  std::string error;
  if (!plat::ReplaceFile(path, image.data(), image.size(), &error)) {
    xDebugPrintf("Couldnt write save file %s: %s\n", path.c_str(), error.c_str());
    s_writeFailed = true;
    return 0;
  }
  return static_cast<int>(image.size());
}

int SaveFile::ReadImage(const unsigned char* data, size_t size, cBitStream& stream) {
  // A save is never written shorter than its header or longer than a stream holds: such a
  // file (an empty one too) is damaged, as one that fails its length or checksum is.
  if (data == nullptr || size < static_cast<size_t>(SAVE_HEADER_SIZE) ||
      size - SAVE_HEADER_SIZE > static_cast<size_t>(MAX_PAYLOAD_SIZE)) {
    s_corrupt = true;
    return 0;
  }

  SaveHeader parsed;
  parsed.length_ = GetLittleEndian(data);
  parsed.crc_ = GetLittleEndian(data + 4);
  const SaveHeader* header = &parsed;
  const size_t file_length = size;
  const bool lengthMatches = header->length_ == file_length - SAVE_HEADER_SIZE;
  ASSERT(header->length_ == file_length - SAVE_HEADER_SIZE, "file length doesn't match");
  const uint32_t stored = header->crc_;

  const uint32_t computed = Crc32(data + SAVE_HEADER_SIZE, size - SAVE_HEADER_SIZE);
  if (computed != stored) {
    xDebugPrintf("checksum failed. header: 0x%x data: 0x%x\n", stored, computed);
    s_corrupt = true;
    return 0;
  }
  if (!lengthMatches) {
    // The checksum covers only the bytes present: a header that claims
    // other bytes than those is damaged as well.
    s_corrupt = true;
    return 0;
  }

  stream.Clear();
  stream.WriteBytes(data + SAVE_HEADER_SIZE, static_cast<int>(header->length_));
  return static_cast<int>(size);
}

int SaveFile::Read(cBitStream& stream) {
  if (!Open('r')) return 0;
  const int64_t length = m_file.GetLength();
  // The file's own size bounds the buffer; the header's length field never
  // decides an allocation.
  if (length < SAVE_HEADER_SIZE) {
    Close();
    // Shorter than the header, empty included: no save is written so.
    s_corrupt = true;
    return 0;
  }
  if (length - SAVE_HEADER_SIZE > MAX_PAYLOAD_SIZE) {
    Close();
    // No save is written this long: the file is damaged.
    xDebugPrintf("Couldnt read save file %s: %lld bytes, more than a save holds\n",
                 xToDiskPath(GetPath()).c_str(), static_cast<long long>(length));
    s_corrupt = true;
    return 0;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  const int read = m_file.Read(bytes.data(), int(length));
  Close();
  if (read != length) return 0;
  return ReadImage(bytes.data(), bytes.size(), stream);
}

bool SaveFile::Delete() {
  const std::string path = xToDiskPath(GetPath());
  if (!IsPlainFileName(m_fileName)) {
    xDebugPrintf("Couldnt delete save file %s: not a plain file name\n", path.c_str());
    return false;
  }
  if (m_file.IsOpen()) {
    xDebugPrintf("Couldnt delete save file %s: it is open\n", path.c_str());
    return false;
  }
  std::string error;
  if (plat::RemoveFile(path, &error) == plat::RemoveResult::Failed) {
    xDebugPrintf("Couldnt delete save file %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

cString SaveFile::MakeTimestampName(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const int64_t milliseconds =
      duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  int64_t seconds = milliseconds / 1000;
  int64_t millisecond = milliseconds % 1000;
  if (millisecond < 0) {
    millisecond += 1000;
    --seconds;
  }
  const std::time_t calendar = static_cast<std::time_t>(seconds);
  const std::tm utc = plat::UniversalCalendarTime(calendar);
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%02d-%02d-%02d-%02d-%02d-%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millisecond));
  return cString(text);
}

bool SaveFile::IsTimestampName(const cString& name) {
  using namespace boost::spirit::classic;
  const std::string text = name.ToAnsi();
  const auto digit = range_p('0', '9');
  const auto two = digit >> digit;
  const auto grammar = digit >> digit >> digit >> digit >> ch_p('-') >> two >> ch_p('-') >> two >>
                       ch_p('-') >> two >> ch_p('-') >> two >> ch_p('-') >> two >> ch_p('-') >>
                       digit >> digit >> digit;
  return parse(text.c_str(), text.c_str() + text.size(), grammar).full;
}

void SaveFile::ListSaves(std::vector<cString>& list) {
  list.clear();
  const std::string extension = xGetSaveExtension().ToUTF8();
  const std::string pattern = GetSaveFolder().ToUTF8() + "/*." + extension;
  xFindHandle search = nullptr;
  for (cString found = xFindFirstFile(cString(pattern), search); !found.IsEmpty();
       found = xFindNextFile(search)) {
    const int cut = static_cast<int>(extension.size()) + 1;
    if (found.GetLength() <= cut) continue;
    const cString base = found.Left(found.GetLength() - cut);
    if (IsTimestampName(base)) list.push_back(base);
  }
  xFindClose(search);
}

bool SaveFile::TakeCorruptFlag() { return s_corrupt.exchange(false); }

bool SaveFile::TakeWriteFailedFlag() { return s_writeFailed.exchange(false); }
