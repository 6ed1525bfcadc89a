// zorn::cache: what the evicter learns of a key on its way reaches every attempt of the
// same load, the retries after an eviction included; an evicter that answers nothing
// leaves the objecter's two-argument load.
#include "zorn/cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Record {
  uint32_t last_use = 0;
  int value = 0;
};

// What the evicter found: the key it was asked about and how often it was asked.
struct Found {
  std::string key;
  int probes = 0;
};

struct Log {
  std::vector<std::string> attempts;  // "key:found key" per attempt, "key" without a found
  int probes = 0;
  int roomlessAttempts = 0;  // the first attempts of each load answer no room
};

Log* g_log = nullptr;

struct Objecter {
  int load_object(const std::string& key, Record& record, const Found& found) {
    g_log->attempts.push_back(key + ":" + found.key + "#" + std::to_string(found.probes));
    return answer(record);
  }
  int load_object(const std::string& key, Record& record) {
    g_log->attempts.push_back(key);
    return answer(record);
  }
  int answer(Record& record) {
    if (g_log->roomlessAttempts > 0) {
      --g_log->roomlessAttempts;
      return zorn::cache_no_room;
    }
    record.value = 1;
    return zorn::cache_loaded;
  }
  void unload_object(const std::string&, Record&) {}
  uint32_t now() const { return 0; }
};

struct FindingEvicter {
  template <class Cache>
  Found make_room(Cache& cache, const std::string& key) {
    cache.sort_keys_by_last_use();
    return Found{key, ++g_log->probes};
  }
};

struct SilentEvicter {
  template <class Cache>
  void make_room(Cache& cache, const std::string&) {
    cache.sort_keys_by_last_use();
    ++g_log->probes;
  }
};

class cacheTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &m_log; }
  void TearDown() override { g_log = nullptr; }
  Log m_log;
};

TEST_F(cacheTest, EveryAttemptOfALoadReceivesWhatTheEvicterFound) {
  zorn::cache<std::string, Record, Objecter, FindingEvicter> cache;
  ASSERT_NE(cache.get("a"), nullptr);
  ASSERT_NE(cache.get("b"), nullptr);
  m_log.attempts.clear();
  m_log.roomlessAttempts = 2;  // "a" and "b" are evicted before the third attempt loads
  ASSERT_NE(cache.get("c"), nullptr);
  EXPECT_EQ(m_log.attempts, (std::vector<std::string>{"c:c#3", "c:c#3", "c:c#3"}));
  EXPECT_EQ(m_log.probes, 3) << "one probe per load, not per attempt";
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_EQ(cache.find("b"), nullptr);
}

TEST_F(cacheTest, AnEvicterThatFindsNothingLeavesTheTwoArgumentLoad) {
  zorn::cache<std::string, Record, Objecter, SilentEvicter> cache;
  ASSERT_NE(cache.get("a"), nullptr);
  m_log.roomlessAttempts = 1;
  ASSERT_NE(cache.get("b"), nullptr);
  EXPECT_EQ(m_log.attempts, (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(m_log.probes, 2);
}

}  // namespace
