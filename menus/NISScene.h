#pragma once
// A scripted scene loaded from "Assets/NIS/<name>.xml": its size, duration and origin,
// its assets and its time-sorted events, with the companion text file
// "NIS/<name>_Text.xml" and asset group "NIS/<name>_Assets" brought in on the first load
// and given back by the last release. The collection and evaluation operations turn the
// event list into what the player needs each frame.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "foundation/String.h"
#include "menus/NISAsset.h"
#include "menus/NISEvent.h"

class cXMLFile;
struct XMLElement;

class NISScene {
 public:
  using AssetList = std::vector<boost::shared_ptr<NISAssetBase>>;
  using EventList = std::vector<boost::shared_ptr<NISEventBase>>;

  NISScene() = default;
  NISScene(const NISScene&) = delete;
  NISScene& operator=(const NISScene&) = delete;

  void SetName(const cString& name) { m_name = name; }
  const cString& GetName() const { return m_name; }

  // True when loaded (also when it was loaded already); false when the file gave nothing.
  bool Load();
  // Gives one load back; the last release unloads.
  void Release();
  // Reads a scene document without the companion resources (the loader's second half).
  bool ReadDocument(cXMLFile& file);

  // The asset at the index, or empty for an index outside the list.
  boost::shared_ptr<NISAssetBase> GetAsset(int index) const;
  const AssetList& GetAssets() const { return m_assets; }
  const EventList& GetEvents() const { return m_events; }
  int GetDuration() const { return m_duration; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetLoadCount() const { return m_loadCount; }

  std::vector<NISAssetImage> CollectVisibleImages(int now) const;
  std::vector<NISAssetSound> CollectVisibleSounds(int now) const;
  std::vector<NISAssetTextbox> CollectVisibleTextboxes(int now) const;
  AssetList CollectHiddenAssets(int previous, int now) const;
  EventList CollectControlEvents(int previous, int now) const;

  NISImageState EvaluateImage(int index, int now) const;
  NISTextState EvaluateTextbox(int index, int now, int typingClock) const;

  static cString MakePath(const cString& name);
  static cString MakeTextFileName(const cString& name);
  static cString MakeGroupName(const cString& name);

 private:
  void ReadAsset(cXMLFile& file, XMLElement* element);
  void ReadEvent(cXMLFile& file, XMLElement* element);
  // Which assets (by index) the events of their own kind show at `now`.
  std::vector<bool> Visibility(int now) const;

  cString m_name;
  int m_duration = 0;
  int m_width = 0;
  int m_height = 0;
  int m_x = 0;
  int m_y = 0;
  AssetList m_assets;
  EventList m_events;
  int m_loadCount = 0;
};
