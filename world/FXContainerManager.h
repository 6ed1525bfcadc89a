#pragma once
// Special-effect containers: short scripted timelines of elements (a text, a graphic
// asset, a sprite or a screen distortion) driven by keyframes on up to twelve channels,
// with sound, particle and rumble cues that fire once at a container time. Scripts build
// containers through the fxc_ functions; a start spawns one "FFXT" object per element as
// a child of the parent object, the frame hook's Update drives them, and the end (or a
// stop) destroys them, erases the container and may tell the parent "EndSpecialEffect".
#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "game/GameObject.h"
#include "world/FXCurves.h"

class ParticleSystem;

struct FXKeyframe {
  std::int32_t curve = FXContainer::CURVE_STEP;
  std::int32_t keyType = FXContainer::KEY_ALL;
  std::int32_t time = 0;
  std::int32_t x = 0, y = 0;
  float scale = 1.0f;
  float direction = 0.0f;
  float alpha = 1.0f;
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  bool visible = true;
  float distortionWidth = 0.0f, distortionHeight = 0.0f;
  float centerRadius = 0.0f, ringWidth = 0.0f, distortionStrength = 0.0f;
};

// The channels an element re-evaluates every frame, in flag order.
enum FXChannel {
  FX_CHANNEL_X,
  FX_CHANNEL_Y,
  FX_CHANNEL_SCALE,
  FX_CHANNEL_DIRECTION,
  FX_CHANNEL_ALPHA,
  FX_CHANNEL_VISIBILITY,
  FX_CHANNEL_COLOR,
  FX_CHANNEL_DISTORTION_WIDTH,
  FX_CHANNEL_DISTORTION_HEIGHT,
  FX_CHANNEL_CENTER_RADIUS,
  FX_CHANNEL_RING_WIDTH,
  FX_CHANNEL_DISTORTION_STRENGTH,
  FX_CHANNEL_COUNT
};

struct FXContainerElement {
  std::int32_t id = 0;
  std::vector<FXKeyframe> keyframes;  // in the order they were added
  boost::intrusive_ptr<GameObject> object;
  cString animationName, spriteName, graphicAssetName, fontName, kind, text;
  std::int32_t sortingValue = 0;
  std::int32_t flip = 0;
  bool flags[FX_CHANNEL_COUNT] = {};
};

struct FXSoundCue {
  std::int32_t time = 0;
  cString name;
  bool played = false;
};

struct FXParticleCue {
  std::int32_t time = 0;
  cString name;
  std::int16_t x = 0, y = 0;
  std::int32_t elementId = 0;
  bool started = false;
};

struct FXRumbleCue {
  std::int32_t time = 0;
  std::int32_t pad = 0;
  std::int32_t duration = 0;
  float strength = 0.0f;
  bool done = false;
};

struct FXContainerData {
  std::int32_t id = 0;
  boost::intrusive_ptr<GameObject> parent;
  std::int16_t originX = 0, originY = 0;
  std::int32_t duration = 0;
  std::int32_t startTime = 0, endTime = 0;
  std::int32_t effectNumber = 0;
  // In the order added; the element of id n stands at n - 1 (ids count from 1 and none
  // leaves), so an element is found at once, and one added moves none of the others.
  std::deque<FXContainerElement> elements;
  std::vector<FXSoundCue> soundCues;
  std::vector<FXParticleCue> particleCues;
  std::vector<FXRumbleCue> rumbleCues;
};

class FXContainerManager : public Singleton<FXContainerManager> {
 public:
  // Where the cues go: the sound played by name, the pad rumble and the particle
  // system made by name. The engine's own by default; tests put recorders in.
  struct CueOutputs {
    boost::function<void(const cString& name)> playSound;
    boost::function<void(std::int32_t pad, float strength, std::int32_t duration)> rumble;
    boost::function<boost::weak_ptr<ParticleSystem>(const cString& name)> createParticles;
  };

  FXContainerManager();
  // Stops every container first, and those the stops' scripts start, for a few rounds.
  ~FXContainerManager();

  void SetCueOutputs(const CueOutputs& outputs) { m_outputs = outputs; }

