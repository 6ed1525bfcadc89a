/*
 * Plays a cut scene described by an XML file. OpenCutscene stores the callback, Play reads the
 * file and prepares slides and sounds, and Start stamps the start time and opens the window, in
 * that order. From then on messages measure the time since that stamp: the timer starts delayed
 * sounds and closes a finished scene, while the draw picks the caption and its fade. Keys and
 * gamepad buttons may end it early. OnClose undoes what Play set up and hands out the callback
 * last.
 */
#include "menus/CutSceneMenu.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "audio/SoundSystem.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "foundation/XMLFile.h"
#include "menus/DataFileNames.h"
#include "menus/SlideShow.h"
#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/AudioAssets.h"
#include "render2d/Font.h"
#include "render2d/OrinSprite.h"
#include "ui/GamepadManager.h"
#include "ui/WidgetSupport.h"
#include "zorn/PlatformFacts.h"

namespace {

// A sound asset of that name, or null.
std::shared_ptr<AudioAsset> FindAudio(const cString& name) {
  // An empty name means no sound is wanted. The cast below gives null for an asset of another
  // kind.
  if (name.IsEmpty() || !AssetSystem::HasInstance()) return nullptr;
  return std::dynamic_pointer_cast<AudioAsset>(AssetSystem::GetInstance()->FindAssetRef(name));
}

// Null without a sound system, so callers test the result before they touch the volume.
SoundSystem* Sounds() { return SoundSystem::HasInstance() ? SoundSystem::GetInstance() : nullptr; }

}  // namespace

CutSceneMenu::CutSceneMenu() { m_captions.reserve(kMaxCaptions); }

// Defined here, where SlideShow is a complete type: the header only forward-declares it, and
// unique_ptr needs the whole type to delete it.
CutSceneMenu::~CutSceneMenu() = default;

int CutSceneMenu::Now() { return int(xGetGameClock().GetTime()); }

void CutSceneMenu::ResetContent() {
  // A file that cannot be read leaves no caption, setting or slide show of an earlier
  // one behind, so an earlier cut scene's slides never play again.
  m_captions.assign(kMaxCaptions, CutSceneText());
  // The vector keeps its full kMaxCaptions entries; this count alone says how many are filled.
  m_captionCount = 0;
  m_slideShowFile = cString();
  m_soundName = m_musicName = cString();
  m_allowInterrupt = true;
  m_interruptAfter = 1000;
  m_textX = m_textY = 0;
  m_duration = 0;
  m_soundDelay = 0;
}

int16_t CutSceneMenu::ParseXMLFile() {
  ResetContent();
  cXMLFile file;
  const cString name = GetXMLFile();
  if (!xIsSafeDataFileName(name) || !file.SetFileName(name) || !file.Load()) return 25;
  XMLElement* root = file.FindElement(u"CutScene");
  if (!root) return -1;
  const auto text = [&file](XMLElement* element, const char16_t* attribute) {
    const char16_t* value = file.GetAttribute(element, attribute);
    return value ? cString(value) : cString();
  };
  m_slideShowFile = text(root, u"file");
  // interrupt_after counts only beside allow_interrupt; without that attribute the defaults, true
  // and 1000, stay.
  if (file.HasAttribute(root, u"allow_interrupt")) {
    m_allowInterrupt = text(root, u"allow_interrupt") == u"true";
    m_interruptAfter = file.GetAttributeInt(root, u"interrupt_after");
  }
  m_soundName = text(root, u"sound");
  m_musicName = text(root, u"music");
  // Positions and sizes are 16-bit: larger numbers in the file are held at the limits.
  const auto coordinate = [&file, root](const char16_t* attribute) {
    return checked::ClampToInt16(file.GetAttributeInt(root, attribute));
  };
  m_textX = coordinate(u"textx");
  m_textY = coordinate(u"texty");
  SetPosition(coordinate(u"x"), coordinate(u"y"));
  SetSize(coordinate(u"width"), coordinate(u"height"));
  m_duration = file.GetAttributeInt(root, u"duration");
  m_soundDelay = file.GetAttributeInt(root, u"sounddelay");
  const cString font = text(root, u"font");
  if (!font.IsEmpty() && AssetSystem::HasInstance()) {
    std::shared_ptr<AssetFont> fontAsset =
        std::dynamic_pointer_cast<AssetFont>(AssetSystem::GetInstance()->FindAssetRef(font));
    if (fontAsset && fontAsset->GetFont()) m_font = fontAsset;
  }
  // Held while the captions are laid out.
  const std::shared_ptr<AssetFont> fontAsset = m_font.Get();
  const cFont* captionFont = xFontOf(fontAsset.get());
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const int width = facts->GetVirtualWidth();
  const int height = facts->GetVirtualHeight();
  // The text position is given for a 1024 by 768 screen and moves with the centre of a larger one:
  // at a width of 1280, textx grows by 128.
  if (width > 1024) m_textX = checked::ClampToInt16(m_textX + (width - 1024) / 2);
  if (height > 768) m_textY = checked::ClampToInt16(m_textY + (height - 768) / 2);
  m_textHeight = 100;
  m_textWidth = facts->GetWidth() > 256 ? 800 : 200;
  const int lineHeight = captionFont ? captionFont->GetLineHeight(cString()) : 0;
  for (XMLElement* caption = file.GetFirstChildNamed(root, u"Text"); caption;
       caption = file.GetNextChildNamed()) {
    if (m_captionCount >= kMaxCaptions) {
      xDebugPrintf("CutSceneMenu: more than %d captions in %s; the rest are ignored\n",
                   kMaxCaptions, name.ToUTF8().c_str());
      break;
    }
    CutSceneText& entry = m_captions[size_t(m_captionCount)];
    entry.time = file.GetAttributeInt(caption, u"time");
    // A caption lasts until the next one starts: times 1000 and 4000 give the first a duration of
    // 3000. A time earlier than its predecessor's gives a negative duration, and the draw then
    // never picks that predecessor. The 64-bit difference is clamped so that extreme times cannot
    // overflow.
    if (m_captionCount > 0) {
      CutSceneText& previous = m_captions[size_t(m_captionCount - 1)];
      previous.duration = int(std::min<int64_t>(
          std::max<int64_t>(int64_t(entry.time) - previous.time, INT_MIN), INT_MAX));
    }
    // Without a font no caption is laid out.
    const char16_t* words = file.GetText(caption);
    // The test of the line height also guards the division: a height of 24 gives 100 / 24 = 4
    // whole lines.
    if (captionFont && lineHeight > 0 && words) {
      captionFont->WrapText(entry.lines, cString(words), m_textWidth, m_textHeight / lineHeight,
                            false);
    }
    ++m_captionCount;
  }
  if (m_captionCount > 0) {
    CutSceneText& last = m_captions[size_t(m_captionCount - 1)];
    last.duration = int(
        std::min<int64_t>(std::max<int64_t>(int64_t(m_duration) - last.time, INT_MIN), INT_MAX));
  }
  return 0;
}

