/*
 * Moves one scene along its clock and draws it. Draw turns the difference between two clock values
 * into a step, which Update spends on the scene time or, while a text box types, on the typing
 * clock. Update then rebuilds the visible lists from the scene; Draw paints images, then text
 * boxes over them, starts newly shown sounds and stops hidden ones. The per-asset lists are
 * indexed by asset index and sized by Start, which has to run before the first draw. The scene is
 * borrowed and must outlive the player, which loads it when made and releases it when destroyed.
 */
#include "menus/NISPlayer.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "audio/SoundSystem.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/AudioAssets.h"
#include "render2d/Font.h"
#include "render2d/SpriteDrawInfo.h"

namespace {

// The bitmap image of that name, or null (for another kind of asset too).
GraphicAsset* FindBitmapImage(const cString& name) {
  if (name.IsEmpty() || !AssetSystem::HasInstance()) return nullptr;
  Asset* asset = AssetSystem::GetInstance()->FindAsset(name);
  // The type is tested before the cast, because static_cast itself checks nothing.
  if (!asset || !asset->IsGraphic() || asset->GetType() != Asset::ASSET_BITMAP_IMAGE)
    return nullptr;
  return static_cast<GraphicAsset*>(asset);
}

cFont* FindFont(const cString& tag) { return tag.IsEmpty() ? nullptr : xGetFontFromTag(tag); }

int16_t ToInt16(double value) { return checked::FloatToInt16(value); }

int ToInt(double value) { return checked::FloatToInt32(value); }

}  // namespace

NISPlayer::NISPlayer(NISScene* scene, const NISSoundOutputs& outputs)
    : m_scene(scene), m_outputs(outputs) {
  if (!m_outputs.play)
    m_outputs.play = [](const cString& name) { return asset::sound::play(name); };
  if (!m_outputs.stop) {
    m_outputs.stop = [](int channel, int fade) {
      if (SoundSystem::HasInstance()) SoundSystem::GetInstance()->StopSoundChannel(channel, fade);
    };
  }
  // The result is not looked at: Load counts the call even when reading fails, so the Release in
  // the destructor matches it either way.
  if (m_scene) m_scene->Load();
}

NISPlayer::~NISPlayer() {
  for (int& channel : m_channels) {
    if (channel != -1) m_outputs.stop(channel, 1000);
    channel = -1;
  }
  if (m_scene) m_scene->Release();
}

int NISPlayer::GetChannel(int index) const {
  // Before Start the list is empty, so every index gives -1, the mark of an asset without a
  // channel.
  return index >= 0 && index < int(m_channels.size()) ? m_channels[size_t(index)] : -1;
}

void NISPlayer::Start(int now) {
  m_lastClock = now;
  m_time = 0;
  m_duration = m_scene ? m_scene->GetDuration() : 0;
  // Makes the first draw run Update even with a step of 0, so that what is visible at time 0
  // appears at once.
  m_updateDue = true;
  m_state = NIS_STATE_PLAYING;
  const size_t assets = m_scene ? m_scene->GetAssets().size() : 0;
  m_started.assign(assets, false);
  m_channels.assign(assets, -1);
}

void NISPlayer::Skip() {
  if (m_state == NIS_STATE_HELD) {
    m_state = NIS_STATE_PLAYING;
  } else if (m_state == NIS_STATE_TYPING) {
    // Draw shows the whole text from here on; the state goes back to playing only in the next
    // Update, which finds the clock at its end.
    m_typingClock = m_typingLength;
  }
}

