/*
 * Turns content names into queued callables and runs them as one batch through OrinLoadingScreen.
 * Each add operation binds a static load function to a name, so a queued job needs nothing from
 * the BackgroundLoader object. Run empties the list into a batch and hands RunLoadList to the
 * loading screen as its load function, along with the caller's completion. RunLoadList then calls
 * the jobs in the order they were added, and each load function finds its object by name at that
 * moment.
 */
#include "loading/BackgroundLoader.h"

#include <optional>

#include <boost/bind/bind.hpp>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "loading/OrinLoadingScreen.h"
#include "render2d/Asset.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "render2d/ParticleRenderer.h"
#include "render2d/PolyspriteLoader.h"
#include "render2d/SpriteManager.h"
#include "zorn/models.h"

void BackgroundLoader::AddAsset(const cString& name) {
  if (!AssetSystem::GetInstance()->FindAsset(name)) {
    xDebugTrace("BackgroundLoader::AddAsset - non-existent asset (%s)\n", name.ToUTF8().c_str());
    return;
  }
  xDebugTrace("BackgroundLoader::AddAsset - Adding to load_list_ (%s)\n", name.ToUTF8().c_str());
  // The bind stores its own copy of the name, so the caller's string may go away before the job
  // runs. The asset pointer found above is not kept; AssetLoadFunc looks the name up again.
  m_loadList.push_back(boost::bind(&BackgroundLoader::AssetLoadFunc, name));
}

void BackgroundLoader::AddAssetGroup(const cString& name) {
  if (!AssetSystem::GetInstance()->FindAssetGroup(name)) {
    xDebugTrace("BackgroundLoader::AddAssetGroup - non-existent asset group (%s)\n",
                name.ToUTF8().c_str());
    return;
  }
  xDebugTrace("BackgroundLoader::AddAssetGroup - Adding to load_list_ (%s)\n",
              name.ToUTF8().c_str());
  m_loadList.push_back(boost::bind(&BackgroundLoader::AssetGroupLoadFunc, name));
}

// The trace must hold exactly one %s, which receives the name in UTF-8. Unlike AddAsset and
// AddAssetGroup, nothing here checks that the content exists; the load function finds that out
// when the job runs.
void BackgroundLoader::AddNamedJob(const char* trace, void (*load)(const cString&),
                                   const cString& name) {
  if (name.IsEmpty()) return;
  xDebugTrace(trace, name.ToUTF8().c_str());
  m_loadList.push_back(boost::bind(load, name));
}

void BackgroundLoader::AddSprite(const cString& name) {
  AddNamedJob("BackgroundLoader::AddSprite - Adding to load_list_ (%s)\n",
              &BackgroundLoader::SpriteLoadFunc, name);
}

void BackgroundLoader::AddPolysprite(const cString& name) {
  AddNamedJob("BackgroundLoader::AddPolysprite - Adding to load_list_ (%s)\n",
              &BackgroundLoader::PolyspriteLoadFunc, name);
}

void BackgroundLoader::AddParticles(const cString& name) {
  AddNamedJob("BackgroundLoader::AddParticles - Adding to load_list_ (%s)\n",
              &BackgroundLoader::ParticleLoadFunc, name);
}

void BackgroundLoader::AddModel(const cString& name) {
  AddNamedJob("BackgroundLoader::AddModel - Adding to load_list_ (%s)\n",
              &BackgroundLoader::ModelLoadFunc, name);
}

void BackgroundLoader::Run(const cString& xmlFile, const CompletionFunction& completion) {
  if (m_loadList.empty()) {
    xDebugTrace("BackgroundLoader::Run = load_list_ is empty, terminating early\n");
    if (completion) completion(0);
    return;
  }
  std::vector<Job> batch;
  // The swap empties m_loadList before Show is called. Show may run the load and the completion
  // before it returns, when the screen file does not open, and a completion that adds jobs and
  // calls Run again must start from an empty list.
  batch.swap(m_loadList);
  // The bind copies the batch, since a queued request outlives this function's local vector.
  OrinLoadingScreen::Show(xmlFile, boost::bind(&BackgroundLoader::RunLoadList, batch), completion);
}

