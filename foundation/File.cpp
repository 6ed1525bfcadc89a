#include "foundation/File.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "compat/files/Files.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"

// The platform side of one cFile: a disk file or an archived file.
class cFileImpl {
 public:
  enum eKind { KIND_DISK = 0, KIND_ARCHIVE = 1 };

  ~cFileImpl() { Close(); }

  // `searchPath` false leaves the archive search path out of a read.
  bool xOpen(const cDataFileName* name, eFileMode mode, bool searchPath = true);
  bool Close();
  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);
  int64_t Tell();
  int Seek(int64_t offset, int16_t origin);
  int64_t GetLength();

  void Store(const cDataFileName& name, eFileMode mode) {
    m_name = name;
    m_mode = mode;
  }

  cDataFileName m_name;  // the name last opened or stored
  eFileMode m_mode = FILE_MODE_READ;
  bool m_fOpened = false;
  plat::DiskFile m_disk;
  eKind m_kind = KIND_DISK;
  cArchiveFile* m_archiveFile = nullptr;
  unsigned m_archiveGeneration = 0;
  // An archived file opens unbuffered: most are read whole in one call. The
  // second read of fewer bytes than the buffer holds gives it one.
  bool m_archiveRead = false;
  bool m_archiveBuffered = false;
  // The cause of the first read that failed since the open (an errno value), or 0.
  int m_readError = 0;

 private:
  // The archived file, or null when an archive shutdown has closed it since.
  cArchiveFile* LiveArchiveFile() const {
    return m_archiveGeneration == cArchiveSystem::Generation() ? m_archiveFile : nullptr;
  }
  bool OpenDisk(const std::string& path, eFileMode mode);

 public:
  // Notes a read that failed with the cause (kept if it is the first); -1.
  int Failed(int cause);
};

bool cFileImpl::xOpen(const cDataFileName* name, eFileMode mode, bool searchPath) {
  if (m_fOpened) {
    xAssertFailedF("!m_fOpened", "cFileImpl::xOpen : '%s' : File already open",
                   name ? name->GetUTF8().c_str() : "");
  }
  if (!name) {
    xAssertFailed("p_szName", "cFileImpl::xOpen : '' : No filename specified");
    return false;
  }
  // A blank in the file part (after the last slash).
  const cString& normal = name->GetName();
  const char16_t* text = normal.GetString();
  const char16_t* end = text + normal.GetLength();
  const char16_t* file = end;
  while (file != text && file[-1] != u'/') --file;
  if (std::find(file, end, u' ') != end) {
    xAssertFailedF(
        "xSTRCHR(xGetFileFromFileName(p_szName), ' ') == NULL",
        "cFileImple::xOpen : '%s' : Illegal use of space character in filename. Use _ instead",
        name->GetUTF8().c_str());
  }
  if (normal.Find(u"//") != cString::npos)
    xDebugTrace("Non portable file path %s\n", name->GetUTF8().c_str());

  if (name->IsEmpty()) return false;
  // A file still open (the assertion above) is closed first, so its handle
  // is not lost.
  Close();
  Store(*name, mode);
  m_kind = KIND_DISK;
  m_readError = 0;

  switch (mode) {
    case FILE_MODE_READ:
      if (searchPath && name->IsRelative()) {
        m_archiveFile = cArchiveSystem::GetInstance()->Open(*name);
        m_archiveGeneration = cArchiveSystem::Generation();
        m_archiveRead = false;
        m_archiveBuffered = false;
        if (m_archiveFile) {
          m_fOpened = true;
          m_kind = KIND_ARCHIVE;
          break;
        }
      }
      OpenDisk(xToDiskPath(*name), mode);
      break;
    case FILE_MODE_READWRITE:
    case FILE_MODE_WRITE:
    case FILE_MODE_APPEND:
      OpenDisk(xToDiskPath(*name), mode);
      break;
    default:
      break;
  }
  // No letter-case check of the opened name: the data's names are looked up as the
  // files are spelt, and a mismatch would only be a trace, which prints nothing here.
  return m_fOpened;
}