  // Building. A container id that finds nothing is logged and changes nothing (0 for
  // the adders); an element id that finds nothing changes nothing.
  std::int32_t CreateContainer(std::int32_t duration, std::int32_t effectNumber);
  // A copy that is not running and holds no element objects; 0 when the id is missing.
  std::int32_t DuplicateContainer(std::int32_t id);
  std::int32_t AddText(std::int32_t id, const cString& font, const cString& text, std::int32_t x,
                       std::int32_t y, float scale, float direction, float alpha, bool visible,
                       std::int32_t sortingValue, std::int32_t flip);
  std::int32_t AddImage(std::int32_t id, const cString& graphicAsset, std::int32_t x,
                        std::int32_t y, float scale, float direction, float alpha, bool visible,
                        std::int32_t sortingValue, std::int32_t flip);
  std::int32_t AddSprite(std::int32_t id, const cString& sprite, const cString& animation,
                         std::int32_t x, std::int32_t y, float scale, float direction, float alpha,
                         bool visible, std::int32_t sortingValue, std::int32_t flip);
  std::int32_t AddRingDistortion(std::int32_t id, std::int32_t x, std::int32_t y, float scale,
                                 float width, float height, float centerRadius, float ringWidth,
                                 float strength);
  std::int32_t AddDistortion(std::int32_t id, std::int32_t x, std::int32_t y, float scale);
  void AddKey(std::int32_t id, std::int32_t element, std::int32_t time, std::int32_t keyType,
              std::int32_t x, std::int32_t y, float scale, float direction, float alpha,
              std::int32_t curve);
  void AddIntegerKey(std::int32_t id, std::int32_t element, std::int32_t time, std::int32_t keyType,
                     std::int32_t value, std::int32_t curve);
  void AddFloatKey(std::int32_t id, std::int32_t element, std::int32_t time, std::int32_t keyType,
                   float value, std::int32_t curve);
  void AddVisibilityKey(std::int32_t id, std::int32_t element, std::int32_t time, bool visible);
  void AddColorKey(std::int32_t id, std::int32_t element, std::int32_t time, float red, float green,
                   float blue);
  void AddSound(std::int32_t id, std::int32_t time, const cString& name);
  void AddParticles(std::int32_t id, std::int32_t element, std::int32_t time, const cString& name,
                    std::int32_t x, std::int32_t y);
  void AddRumble(std::int32_t id, std::int32_t time, std::int32_t pad, float strength,
                 std::int32_t duration);
  void AddUserSound(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
  void ChangeText(std::int32_t id, std::int32_t element, const cString& text);
  void ChangeFont(std::int32_t id, std::int32_t element, const cString& font);
  void ChangeImage(std::int32_t id, std::int32_t element, const cString& graphicAsset);
  void ChangeSprite(std::int32_t id, std::int32_t element, const cString& sprite);
  void ChangeAnimation(std::int32_t id, std::int32_t element, const cString& animation);
  void ChangeSounds(std::int32_t id, std::int32_t index, const cString& name, std::int32_t time);
  void ChangeParticles(std::int32_t id, std::int32_t index, const cString& name, std::int32_t time,
                       std::int32_t x, std::int32_t y, std::int32_t element);
  void ChangeDistortion(std::int32_t id, std::int32_t element);
  // Removes keyframes from the end until one is left; the flags stay.
  void RemoveKeys(std::int32_t id, std::int32_t element);

  // Playback.
  void Start(boost::intrusive_ptr<GameObject> parent, std::int32_t id, std::int32_t x,
             std::int32_t y);
  void Stop(std::int32_t id, bool sendEvent);
  // Stops and erases every container there is as it begins. Containers that scripts make
  // or start during it (PreDestroy of the objects it destroys) are left as made: running
  // ones keep running and every one answers its id.
  void StopAll();
  bool IsActive(std::int32_t id) const;
  // Called once per frame with the game clock's total.
  void Update(std::int32_t now);

  // Look-ups: the container (logged when missing) and the element (not logged).
  FXContainerData* GetContainer(std::int32_t id);
  static FXContainerElement* FindElement(FXContainerData& container, std::int32_t id);

  // The channel values of an element at a container time (FXEvaluation.cpp, beside the
  // curves they follow).
  static std::int32_t EvaluateInt(const FXContainerElement& element, std::int32_t channel,
                                  std::int32_t t);
  static float EvaluateFloat(const FXContainerElement& element, std::int32_t channel,
                             std::int32_t t);
  static bool EvaluateVisibility(const FXContainerElement& element, std::int32_t t);
  static std::uint32_t EvaluateColor(const FXContainerElement& element, std::int32_t t);
  // Puts the element's object and view in their state at the container time; force
  // applies every channel, flagged or not.
  static void ApplyElement(const FXContainerData& container, const FXContainerElement& element,
                           std::int32_t t, bool force);

 private:
  // Rounds of StopAll at the manager's end.
  static const int kStopRoundsAtEnd = 16;

  std::int32_t AddElement(std::int32_t id, const cString& font, const cString& text,
                          const cString& graphicAsset, const cString& sprite,
                          const cString& animation, const cString& kind, std::int32_t x,
                          std::int32_t y, float scale, float direction, float alpha, bool visible,
                          std::int32_t sortingValue, std::int32_t flip);
  FXContainerElement* FindElement(std::int32_t id, std::int32_t element);
  void SpawnElement(FXContainerData& container, FXContainerElement& element);

  // The containers in order of creation and the running ones in order of start, each
  // with where every id stands in it: a look-up, a start and a stop cost the same however
  // many there are.
  std::list<FXContainerData> m_containers;
  std::unordered_map<std::int32_t, std::list<FXContainerData>::iterator> m_containerPlaces;
  std::list<std::int32_t> m_running;
  std::unordered_map<std::int32_t, std::list<std::int32_t>::iterator> m_runningPlaces;
  std::int32_t m_lastId = 0;
  CueOutputs m_outputs;
};
