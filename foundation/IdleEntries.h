#pragma once
// cIdleEntries: the bound on what a cache of shared entries keeps that no one else holds.
// A cache whose keys come from data or scripts (one file under any number of spellings)
// hands out shared references and keeps one of its own; once it holds the mark's number of
// entries, it lets go of those only it holds before the next joins, and the mark moves to
// twice what stayed (never below the least given), so that entries all in use cost one
// pass per doubling. The shader cache and the particle texture cache use it. The owner
// serialises access.

#include <algorithm>
#include <cstddef>

class cIdleEntries {
 public:
  explicit cIdleEntries(std::size_t least) : m_least(least), m_sweepAt(least) {}

  // Before an entry joins the map (whose values are shared references): at the mark, each
  // entry only the map holds is handed to letGo (which releases what the value's
  // destructor leaves) and erased.
  template <class Map, class LetGo>
  void BeforeAdding(Map& entries, const LetGo& letGo) {
    if (entries.size() < m_sweepAt) return;
    for (auto entry = entries.begin(); entry != entries.end();) {
      if (entry->second.use_count() != 1) {
        ++entry;
        continue;
      }
      letGo(entry->second);
      entry = entries.erase(entry);
    }
    m_sweepAt = std::max(m_least, 2 * entries.size());
  }
  template <class Map>
  void BeforeAdding(Map& entries) {
    BeforeAdding(entries, [](const typename Map::mapped_type&) {});
  }

 private:
  std::size_t m_least;
  std::size_t m_sweepAt;
};
