// Writes the demo game's generated asset data into a demo folder:
//   make_demo_assets [DEMO_FOLDER]   (default: demo)
// The atlas, the walker sheet, the group, start-up and sprite files, the particle
// effects with their textures, the tile map with its sheet, the menu sheet, skins and
// screens, the beam texture, the polysprite, the demo conversation (its pictures,
// layout, screen, file and strings), the demo scene and cut scene, and the stock dialogs'
// screens are written whole; "Assets/Assets.xml" keeps everything outside the block the generator
// owns.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/DemoAssets.h"
#include "tools/DemoBeams.h"
#include "tools/DemoConversation.h"
#include "tools/DemoDialogs.h"
#include "tools/DemoMap.h"
#include "tools/DemoMenus.h"
#include "tools/DemoParticles.h"
#include "tools/DemoScenes.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "demo";
  std::vector<demoassets::DemoFile> files = demoassets::MakeDemoFiles();
  for (demoassets::DemoFile& file : demoassets::MakeDemoParticleFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoMapFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoMenuFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoBeamFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoConversationFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoSceneFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoDialogFiles())
    files.push_back(std::move(file));
  for (const demoassets::DemoFile& file : files) {
    const std::filesystem::path path(folder + "/" + file.path);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    if (!out) {
      std::cerr << "could not write " << folder << "/" << file.path << "\n";
      return 1;
    }
  }
  const std::string indexPath = folder + "/Assets/Assets.xml";
  std::string index;
  {
    std::ifstream in(indexPath, std::ios::binary);
    index.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::ofstream out(indexPath, std::ios::binary | std::ios::trunc);
  out << demoassets::WithIndexBlock(index);
  if (!out) {
    std::cerr << "could not write " << indexPath << "\n";
    return 1;
  }
  return 0;
}
