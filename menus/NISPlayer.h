#pragma once
// Plays one loaded scene: keeps the scene clock, moves it on from the clock value each
// draw is given, holds at control events and while a text box types, keeps the lists of
// visible assets, draws images and text boxes, starts and stops the scene's sounds, and
// reports when the scene has run to its duration.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <vector>

#include "menus/NISAsset.h"
#include "menus/NISScene.h"

enum NISPlayerState : int {
  NIS_STATE_CREATED = 0,
  NIS_STATE_PLAYING = 1,
  NIS_STATE_PAUSED = 2,
  NIS_STATE_HELD = 3,
  NIS_STATE_TYPING = 4,
  NIS_STATE_FINISHED = 5,
};

// How the player starts and stops sounds: by default asset::sound::play and the sound
// system's StopSoundChannel.
struct NISSoundOutputs {
  boost::function<int(const cString&)> play;
  boost::function<void(int channel, int fade)> stop;
};

class NISPlayer {
 public:
  // Growth of a text box's layout stops at this factor.
  static constexpr float kMaxGrowth = 10.0f;

  explicit NISPlayer(NISScene* scene, const NISSoundOutputs& outputs = NISSoundOutputs());
  ~NISPlayer();
  NISPlayer(const NISPlayer&) = delete;
  NISPlayer& operator=(const NISPlayer&) = delete;

  void Start(int now);
  // One frame: false when its update finishes the scene and whenever it is called
  // finished.
  bool Draw(int menuX, int menuY, int now);
  bool Update(int dt, int typingDt);
  void Skip();
  bool IsFinished() const { return m_state == NIS_STATE_FINISHED; }
  void Stop() { m_state = NIS_STATE_FINISHED; }
  void Pause() { m_state = NIS_STATE_PAUSED; }
  void Resume() { m_state = NIS_STATE_PLAYING; }

  // Lays a text box out: grows it until its text fits, then keeps it inside the scene.
  // Without a font, with an empty text rectangle or a line height of 0 nothing changes.
  static void LayoutTextbox(NISTextState& state, int& boxWidth, int& boxHeight, int sceneWidth,
                            int sceneHeight);

  NISPlayerState GetState() const { return m_state; }
  int GetTime() const { return m_time; }
  int GetTypingClock() const { return m_typingClock; }
  int GetTypingLength() const { return m_typingLength; }
  const std::vector<NISAssetImage>& GetImages() const { return m_images; }
  const std::vector<NISAssetSound>& GetSounds() const { return m_sounds; }
  const std::vector<NISAssetTextbox>& GetTextboxes() const { return m_textboxes; }
  int GetChannel(int index) const;

 private:
  void DrawImage(const NISAssetImage& image, int originX, int originY);
  void DrawTextbox(const NISAssetTextbox& box, int originX, int originY);

  NISScene* m_scene;
  NISPlayerState m_state = NIS_STATE_CREATED;
  int m_typingClock = 0;
  int m_typingLength = 0;
  int m_time = 0;
  int m_duration = 0;
  int m_lastClock = 0;
  bool m_updateDue = false;
  std::vector<NISAssetImage> m_images;
  std::vector<NISAssetSound> m_sounds;
  std::vector<NISAssetTextbox> m_textboxes;
  NISScene::EventList m_controls;
  NISScene::AssetList m_hidden;
  std::vector<bool> m_started;
  // A draw found a text box entry that is no text box and said so.
  bool m_toldNotATextbox = false;
  std::vector<int> m_channels;
  NISSoundOutputs m_outputs;
};
