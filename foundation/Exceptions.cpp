#include "foundation/Exceptions.h"

orin_exception::orin_exception(const cString& message) : std::runtime_error(message.ToUTF8()) {}

orin_exception::orin_exception(const std::string& message) : std::runtime_error(message) {}

namespace {

cString FileMessage(const cString& path) {
  cString message;
  return message.Format(u"File Exception: %s", path.GetString());
}

}  // namespace

file_exception::file_exception(const cString& path) : orin_exception(FileMessage(path)) {}
