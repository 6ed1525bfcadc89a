#pragma once
// The one report of a data file that cannot be read.

#include <cstdint>
#include <string>

#include "foundation/DataFileName.h"
#include "foundation/String.h"

// A data file that is named (by data, a script or the engine) and cannot be read is
// reported with one line, "Could not read file <name>", in the debug log. Each name is
// reported once: the layers that open a file and the retries of a load that keeps
// failing (a draw each frame, a sound played again) add nothing. The readers that open
// named data call it where the open or the read fails; probes for optional files (saves,
// settings) do not.
void xReportUnreadableFile(const cString& name);
// The same, naming the file as it was given.
void xReportUnreadableFile(const cDataFileName& name);

// A data file longer than its reader takes is refused before it is read, with one line
// naming it: "<kind> file <name> is <length> bytes, more than <most>; refused". Each name
// is reported once, as above.
void xReportOversizedFile(const char* kind, const cString& name, int64_t length, int64_t most);
void xReportOversizedFile(const char* kind, const cDataFileName& name, int64_t length,
                          int64_t most);

// A data file whose content would cost more memory than its reader has for all of its kind
// (an image's pixels, a sound's samples) is refused, with one line naming it: "<kind> file
// <name> needs <bytes> bytes, more than <most>; refused". Each name is reported once, as
// above.
void xReportOversizedContent(const char* kind, const cString& name, int64_t bytes, int64_t most);
// A data file whose content would take what every loaded file of its kind holds together
// past the most they may hold (a sound's samples beside those of every sound loaded) is
// refused, with one line naming it: "<kind> file <name> needs <bytes> bytes, and those
// loaded hold <held> of the <most> they may hold together; refused". Each name is reported
// once, as above.
void xReportOverTotalContent(const char* kind, const cString& name, int64_t bytes, int64_t held,
                             int64_t most);
// A data file whose content is loaded past the budget of its kind because everything the
// budget holds is in use (an image drawn in the same frame as others that fill the bitmap
// budget) is loaded all the same, with one line naming it and the budget (its owner, as
// "bitmap cache"): "<kind> file <name> needs <size>, and those in use hold <size> of the
// <budget name> budget of <size>; loaded past it", sizes in KB (MB from 16 MB on). Each
// name is reported once, as above.
void xReportPastBudget(const char* kind, const cDataFileName& name, int64_t bytes, int64_t held,
                       int64_t budget, const char* budgetName);
// The same for an image ("Image").
void xReportOversizedImage(const cString& name, int64_t bytes, int64_t most);
void xReportOversizedImage(const cDataFileName& name, int64_t bytes, int64_t most);

// An archived file whose directory record claims more bytes than its stored data can give
// (`stored` bytes, stored or deflated) is refused before anyone makes a buffer of that
// length, with one line naming it: "Archived file <name> in <archive> claims <claimed>
// bytes, more than its <stored> stored bytes can give; refused". Each name is reported
// once, as above.
void xReportImpossibleArchivedFile(const std::string& name, const std::string& archive,
                                   uint64_t claimed, uint64_t stored);

// An archived file that its archive can not give as its directory record says (the
// archive overwritten or cut short since it was mounted) is named with one line: "Archived
// file <name> in <archive> is damaged (<what>); passed over" when its open fails (the
// search path's later entries are then looked in), "...; the read fails" when its data
// breaks while it is read. Each archive and name is reported once, however often it is
// asked for.
void xReportDamagedArchivedFile(const std::string& name, const std::string& archive,
                                const char* what, bool passedOver);
// Forgets which of the archive's files were reported damaged, as it is unmounted: mounted
// again, it is named again when damaged after that mount.
void xForgetDamagedArchive(const std::string& archive);

// While one lives on this thread, xReportUnreadableFile writes nothing: the caller
// reports the failure in its own words, naming the file.
class cOwnFileReport {
 public:
  cOwnFileReport();
  ~cOwnFileReport();
  cOwnFileReport(const cOwnFileReport&) = delete;
  cOwnFileReport& operator=(const cOwnFileReport&) = delete;
};
