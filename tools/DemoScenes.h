#pragma once
// The demo's scripted scenes, made by program: the scene "Assets/NIS/Demo.xml" (a night
// sky that slides on a spline key, a chime, a typing text box and a hold) with its string
// file "NIS/Demo_Text.xml" in the language folder, its asset group "NIS/Demo_Assets" and
// the screen "Assets/Screens/NISMenu.xml"; the cut scene "CutScenes/Demo.xml" in the
// language folder (three captions, a sound, music) with its slide show
// "Assets/CutScenes/DemoSlides.xml" (two pictures, keys, a clear band) and "img_black".
// MakeDemoAssets writes them; the tests compare the committed files with what these
// functions make.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

constexpr int kSkyWidth = 256;
constexpr int kSkyHeight = 128;
constexpr int kSlideWidth = 256;
constexpr int kSlideHeight = 160;
constexpr int kBlackSize = 8;

// The pixels, ARGB row by row: the night sky, a slide (0 dawn, 1 dusk).
std::vector<uint32_t> SkyPixels();
std::vector<uint32_t> SlidePixels(int which);

// The scene, its strings (tag, text), the cut scene and its slide show.
std::string DemoSceneFile();
std::vector<std::pair<std::string, std::string>> DemoSceneStrings();
std::string DemoCutSceneFile();
std::string DemoSlideShowFile();

// The files, and the entries of the asset index.
std::vector<DemoFile> MakeDemoSceneFiles();
std::string SceneIndexEntries();

}  // namespace demoassets
