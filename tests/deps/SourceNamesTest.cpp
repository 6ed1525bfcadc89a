// A failed assertion names its source from the project's root, whichever folder the clone
// is in and whichever clone compiled the object the compiler cache handed on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SourceNamesTest, AFailedAssertionNamesItsSourceFromTheProjectsRoot) {
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ADD_FAILURE() << "reported";
  }
  ASSERT_EQ(1, failures.size());
  ASSERT_NE(nullptr, failures.GetTestPartResult(0).file_name());
  EXPECT_EQ(std::string("tests/deps/SourceNamesTest.cpp"),
            failures.GetTestPartResult(0).file_name());
  EXPECT_EQ(std::string("tests/deps/SourceNamesTest.cpp"), __FILE__);
}

}  // namespace