bool NISPlayer::Draw(int menuX, int menuY, int now) {
  if (m_state == NIS_STATE_FINISHED || !m_scene) return false;
  // Scene and event positions come from the file: their sums are held at the int limits.
  const int originX = checked::ClampToInt32(int64_t(m_scene->GetX()) + menuX);
  const int originY = checked::ClampToInt32(int64_t(m_scene->GetY()) + menuY);
  // Taken in 64 bits, as the difference of two ints may not fit an int. The last clock moves on in
  // every state, so time spent paused or held is not made up afterwards, and a clock that went
  // back gives no step.
  const int64_t elapsed = int64_t(now) - m_lastClock;
  m_lastClock = now;
  bool result = true;
  int dt = 0;
  int typingDt = 0;
  if (m_state != NIS_STATE_PAUSED && m_state != NIS_STATE_HELD && elapsed > 0) {
    const int step = int(std::min<int64_t>(elapsed, INT_MAX));
    (m_state == NIS_STATE_TYPING ? typingDt : dt) = step;
  }
  if (dt > 0 || typingDt > 0 || m_updateDue) {
    m_updateDue = false;
    result = Update(dt, typingDt);
  }

  for (const NISAssetImage& image : m_images) DrawImage(image, originX, originY);

  for (const NISAssetTextbox& visible : m_textboxes) {
    const int index = visible.index;
    // The visible list holds copies that the next Update throws away, so the layout is written to
    // the scene's own asset. The raw pointer stays valid because the scene's list still owns the
    // asset.
    NISAssetTextbox* own = dynamic_cast<NISAssetTextbox*>(m_scene->GetAsset(index).get());
    // Said once for the player: its draws come every frame.
    if (!own && xFirstTelling(m_toldNotATextbox)) ASSERT(own, "pTextBox");
    if (!own || index >= int(m_started.size())) continue;
    const bool started = m_started[size_t(index)];
    // One typing clock serves all text boxes: without the reset a new box would begin with the
    // clock the last one ended on.
    if (!started) m_typingClock = m_typingLength = 0;
    NISTextState s = m_scene->EvaluateTextbox(index, m_time, m_typingClock);
    GraphicAsset* box = FindBitmapImage(s.boxGraphic);
    // A box starts when it first has text, and the scene time then stands still until the typing
    // ends. Hiding the box clears its flag, so a later showing lays it out and types it again.
    if (!started && !s.text.IsEmpty()) {
      m_started[size_t(index)] = true;
      m_state = NIS_STATE_TYPING;
      m_typingLength = s.typingLength;
      // A box without a graphic of its own is as large as the text rectangle reaches.
      int width = std::max(0, s.textRect.x + s.textRect.w);
      int height = std::max(0, s.textRect.y + s.textRect.h);
      if (box) {
        const _xRECT rect = box->GetRect();
        width = rect.w;
        height = rect.h;
      }
      // Works in scene coordinates and changes the state and both sizes in place; the menu offset
      // is added only when drawing.
      LayoutTextbox(s, width, height, m_scene->GetWidth(), m_scene->GetHeight());
      own->layoutBoxWidth = width;
      own->layoutBoxHeight = height;
      own->layoutTextRect = s.textRect;
      own->layoutX = s.x;
      own->layoutY = s.y;
    }
    DrawTextbox(*own, originX, originY);
  }

  for (const NISAssetSound& sound : m_sounds) {
    const size_t index = size_t(sound.index);
    // The flag keeps a sound that stays visible from being played again on each frame.
    if (index >= m_started.size() || m_started[index]) continue;
    m_started[index] = true;
    m_channels[index] = m_outputs.play(sound.asset);
  }

  for (const boost::shared_ptr<NISAssetBase>& asset : m_hidden) {
    // The list stays the same on frames without an Update; going through it again does nothing
    // more, since the channel is already -1.
    const size_t index = size_t(asset->index);
    if (index >= m_started.size()) continue;
    m_started[index] = false;
    // Only sounds ever hold a channel.
    if (m_channels[index] != -1) {
      m_outputs.stop(m_channels[index], 0);
      m_channels[index] = -1;
    }
  }
  return result;
}

bool NISPlayer::Update(int dt, int typingDt) {
  const int previous = m_time;
  if (m_state == NIS_STATE_TYPING) {
    const int64_t clock = int64_t(m_typingClock) + typingDt;
    m_typingClock = int(std::min<int64_t>(clock, INT_MAX));
    if (m_typingClock >= m_typingLength) {
      m_typingClock = m_typingLength;
      m_state = NIS_STATE_PLAYING;
    }
  } else {
    m_time = int(std::min<int64_t>(int64_t(m_time) + dt, m_duration));
  }
  m_images.clear();
  m_sounds.clear();
  m_textboxes.clear();
  m_controls.clear();
  m_hidden.clear();

  m_controls = m_scene->CollectControlEvents(previous, m_time);
  // The time is put back to the hold, so nothing behind it shows early: a step from 900 to 1100
  // over a hold at 1000 ends at 1000. The next step begins there and does not meet the same hold
  // again.
  for (const boost::shared_ptr<NISEventBase>& event : m_controls) {
    const NISEventControl* control = dynamic_cast<const NISEventControl*>(event.get());
    if (control && control->kind == NIS_CONTROL_HOLD) {
      m_state = NIS_STATE_HELD;
      m_time = control->time;
    }
  }
  m_images = m_scene->CollectVisibleImages(m_time);
  m_sounds = m_scene->CollectVisibleSounds(m_time);
  m_textboxes = m_scene->CollectVisibleTextboxes(m_time);
  m_hidden = m_scene->CollectHiddenAssets(previous, m_time);
  // Tested after the lists are filled, so the draw that finishes the scene still paints its last
  // picture.
  if (m_time >= m_duration) {
    m_time = m_duration;
    m_state = NIS_STATE_FINISHED;
    return false;
  }
  return true;
}