void BackgroundLoader::Cancel() {
  if (OrinLoadingScreen::HasInstance()) OrinLoadingScreen::GetInstance()->Cancel();
}

// A job that throws ends the batch: nothing here catches it, so the exception reaches
// OrinLoadingScreen::RunLoad and the completion receives -1 instead of the count.
int32_t BackgroundLoader::RunLoadList(const std::vector<Job>& jobs) {
  OrinLoadingScreen* screen = OrinLoadingScreen::GetInstance();
  const int32_t count = static_cast<int32_t>(jobs.size());
  for (int32_t done = 0; done < count; ++done) {
    // Looked at only between jobs, so a job that has begun always finishes. With 4 jobs and a
    // cancel during the second, jobs 1 and 2 run, progress stays at 2 of 4 and the answer is still
    // 4.
    if (screen->IsCancelRequested()) break;
    jobs[size_t(done)]();
    OrinLoadingScreen::ReportProgress(done + 1, count);
  }
  return count;
}

void BackgroundLoader::AssetLoadFunc(const cString& name) {
  xDebugTrace("BackgroundLoader::AssetLoadFunc - loading... (%s)\n", name.ToUTF8().c_str());
  // A strong reference: the main thread may unload the asset's group meanwhile.
  if (const std::shared_ptr<Asset> asset = AssetSystem::GetInstance()->FindAssetRef(name)) {
    asset->Load();
  }
}

void BackgroundLoader::AssetGroupLoadFunc(const cString& name) {
  AssetGroup* group = AssetSystem::GetInstance()->FindAssetGroup(name);
  if (!group) return;
  xDebugTrace("BackgroundLoader::AssetLoadFunc - loading... (%d)\n", 0);
  group->Load();
}

void BackgroundLoader::SpriteLoadFunc(const cString& name) {
  xDebugTrace("BackgroundLoader::SpriteLoadFunc - loading... (%s)\n", name.ToUTF8().c_str());
  boost::shared_ptr<SpriteData> data = SpriteManager::GetInstance()->GetSpriteData(name);
  // A sprite whose file did not read has no sheet: the job ends there.
  if (!data) return;
  // The sprite data holds its bitmap weakly; lock keeps the bitmap alive for the length of the
  // load, and one already gone is skipped.
  if (boost::shared_ptr<Bitmap> bitmap = data->GetBM().lock()) bitmap->Load();
}

void BackgroundLoader::PolyspriteLoadFunc(const cString& name) {
  xDebugTrace("BackgroundLoader::PolyspriteLoadFunc - loading... (%s)\n", name.ToUTF8().c_str());
  boost::shared_ptr<polysprite::animation_data> data =
      xGetPolyspriteData(xMakePolyspritePath(name));
  if (!data) return;
  // Each page looked up on a copy (the data is shared) and held while it loads: the main
  // thread may unload its group meanwhile.
  for (KeptAsset<AssetBitmap> page : data->pages) {
    if (const std::shared_ptr<AssetBitmap> bitmap = page.Get()) bitmap->Load();
  }
}

void BackgroundLoader::ParticleLoadFunc(const cString& name) {
  xDebugTrace("BackgroundLoader::ParticleLoadFunc - loading... (%s)\n", name.ToUTF8().c_str());
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  // The file has to be read first, because the description asked for below is looked up under the
  // file part of the same name. Without a description texture the job ends with the particle file
  // alone.
  if (!renderer->LoadParticleFile(name)) return;
  // A copy: the main thread may rewrite the description's texture meanwhile.
  if (const std::optional<cString> texture =
          renderer->GetDescriptionTexture(xGetFileFromFileName(name))) {
    renderer->LoadTexture(*texture);
  }
}

void BackgroundLoader::ModelLoadFunc(const cString& name) {
  xDebugTrace("BackgroundLoader::ModelLoadFunc - loading... (%s)\n", name.ToUTF8().c_str());
  // The suffix is added here, so callers pass the bare name: "crate" loads "crate_smf".
  zorn::models::load(name + cString(u"_smf"));
}