bool cFileImpl::OpenDisk(const std::string& path, eFileMode mode) {
  plat::DiskFile::Mode diskMode = plat::DiskFile::Mode::Read;
  switch (mode) {
    case FILE_MODE_READ:
      diskMode = plat::DiskFile::Mode::Read;
      break;
    case FILE_MODE_READWRITE:
      diskMode = plat::DiskFile::Mode::ReadWrite;
      break;
    case FILE_MODE_WRITE:
      diskMode = plat::DiskFile::Mode::Write;
      break;
    case FILE_MODE_APPEND:
      diskMode = plat::DiskFile::Mode::Append;
      break;
  }
  m_fOpened = m_disk.Open(path, diskMode);
  return m_fOpened;
}

bool cFileImpl::Close() {
  if (m_fOpened) {
    if (m_kind == KIND_ARCHIVE) {
      if (LiveArchiveFile()) cArchiveSystem::GetInstance()->Close(m_archiveFile);
      m_archiveFile = nullptr;
    } else {
      m_disk.Close();
    }
  }
  m_fOpened = false;
  return true;
}

int cFileImpl::Read(void* buffer, int count) {
  if (!m_fOpened || count <= 0 || !buffer) return 0;
  if (m_kind == KIND_ARCHIVE) {
    cArchiveFile* file = LiveArchiveFile();
    if (!file) return Failed(EIO);
    cArchiveSystem* archives = cArchiveSystem::GetInstance();
    if (m_archiveRead && !m_archiveBuffered && count < cArchiveSystem::kReadBufferBytes) {
      archives->BufferReads(file);
      m_archiveBuffered = true;
    }
    m_archiveRead = true;
    // An archived file's data that breaks (damaged since the mount) fails the read.
    const int read = archives->Read(file, buffer, count);
    return read < 0 ? Failed(EIO) : read;
  }
  errno = 0;
  const int64_t done = m_disk.Read(buffer, size_t(count));
  return done < 0 ? Failed(errno != 0 ? errno : EIO) : int(done);
}

int cFileImpl::Failed(int cause) {
  if (m_readError == 0) m_readError = cause;
  return -1;
}

int cFileImpl::Write(const void* buffer, int count) {
  if (!m_fOpened || m_kind == KIND_ARCHIVE || count <= 0 || !buffer) return 0;
  return m_disk.Write(buffer, size_t(count)) ? count : 0;
}

int64_t cFileImpl::Tell() {
  if (!m_fOpened) return -1;
  if (m_kind == KIND_ARCHIVE)
    return LiveArchiveFile() ? cArchiveSystem::GetInstance()->Tell(m_archiveFile) : -1;
  const int64_t position = m_disk.Tell();
  return position < 0 ? -1 : position;
}

int cFileImpl::Seek(int64_t offset, int16_t origin) {
  if (!m_fOpened) return -1;
  if (m_kind == KIND_ARCHIVE)
    return LiveArchiveFile() ? cArchiveSystem::GetInstance()->Seek(m_archiveFile, offset, origin)
                             : -1;
  return m_disk.Seek(offset, origin) ? 0 : -1;
}

int64_t cFileImpl::GetLength() {
  if (m_fOpened) {
    if (m_kind == KIND_ARCHIVE)
      return LiveArchiveFile() ? cArchiveSystem::GetInstance()->GetLength(m_archiveFile) : 0;
    const int64_t length = m_disk.Length();
    return length < 0 ? 0 : length;
  }
  ASSERT(m_fOpened, "Cant currently get length of unopened file");
  if (m_kind == KIND_ARCHIVE) return cArchiveSystem::GetInstance()->GetFileSize(m_name.GetName());
  if (m_name.IsEmpty()) return 0;
  if (m_mode != FILE_MODE_READ) {
    // Opening with a writing mode would create or empty the file: ask the
    // disk for its size instead.
    const int64_t length = plat::RegularFileSize(xToDiskPath(m_name));
    return length < 0 ? 0 : length;
  }
  cFileImpl probe;
  if (!probe.xOpen(&m_name, m_mode)) return 0;
  return probe.GetLength();
}