void NISPlayer::LayoutTextbox(NISTextState& state, int& boxWidth, int& boxHeight, int sceneWidth,
                              int sceneHeight) {
  cFont* font = FindFont(state.font);
  const int lineHeight = font ? font->GetLineHeight(state.text) : 0;
  // A box with nowhere to put its text, or text without a font, never fits: it keeps its
  // size instead of growing without end.
  if (!font || lineHeight <= 0 || state.textRect.w <= 0 || state.textRect.h <= 0) {
    xDebugPrintf("NIS text box not laid out: no font or an empty text rectangle\n");
    return;
  }
  float c = 1.0f;
  for (;;) {
    // With a height of 60 and a line height of 20 there are 3 rows at factor 1, and a fourth only
    // at about 1.4. One line more than the rows is asked for: if it comes back with text, the text
    // does not fit yet.
    const int rows = checked::FloatToInt32(float(state.textRect.h) * c) / lineHeight;
    std::vector<cString> lines;
    font->WrapText(lines, state.text, checked::FloatToInt32(float(state.textRect.w) * c), rows + 1,
                   false);
    if (int(lines.size()) <= rows || lines[size_t(rows)].IsEmpty()) break;
    if (c >= kMaxGrowth) {
      xDebugPrintf("NIS text box stopped growing at %g times its size\n", double(c));
      break;
    }
    c = float(double(c) + 0.10000000149011612);
  }
  if (c > 1.0f) {
    state.textRect.x = ToInt16(double(state.textRect.x) * c);
    state.textRect.y = ToInt16(double(state.textRect.y) * c);
    state.textRect.w = ToInt16(double(state.textRect.w) * c);
    state.textRect.h = ToInt16(double(state.textRect.h) * c);
    boxWidth = ToInt(double(boxWidth) * c);
    boxHeight = ToInt(double(boxHeight) * c);
    // A flipped box is mirrored, and its horizontal origin with it: 0.25 becomes 0.75.
    const float o = state.flip ? 1.0f - state.originX : state.originX;
    state.x = ToInt(double(state.x) - double(ToInt(double(boxWidth) * (c - 1.0f) * o)));
    state.y =
        ToInt(double(state.y) - double(ToInt(double(boxHeight) * (c - 1.0f) * state.originY)));
  }
  GraphicAsset* box = FindBitmapImage(state.boxGraphic);
  if (box && box->GetRect().w > 16) {
    // The upper limit is applied last and wins when the box is larger than the scene: 900 wide in
    // a scene of 800 gives x = -100.
    state.x = int(std::min<int64_t>(std::max(state.x, 0), int64_t(sceneWidth) - boxWidth));
    state.y = int(std::min<int64_t>(std::max(state.y, 0), int64_t(sceneHeight) - boxHeight));
  }
}

void NISPlayer::DrawImage(const NISAssetImage& image, int originX, int originY) {
  const NISImageState s = m_scene->EvaluateImage(image.index, m_time);
  GraphicAsset* graphic = FindBitmapImage(s.assetName);
  if (!graphic) return;
  const _xRECT rect = graphic->GetRect();
  const float width = float(rect.w);
  const float height = float(rect.h);
  const float sw = float(double(width) * double(s.scale));
  const float sh = float(double(height) * double(s.scale));
  SpriteDrawInfo info;
  // The position is the corner of the unscaled image, and scaling keeps its centre in place: 100
  // wide at scale 2 starts 50 further left.
  info.SetDestRectF(float(s.x) - (sw - width) * 0.5f + float(originX),
                    float(s.y) - (sh - height) * 0.5f + float(originY), sw, sh);
  info.SetFlags(s.flip);
  info.SetAlpha(s.alpha);
  info.SetRotation(s.rotation);
  graphic->Draw(info);
}

void NISPlayer::DrawTextbox(const NISAssetTextbox& box, int originX, int originY) {
  const NISTextState s = m_scene->EvaluateTextbox(box.index, m_time, m_typingClock);
  if (GraphicAsset* graphic = FindBitmapImage(s.boxGraphic)) {
    SpriteDrawInfo info;
    // Place and size come from the stored layout, so position keys passed after the box started no
    // longer move it; alpha and flip are still evaluated for each draw.
    info.SetDestRectF(float(double(box.layoutX) + originX), float(double(box.layoutY) + originY),
                      float(box.layoutBoxWidth), float(box.layoutBoxHeight));
    info.SetFlags(s.flip);
    info.SetAlpha(s.alpha);
    graphic->Draw(info);
  }
  cFont* font = FindFont(s.font);
  if (s.visibleText.IsEmpty() || !font) return;
  const _xRECT& text = box.layoutTextRect;
  const int64_t boxLeft = int64_t(box.layoutX) + originX;
  // Flipping mirrors the text's place within the box: in a box 300 wide, a text at 20 with width
  // 200 starts at 300 - 200 - 20 = 80.
  const int left = checked::ClampToInt32(
      s.flip ? int64_t(box.layoutBoxWidth) - text.w - text.x + boxLeft : text.x + boxLeft);
  const int top = checked::ClampToInt32(int64_t(text.y) + box.layoutY + originY);
  // Alpha comes from the file and may lie outside 0 to 1, so it is held there before it is scaled
  // to a byte.
  const float alpha = std::min(1.0f, std::max(0.0f, s.alpha));
  font->DrawWrappedText(left, top, text.w, text.h, s.visibleText, s.msPerChar != 0 ? 0x11 : 0x14,
                        checked::FloatToInteger<uint8_t>(alpha * 255.0f), nullptr, 0, 1.0f, 1.0f,
                        0);
}
