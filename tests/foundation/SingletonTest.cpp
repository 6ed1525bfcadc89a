/*
 * Checks the life of a Singleton: GetInstance makes the object on first use, DestroyInstance or a
 * plain delete clears the pointer, and a second live object is reported but tolerated. The
 * instance outlasts a test, so each test destroys its own before it ends.
 */
#include "foundation/Singleton.h"

#include <gtest/gtest.h>

namespace {

class Service : public Singleton<Service> {
 public:
  Service() { ++constructed; }
  static int constructed;
  int m_value = 0;
};
int Service::constructed = 0;

struct Plain {
  int value = 5;
};

// Compared with the whole captured text, so a second report would fail the test too.
const char kReport[] =
    "ASSERT FAILED: CreationCount(true) == 1\n\tSingleton::GetInstance() Detected Multiple "
    "Instance For Class\n";

TEST(SingletonTest, FirstUseCreatesOneInstanceThatLaterCallsReturn) {
  cDebugOutputCapture capture;
  // The static counter adds up over tests, so earlier instances would spoil the 1 expected below.
  Service::constructed = 0;
  Service* first = Service::GetInstance();
  ASSERT_NE(first, nullptr);
  first->m_value = 7;
  EXPECT_EQ(Service::GetInstance(), first);
  EXPECT_EQ(Service::GetInstance()->m_value, 7);
  EXPECT_EQ(Service::constructed, 1);
  Service::DestroyInstance();
  EXPECT_FALSE(Service::HasInstance());
  EXPECT_EQ(capture.GetText(), "");
}

TEST(SingletonTest, ASecondObjectIsReportedAndBothStillWork) {
  cDebugOutputCapture capture;
  Service* instance = Service::GetInstance();
  {
    // Made without GetInstance, so two objects are alive at once.
    Service second;
    EXPECT_EQ(capture.GetText(), kReport);
    EXPECT_EQ(Service::GetInstance(), instance);
  }
  // The second object's end lowers the count again: a new instance is quiet.
  Service::DestroyInstance();
  capture.Clear();
  Service* fresh = Service::GetInstance();
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(capture.GetText(), "");
  Service::DestroyInstance();
}

TEST(SingletonTest, DeletingTheInstanceClearsThePointer) {
  cDebugOutputCapture capture;
  // The object's own destructor resets the pointer, so GetInstance can safely create another.
  delete Service::GetInstance();
  EXPECT_FALSE(Service::HasInstance());
  Service::GetInstance();
  EXPECT_EQ(capture.GetText(), "");
  Service::DestroyInstance();
}

TEST(SingletonTest, WorksForClassesThatDoNotDeriveFromIt) {
  cDebugOutputCapture capture;
  Plain* plain = Singleton<Plain>::GetInstance();
  EXPECT_EQ(plain->value, 5);
  EXPECT_EQ(Singleton<Plain>::GetInstance(), plain);
  Singleton<Plain>::DestroyInstance();
  EXPECT_FALSE(Singleton<Plain>::HasInstance());
  Singleton<Plain>::GetInstance();
  Singleton<Plain>::DestroyInstance();
  EXPECT_EQ(capture.GetText(), "");
}

}  // namespace
