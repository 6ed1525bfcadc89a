#pragma once
// Scene files written into the scratch working folder, and sound outputs that note what
// the player starts and stops.

#include <string>
#include <vector>

#include "menus/NISPlayer.h"
#include "tests/world/WorldTestSupport.h"

namespace nistest {

// "Assets/NIS/<name>.xml" with the body inside its "NIS" element.
inline void WriteScene(const std::string& name, const std::string& body) {
  zorntest::WriteFile("Assets/NIS/" + name + ".xml", "<NIS>\n" + body + "</NIS>\n");
}

// Plays hand out channels 7, 8, ...; the log reads "play <name> <channel>" and
// "stop <channel> <fade>".
struct SoundLog {
  std::vector<std::string> lines;
  int next = 7;
  NISSoundOutputs Outputs() {
    NISSoundOutputs outputs;
    outputs.play = [this](const cString& name) {
      lines.push_back("play " + name.ToUTF8() + " " + std::to_string(next));
      return next++;
    };
    outputs.stop = [this](int channel, int fade) {
      lines.push_back("stop " + std::to_string(channel) + " " + std::to_string(fade));
    };
    return outputs;
  }
};

}  // namespace nistest
