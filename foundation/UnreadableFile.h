#pragma once
// The one report of a data file that cannot be read.

#include <cstdint>

#include "foundation/String.h"

// A data file that is named (by data, a script or the engine) and cannot be read is
// reported with one line, "Could not read file <name>", in the debug log. Each name is
// reported once: the layers that open a file and the retries of a load that keeps
// failing (a draw each frame, a sound played again) add nothing. The readers that open
// named data call it where the open or the read fails; probes for optional files (saves,
// settings) do not.
void xReportUnreadableFile(const cString& name);

// A data file longer than its reader takes is refused before it is read, with one line
// naming it: "<kind> file <name> is <length> bytes, more than <most>; refused". Each name
// is reported once, as above.
void xReportOversizedFile(const char* kind, const cString& name, int64_t length, int64_t most);

// An image whose pixels would cost more memory than its reader has for all its images is
// refused before it is decoded, with one line naming it: "Image file <name> needs <bytes>
// bytes, more than <most>; refused". Each name is reported once, as above.
void xReportOversizedImage(const cString& name, int64_t bytes, int64_t most);

// While one lives on this thread, xReportUnreadableFile writes nothing: the caller
// reports the failure in its own words, naming the file.
class cOwnFileReport {
 public:
  cOwnFileReport();
  ~cOwnFileReport();
  cOwnFileReport(const cOwnFileReport&) = delete;
  cOwnFileReport& operator=(const cOwnFileReport&) = delete;
};
