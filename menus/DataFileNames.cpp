/*
 * Checks a file name by its text alone: "a..b.xml" fails too.
 */
#include "menus/DataFileNames.h"

bool xIsSafeDataFileName(const cString& name) {
  if (name.Find(u':') >= 0 || name.Find(u"..") >= 0) return false;
  return name.IsEmpty() || (name.GetString()[0] != u'/' && name.GetString()[0] != u'\\');
}
