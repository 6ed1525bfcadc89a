/*
 * Drives the static device sweeps of resource_holder with a small holder that logs its destroy and
 * create calls in g_events. The tests read that log for order and repeats, and is_created for the
 * state left behind.
 */
#include "zorn/resource_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;

class Kind : public zorn::resource_holder {
 public:
  Kind(const char* name, bool recreate) : m_name(name), m_recreate(recreate) {}
  // Released here because destroy_device is virtual: after this destructor the call would no
  // longer reach Kind's override.
  ~Kind() override { release(); }
  void destroy_device() override { g_events.push_back(std::string("destroy ") + m_name); }
  void create_device() override { g_events.push_back(std::string("create ") + m_name); }
  bool recreate_on_reset() override { return m_recreate; }

 private:
  const char* m_name;
  bool m_recreate;
};

// Listed while it lives, as the factories make every kind.
using Resource = zorn::listed<Kind>;

class ResourceHolderTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
};

}  // namespace

TEST_F(ResourceHolderTest, SweepsRunInConstructionOrder) {
  Resource a("a", true);
  Resource b("b", true);
  zorn::resource_holder::release_all();
  zorn::resource_holder::recreate_all();
  // Compared while a and b still live, so the releases of their destructors are not in the log.
  EXPECT_EQ(g_events, (std::vector<std::string>{"destroy a", "destroy b", "create a", "create b"}));
  EXPECT_TRUE(a.is_created());
}

TEST_F(ResourceHolderTest, ResourceThatDoesNotAskIsLeftReleased) {
  Resource a("a", false);
  zorn::resource_holder::release_all();
  zorn::resource_holder::recreate_all();
  EXPECT_EQ(g_events, (std::vector<std::string>{"destroy a"}));
  EXPECT_FALSE(a.is_created());
  a.create();
  EXPECT_TRUE(a.is_created());
}

TEST_F(ResourceHolderTest, ReleaseTwiceReleasesOnceAndDestroyedResourcesLeaveTheList) {
  // Counted first, since other holders of the process may be listed too.
  const size_t before = zorn::resource_holder::live_count();
  {
    Resource a("a", true);
    a.release();
    a.release();
    EXPECT_EQ(zorn::resource_holder::live_count(), before + 1);
    zorn::resource_holder::release_all();
  }
  EXPECT_EQ(zorn::resource_holder::live_count(), before);
  zorn::resource_holder::recreate_all();
  // One entry for two direct releases, a sweep and the destructor; the later recreate_all adds no
  // create.
  EXPECT_EQ(g_events, (std::vector<std::string>{"destroy a"}));
}
