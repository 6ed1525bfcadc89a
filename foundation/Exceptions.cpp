#include "foundation/Exceptions.h"

orin_exception::orin_exception(const cString& message) : std::runtime_error(message.ToUTF8()) {}

orin_exception::orin_exception(const std::string& message) : std::runtime_error(message) {}

namespace {

// Joined whole: a report of the exception's text is cut, and counted, by the log alone.
cString FileMessage(const cString& path) { return cString(u"File Exception: ") + path; }

}  // namespace

file_exception::file_exception(const cString& path) : orin_exception(FileMessage(path)) {}
