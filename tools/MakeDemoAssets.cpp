// Writes the demo game's generated asset data into a demo folder:
//   make_demo_assets [DEMO_FOLDER]   (default: demo)
// The atlas, the walker sheet, the group, start-up and sprite files are written whole;
// "Assets/Assets.xml" keeps everything outside the block the generator owns.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/DemoAssets.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "demo";
  for (const demoassets::DemoFile& file : demoassets::MakeDemoFiles()) {
    std::ofstream out(folder + "/" + file.path, std::ios::binary | std::ios::trunc);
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
