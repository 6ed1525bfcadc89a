#pragma once
// The stock screen that plays a cut scene: a slide show with timed, word-wrapped captions
// fading in over it, optionally a sound and a music track, until its duration has run
// out or the viewer interrupts it. The script's callback is told once when it ends
// (never after a cancel). One cut-scene file (root "CutScene") describes it.

#include <boost/function.hpp>
#include <memory>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/Menu.h"

class AssetFont;
class SlideShow;

struct CutSceneText {
  std::vector<cString> lines;
  int time = 0;
  int duration = 0;
};

class CutSceneMenu : public Menu, public Singleton<CutSceneMenu> {
 public:
  using Callback = boost::function<void(bool)>;
  static constexpr int kMaxCaptions = 12;

  CutSceneMenu();
  ~CutSceneMenu() override;

  // The body of open_cutscene_menu: reads the file, plays and opens it. While the
  // application window is inactive nothing opens and the callback is called with true
  // at once, as for a skipped cut scene.
  void OpenCutscene(const cString& file, const Callback& callback);

  // 0 when read, 25 when the file cannot be read, -1 without a "CutScene" element.
  int16_t ParseXMLFile() override;
  // Replaces the callback; the earlier one is dropped uncalled.
  void SetCallback(const Callback& callback) { m_callback = callback; }
  // Reads the file and prepares the slide show, sounds and captions; false (and nothing
  // prepared) while the application window is inactive.
  bool Play();
  void Start();
  bool IsActive() const { return m_playing; }
  // Closes without calling the callback.
  void Cancel();

  int32_t OnTimerMessage(int32_t now) override;
  int32_t xMessage_Draw() override;
  int32_t OnKey(int32_t key) override;
  int32_t OnClose() override;
  int32_t OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) override;

  int GetCaptionCount() const { return m_captionCount; }
  const CutSceneText& GetCaption(int index) const { return m_captions[size_t(index)]; }
  int GetCurrentCaption() const { return m_currentCaption; }
  int GetCaptionAlpha() const { return m_captionAlpha; }
  int GetTextX() const { return m_textX; }
  int GetTextY() const { return m_textY; }
  bool GetAllowInterrupt() const { return m_allowInterrupt; }
  int GetInterruptAfter() const { return m_interruptAfter; }
  const cString& GetSlideShowFile() const { return m_slideShowFile; }
  const cString& GetSoundName() const { return m_soundName; }
  const cString& GetMusicName() const { return m_musicName; }
  SlideShow* GetSlideShow() const { return m_slideShow.get(); }

 private:
  static int Now();
  void StartSounds(bool setVolume);
  // The state a file gives, before it is read.
  void ResetContent();

  Callback m_callback;
  cString m_slideShowFile;
  cString m_soundName;
  cString m_musicName;
  int m_startTime = 0;
  int m_duration = 0;
  int m_soundDelay = 0;
  bool m_soundStarted = false;
  int16_t m_textX = 0;
  int16_t m_textY = 0;
  int16_t m_textWidth = 0;
  int16_t m_textHeight = 0;
  // The captions' font: a font tag that names no asset leaves the one before.
  KeptAsset<AssetFont> m_font;
  bool m_playing = false;
  std::unique_ptr<SlideShow> m_slideShow;
  // Gone with their group: then nothing is played or stopped.
  KeptAsset<AudioAsset> m_sound;
  KeptAsset<AudioAsset> m_music;
  bool m_musicLowered = false;
  float m_savedMusicVolume = 0.0f;
  int m_captionAlpha = 0;
  int16_t m_currentCaption = -1;
  int m_captionSince = 0;
  bool m_allowInterrupt = true;
  int m_interruptAfter = 1000;
  int16_t m_captionCount = 0;
  std::vector<CutSceneText> m_captions;
};
