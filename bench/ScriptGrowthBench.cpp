// What kinds of work that scripts make cost as they grow, each at n and at 4n: replacing
// the view of every overlay of one object by name (3,000 and 12,000 overlays), creating
// options (2,000 and 8,000), building one class's attribute description list and walking it
// once as an object's initialisation does (5,000 and 20,000 attributes), and adding elements
// to one effect container, each with a key as scripts add them (2,000 and 8,000). Prints the
// processor ms of each size (the thread's own time, so other work on the machine counts
// little), the best of five rounds, and the ratio: work that grows with its size gives about
// 4. N multiplies the first sizes. Nothing here is a test.
#include <time.h>
#include <boost/intrusive_ptr.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BareObjects.h"
#include "game/AttributeDescriptionList.h"
#include "game/GameObject.h"
#include "game/GameObjectView.h"
#include "options/OptionsManager.h"
#include "world/FXContainerManager.h"

namespace {

double ThreadMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

using bench::Blank;
using bench::Plain;

std::vector<cString> Names(const char* stem, int count) {
  std::vector<cString> names;
  names.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) names.push_back(cString((stem + std::to_string(i)).c_str()));
  return names;
}

// The best of five rounds of the work for a size: prepare runs untimed, then work is timed.
double BestMs(int count, const std::function<void(int)>& prepare,
              const std::function<void(int)>& work) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    prepare(count);
    const double start = ThreadMs();
    work(count);
    best = std::min(best, ThreadMs() - start);
  }
  return best;
}

void Report(const char* what, int n, const std::function<void(int)>& prepare,
            const std::function<void(int)>& work) {
  const double one = BestMs(n, prepare, work);
  const double four = BestMs(4 * n, prepare, work);
  std::printf("%s: %d %.2f ms, %d %.2f ms (%.1f times)\n", what, n, one, 4 * n, four, four / one);
}

}  // namespace

int main() {
  const char* scale = std::getenv("N");
  const int times = scale && std::atoi(scale) > 0 ? std::atoi(scale) : 1;

  boost::intrusive_ptr<GameObject> object;
  std::vector<cString> names;
  std::vector<boost::shared_ptr<GameObjectView>> views;
  Report(
      "overlay views of one object replaced by name", 3000 * times,
      [&](int count) {
        object.reset(new Plain());
        names = Names("overlay", count);
        views.clear();
        for (int i = 0; i < count; ++i) {
          views.push_back(boost::make_shared<Blank>());
          object->AddOverlay(names[std::size_t(i)], boost::make_shared<Blank>(), 0, 0);
        }
      },
      [&](int count) {
        for (int i = 0; i < count; ++i)
          object->AddOverlay(names[std::size_t(i)], views[std::size_t(i)], 0, 0);
      });
  object.reset();
  views.clear();

  Report(
      "options created", 2000 * times,
      [&](int count) {
        OptionsManager::DestroyInstance();
        names = Names("option", count);
      },
      [&](int) {
        for (const cString& name : names) OptionsManager::GetInstance()->CreateOption(name);
      });
  OptionsManager::DestroyInstance();

  std::size_t walked = 0;
  Report(
      "attribute description list built and walked", 5000 * times,
      [&](int count) { names = Names("attribute", count); },
      [&](int) {
        AttributeDescriptionList list;
        for (const cString& name : names)
          list.AddAttributeDescription(name, AttributeValue(std::int32_t(0)), eReplicationSource(0),
                                       true, 32, 0);
        walked += list.GetAttributes().size();
      });

  FXContainerManager* effects = FXContainerManager::GetInstance();
  std::int32_t container = 0;
  Report(
      "elements added to one effect container", 2000 * times,
      [&](int) {
        effects->StopAll();
        container = effects->CreateContainer(1000, 0);
      },
      [&](int count) {
        for (int i = 0; i < count; ++i) {
          const std::int32_t element = effects->AddText(container, cString("Font"), cString("Pow"),
                                                        i, i, 1.0f, 0.0f, 1.0f, true, 0, 0);
          effects->AddKey(container, element, 500, FXContainer::KEY_ALL, 10, 20, 2.0f, 0.5f, 0.5f,
                          FXContainer::CURVE_LINEAR);
        }
      });
  FXContainerManager::DestroyInstance();
  return walked > 0 ? 0 : 1;
}
