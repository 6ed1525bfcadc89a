#include "compat/session/system/SystemSessionBackend.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

SystemSessionBackend::~SystemSessionBackend() { ReleaseSingleInstance(); }

InstanceLock SystemSessionBackend::AcquireSingleInstance(const std::string& applicationName) {
  if (m_lockFile >= 0) {
    if (m_lockName == applicationName) return InstanceLock::Acquired;
    ReleaseSingleInstance();
  }
  const std::string path = SingleInstanceLockPath(applicationName);
  if (path.empty()) return InstanceLock::Unavailable;
  // Never follow a link planted where the lock should be, and only trust our own file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Unavailable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return InstanceLock::Unavailable;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? InstanceLock::AlreadyRunning : InstanceLock::Unavailable;
  }
  // The process id in the file only helps a person looking at it.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  m_lockFile = fd;
  m_lockName = applicationName;
  return InstanceLock::Acquired;
}

void SystemSessionBackend::ReleaseSingleInstance() {
  if (m_lockFile < 0) return;
  // The file stays: removing it would let a third process lock a new file while a
  // second still waits on the old one.
  ::flock(m_lockFile, LOCK_UN);
  ::close(m_lockFile);
  m_lockFile = -1;
  m_lockName.clear();
}

}  // namespace plat
