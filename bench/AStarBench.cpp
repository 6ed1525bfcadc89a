// Path search and special effects: A* searches per second from corner to corner of a
// 100 x 100 grid graph of game objects (four-way edges), and milliseconds per
// FXContainerManager::Update with 200 running containers of four elements each.
#include <chrono>
#include <cstdio>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/ClassID.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "world/FXContainerManager.h"
#include "world/Graph.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void BenchSearch() {
  const int side = 100;
  std::vector<boost::intrusive_ptr<GameObject>> grid;
  grid.reserve(side * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      boost::intrusive_ptr<GameObject> node =
          GameObjectManager::GetInstance()->ConstructObject(ClassID("FFXT"));
      node->SetPos(float(x * 32), float(y * 32));
      grid.push_back(node);
    }
  }
  Graph graph;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const auto& node = grid[std::size_t(y * side + x)];
      if (x + 1 < side) {
        graph.AddNeighbour(node, grid[std::size_t(y * side + x + 1)]);
        graph.AddNeighbour(grid[std::size_t(y * side + x + 1)], node);
      }
      if (y + 1 < side) {
        graph.AddNeighbour(node, grid[std::size_t((y + 1) * side + x)]);
        graph.AddNeighbour(grid[std::size_t((y + 1) * side + x)], node);
      }
    }
  }
  const int searches = 20;
  std::size_t length = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < searches; ++i) length = AStarSearch(graph, grid.front(), grid.back()).size();
  const double seconds = Seconds(start);
  std::printf("astar 100x100 grid corner to corner: %.1f searches/s (%.2f ms each, path %zu)\n",
              searches / seconds, seconds * 1000.0 / searches, length);
}

void BenchEffects() {
  FXContainerManager* manager = FXContainerManager::GetInstance();
  manager->SetCueOutputs(FXContainerManager::CueOutputs());
  boost::intrusive_ptr<GameObject> parent =
      GameObjectManager::GetInstance()->ConstructObject(ClassID("FFXT"));
  const int containers = 200;
  for (int i = 0; i < containers; ++i) {
    const std::int32_t id = manager->CreateContainer(1000000000, 0);
    const std::int32_t text =
        manager->AddText(id, cString("Font"), cString("Boom"), 0, 0, 1, 0, 1, true, 0, 0);
    const std::int32_t image = manager->AddImage(id, cString("Spark"), 0, 0, 1, 0, 1, true, 0, 0);
    const std::int32_t sprite =
        manager->AddSprite(id, cString("Spark"), cString("Run"), 0, 0, 1, 0, 1, true, 0, 0);
    const std::int32_t ring = manager->AddDistortion(id, 0, 0, 1);
    for (std::int32_t element : {text, image, sprite}) {
      manager->AddKey(id, element, 500000000, FXContainer::KEY_ALL, 500, 300, 2, 3, 0.5f,
                      FXContainer::CURVE_EASE_IN_OUT);
      manager->AddColorKey(id, element, 500000000, 0.5f, 0.2f, 0.1f);
    }
    manager->AddFloatKey(id, ring, 500000000, FXContainer::KEY_RING_WIDTH, 2.0f,
                         FXContainer::CURVE_LINEAR);
    manager->Start(parent, id, i, i);
  }
  const int frames = 200;
  std::int32_t now = xGetGameClock().GetTime();
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < frames; ++frame) manager->Update(now += 16);
  const double seconds = Seconds(start);
  std::printf("FXContainerManager::Update, %d running containers of 4 elements: %.3f ms\n",
              containers, seconds * 1000.0 / frames);
  manager->StopAll();
}

}  // namespace

int main() {
  BenchSearch();
  {
    // The views find none of the named assets here; their reports are collected, not
    // printed, so the figure is the update's own.
    cDebugOutputCapture quiet;
    BenchEffects();
  }
  FXContainerManager::DestroyInstance();
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  return 0;
}