void CutSceneMenu::OpenCutscene(const cString& file, const Callback& callback) {
  Initialize(file);
  SetCallback(callback);
  if (!Play()) {
    // Nothing opens while the window is inactive: the script goes on as after a skip.
    Callback called;
    // Swapped out before the call, so a callback that opens another scene cannot have its new
    // callback lost. If the Close inside Play has already delivered this one, the swap finds
    // nothing and it is not called twice.
    called.swap(m_callback);
    if (called) called(true);
    return;
  }
  Start();
  MoveToFront();
}

bool CutSceneMenu::Play() {
  if (!xGetPlatformFacts()->IsActive()) {
    Close();
    return false;
  }
  Parse();
  m_soundStarted = false;
  m_slideShow = std::make_unique<SlideShow>();
  m_slideShow->SetFile(m_slideShowFile);
  m_slideShow->Load();
  m_slideShow->Begin();
  // The names are sound assets.
  m_sound = FindAudio(m_soundName);
  m_music = FindAudio(m_musicName);
  // Without a delay the sounds start here and the sound's volume is set to full; otherwise
  // OnTimerMessage starts them later and leaves the volume alone.
  if (m_soundDelay <= 0) StartSounds(true);
  SoundSystem* sounds = Sounds();
  const std::shared_ptr<AudioAsset> audio = m_sound.Get();
  const AssetSound* sound = dynamic_cast<const AssetSound*>(audio.get());
  // Music already playing is silenced only for a scene that has a sound, no music track of its
  // own, and whose sound is not itself music.
  if (sounds && sounds->IsMusicPlaying() && audio && !m_music.Get() &&
      !(sound && (sound->GetSoundType() == AssetSound::SOUND_MUSIC ||
                  sound->GetSoundType() == AssetSound::SOUND_STREAMED_MUSIC))) {
    // A scene opened over one that lowered the music keeps the volume from before both.
    if (!m_musicLowered) m_savedMusicVolume = sounds->GetMusicVolume();
    m_musicLowered = true;
    sounds->SetMusicVolume(0.0f);
  }
  m_captionAlpha = 0;
  // No caption yet, so the first draw that finds one sees a change and starts its fade.
  m_currentCaption = -1;
  m_captionSince = Now();
  m_playing = true;
  return true;
}

void CutSceneMenu::StartSounds(bool setVolume) {
  m_soundStarted = true;
  // A user sound's script may unload the other asset's group: each is held as it plays.
  if (const std::shared_ptr<AudioAsset> sound = m_sound.Get()) {
    sound->Play();
    if (AssetSound* asset = dynamic_cast<AssetSound*>(sound.get()); asset && setVolume)
      asset->SetVolume(1.0f);
  }
  if (const std::shared_ptr<AudioAsset> music = m_music.Get()) music->Play();
}