cFile::cFile() : m_impl(new cFileImpl) {}

cFile::cFile(const cString& name, eFileMode mode) : m_impl(new cFileImpl) {
  m_impl->Store(cDataFileName(name), mode);
}

cFile::cFile(const char16_t* name, eFileMode mode) : cFile(cString(name ? name : u""), mode) {}

cFile::~cFile() {
  Close();
  delete m_impl;
}

bool cFile::Open(const cString& name, eFileMode mode) { return Open(cDataFileName(name), mode); }

bool cFile::Open(const cDataFileName& name, eFileMode mode) { return m_impl->xOpen(&name, mode); }

bool cFile::OpenNotOnSearchPath(const cString& name) {
  return OpenNotOnSearchPath(cDataFileName(name));
}

// A name the language or platform folder turned into another is looked for as Open does.
bool cFile::OpenNotOnSearchPath(const cDataFileName& name) {
  return m_impl->xOpen(&name, FILE_MODE_READ, name.IsSubstituted());
}

bool cFile::Open(const char16_t* name, eFileMode mode) {
  if (!name) return m_impl->xOpen(nullptr, mode);
  return Open(cString(name), mode);
}

bool cFile::Open() {
  const cDataFileName name = m_impl->m_name;
  return m_impl->xOpen(&name, m_impl->m_mode);
}

bool cFile::Close() { return m_impl->Close(); }
bool cFile::IsOpen() const { return m_impl->m_fOpened; }
int cFile::Read(void* buffer, int count) { return m_impl->Read(buffer, count); }
int cFile::GetReadError() const { return m_impl->m_readError; }
int cFile::Write(const void* buffer, int count) { return m_impl->Write(buffer, count); }
int64_t cFile::Tell() { return m_impl->Tell(); }
int cFile::Seek(int64_t offset, int16_t origin) { return m_impl->Seek(offset, origin); }
bool cFile::Rewind() { return Seek(0, 0) == 0; }
bool cFile::SeekToEnd() { return Seek(0, 2) == 0; }
int64_t cFile::GetLength() { return m_impl->GetLength(); }
cString cFile::GetFileName() const { return m_impl->m_name.GetName(); }

int cFile::Write(int16_t value) { return Write(&value, sizeof value); }
int cFile::Write(uint16_t value) { return Write(&value, sizeof value); }
int cFile::Write(int32_t value) { return Write(&value, sizeof value); }
int cFile::Write(uint32_t value) { return Write(&value, sizeof value); }
int cFile::Write(float value) { return Write(&value, sizeof value); }

int cFile::Write(const cString& text) {
  const int32_t count = text.GetLength() + 1;
  int written = Write(count);
  written += Write(text.GetString(), count * int(sizeof(char16_t)));
  return written;
}

int cFile::Read(int16_t& value) { return Read(&value, sizeof value); }
int cFile::Read(uint16_t& value) { return Read(&value, sizeof value); }
int cFile::Read(int32_t& value) { return Read(&value, sizeof value); }
int cFile::Read(uint32_t& value) { return Read(&value, sizeof value); }
int cFile::Read(float& value) { return Read(&value, sizeof value); }

int cFile::Read(cString& text) {
  int32_t count = 0;
  int read = Read(count);
  text.Empty();
  if (read != int(sizeof count) || count <= 0) return read;
  // The count comes from the file: never trust it beyond the bytes left.
  const int64_t position = Tell();
  const int64_t length = GetLength();
  if (position < 0 || length < position || count > (length - position) / int64_t(sizeof(char16_t)))
    return read;
  std::vector<char16_t> units(size_t(count), u'\0');
  const int textBytes = Read(units.data(), count * int(sizeof(char16_t)));
  if (textBytes < 0) return -1;  // no text: not a count that passes for a shorter one
  read += textBytes;
  units.back() = u'\0';
  text = cString(units.data());
  return read;
}
