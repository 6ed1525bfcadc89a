/*
 * Checks the text what() gives for exceptions built from engine strings, narrow strings and file
 * paths.
 */
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ExceptionsTest, MessagesAreUtf8) {
  const orin_exception fromEngineText(cString(u"\u00E9"));
  EXPECT_STREQ(fromEngineText.what(), "\xC3\xA9");
  const orin_exception fromNarrow(std::string("Node not in graph"));
  EXPECT_STREQ(fromNarrow.what(), "Node not in graph");
}

TEST(ExceptionsTest, FileExceptionNamesThePath) {
  try {
    // Caught through the base type, so file_exception must derive from orin_exception.
    throw file_exception(cString(u"Assets/Maps/caf\u00E9.xml"));
  } catch (const orin_exception& error) {
    EXPECT_STREQ(error.what(), "File Exception: Assets/Maps/caf\xC3\xA9.xml");
  }
}

}  // namespace