void CutSceneMenu::Start() {
  // Stamped after Play has loaded everything, so loading time does not count as scene time.
  m_startTime = Now();
  if (m_slideShow) m_slideShow->Tick();
  Open(-1, -1);
}

void CutSceneMenu::Cancel() {
  // Cleared before closing, so OnClose finds nothing to call.
  m_callback.clear();
  Close();
}

int32_t CutSceneMenu::OnTimerMessage(int32_t now) {
  const int64_t elapsed = int64_t(now) - m_startTime;
  if (m_slideShow) m_slideShow->Tick();
  // Both must hold: in a scene without captions, a duration of 5000 with slides running to 7000
  // ends at 7000. OnClose frees the slide show, so nothing below may run after this Close.
  if (elapsed >= m_duration && m_slideShow && m_slideShow->IsIdle()) {
    Close();
    return 1;
  }
  if (m_playing && !m_soundStarted && elapsed >= m_soundDelay) StartSounds(false);
  return 1;
}

int32_t CutSceneMenu::xMessage_Draw() {
  const int now = Now();
  const int64_t elapsed = int64_t(now) - m_startTime;
  if (m_slideShow) {
    m_slideShow->Tick();
    m_slideShow->Draw();
  }
  int caption = -1;
  for (int i = 0; i < m_captionCount; ++i) {
    const CutSceneText& entry = m_captions[size_t(i)];
    // Both ends are inclusive and the first match wins: at 4000, a caption ending there still
    // shows before one starting there.
    if (entry.time <= elapsed && elapsed <= int64_t(entry.time) + entry.duration) {
      caption = i;
      break;
    }
  }
  if (caption == m_currentCaption) {
    const int64_t since = int64_t(now) - m_captionSince;
    // The fade takes a second: 500 ms gives 500 * 255 / 1000 = 127. A clock behind the stamp
    // counts as 0.
    m_captionAlpha = since < 1000 ? int(std::max<int64_t>(since, 0) * 255 / 1000) : 255;
  } else {
    m_currentCaption = int16_t(caption);
    m_captionAlpha = 0;
    m_captionSince = now;
  }
  if (caption >= 0) {
    const std::shared_ptr<AssetFont> fontAsset = m_font.Get();
    if (const cFont* font = xFontOf(fontAsset.get())) {
      // Sends out the queued sprites first, so the text lies over the slides.
      xGetSpriteBatcher()->Flush();
      // Centred on the caption box's x, from its top.
      font->DrawLines(m_textX - m_textWidth / 2, m_textY, m_textWidth, m_textHeight,
                      m_captions[size_t(caption)].lines, TEXT_CENTRED, uint8_t(m_captionAlpha));
    }
  } else {
    // No caption fits now. If one has already begun, the captions have run out and the scene ends,
    // whether or not the slide show is idle; before the first caption it stays open.
    for (int i = 0; i < m_captionCount; ++i) {
      if (m_captions[size_t(i)].time <= elapsed) {
        Close();
        break;
      }
    }
  }
  return 1;
}

int32_t CutSceneMenu::OnKey(int32_t) {
  if (m_allowInterrupt && int64_t(Now()) > int64_t(m_startTime) + m_interruptAfter) Close();
  return 1;
}

int32_t CutSceneMenu::OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) {
  const int64_t now = Now();
  // Presses within 400 ms of the start are ignored even when interrupt_after is smaller. Releases
  // never close the scene.
  if (std::llabs(now - m_startTime) < 400 || !m_allowInterrupt ||
      now <= int64_t(m_startTime) + m_interruptAfter || pressed == 0)
    return 0;
  GamepadManager* pads = GamepadManager::GetInstance();
  for (int32_t generic : {GAMEPAD_BUTTON_OKAY, GAMEPAD_BUTTON_CANCEL, GAMEPAD_BUTTON_START}) {
    if (input == pads->MapGenericInput(pad, generic)) {
      Close();
      return 1;
    }
  }
  return 0;
}

// The callback comes last because it may open another scene in this same menu; cleaning up after
// it would stop that scene's sounds and slides.
int32_t CutSceneMenu::OnClose() {
  m_playing = false;
  // A sound whose group was unloaded while it played went with its asset.
  for (const KeptAsset<AudioAsset>* kept : {&m_sound, &m_music}) {
    const std::shared_ptr<AudioAsset> audio = kept->Get();
    if (AssetSound* sound = dynamic_cast<AssetSound*>(audio.get())) sound->Stop();
  }
  if (m_musicLowered) {
    if (SoundSystem* sounds = Sounds()) sounds->SetMusicVolume(m_savedMusicVolume);
    m_musicLowered = false;
  }
  if (m_slideShow) {
    m_slideShow->Stop();
    m_slideShow.reset();
  }
  if (m_callback) {
    Callback called;
    called.swap(m_callback);
    called(true);
  }
  return 1;
}
