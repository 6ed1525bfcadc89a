// Writes the demo's sounds into a demo folder ("Assets/Sounds/"):
//   make_demo_sounds [DEMO_FOLDER]   (default: demo)

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/DemoSounds.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "demo";
  for (const demosounds::SoundFile& file : demosounds::MakeDemoSoundFiles()) {
    const std::filesystem::path path(folder + "/" + file.path);
    // An output stream does not make missing folders, so the parent folders come first; ones that
    // already exist are no error.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    // A failed open shows here too, because the stream then stays in its failed state. Files
    // written earlier remain.
    if (!out || file.bytes.empty()) {
      std::cerr << "could not write " << folder << "/" << file.path << "\n";
      return 1;
    }
  }
  return 0;
}
