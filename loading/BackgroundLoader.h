#pragma once
// BackgroundLoader: scripts batch up loads of game content (assets, asset groups,
// sprites, polysprites, particle files and 3D models) and run the whole batch on the
// loading screen's worker thread behind a loading screen of their choice, with a
// function called with the number of jobs when it is done. Scripts reach it as the
// global "BackgroundLoader".
//
// The add operations, Run and Cancel run on the main thread; the jobs run on the
// worker, on a private copy of the list, so jobs added meanwhile belong to the next
// batch. Assets and groups are looked up when they are added (a name that is not
// registered adds nothing) and again when their job runs, so one that left the asset
// system in between is skipped instead of used after its end.

#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class BackgroundLoader : public Singleton<BackgroundLoader> {
 public:
  using Job = boost::function<void()>;
  using CompletionFunction = boost::function<void(int32_t)>;

  void AddAsset(const cString& name);
  void AddAssetGroup(const cString& name);
  // An empty name adds nothing for these four.
  void AddSprite(const cString& name);
  void AddPolysprite(const cString& name);
  void AddParticles(const cString& name);
  void AddModel(const cString& name);

  // An empty list calls the completion with 0 at once and shows nothing; otherwise the
  // list moves into a batch that the loading screen runs behind the screen file, and
  // the completion later receives the batch's job count (the full count, also when the
  // batch was cancelled). A batch run while the screen is busy waits for it.
  void Run(const cString& xmlFile, const CompletionFunction& completion);
  // Asks the running batch to stop after its current job; nothing when none runs.
  void Cancel();

  size_t GetPendingCount() const { return m_loadList.size(); }

  // The work function of a batch (worker thread): each job in order until the loading
  // screen's cancel flag is raised; answers the number of jobs.
  static int32_t RunLoadList(const std::vector<Job>& jobs);

  // The jobs' load functions (worker thread).
  static void AssetLoadFunc(const cString& name);
  static void AssetGroupLoadFunc(const cString& name);
  static void SpriteLoadFunc(const cString& name);
  static void PolyspriteLoadFunc(const cString& name);
  static void ParticleLoadFunc(const cString& name);
  static void ModelLoadFunc(const cString& name);

 private:
  // Appends a job of the load function on a copy of the name; nothing for an empty name.
  void AddNamedJob(const char* trace, void (*load)(const cString&), const cString& name);

  std::vector<Job> m_loadList;
};
