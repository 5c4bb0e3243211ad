#pragma once
// The interface sound system as the screen framework calls it. The audio layer's interface sound
// system implements it (and plays the styles' begin and end sounds from
// UIStyleElement::OnTransitionStart); behaviours take it by injection and play nothing without
// it. Sound events are asset addresses; an empty one is none.
#include <Zr/Reflection.h>

#include <cstdint>
#include <string>

namespace ZibbleRaiders::UI {

class IUIAudio {
 public:
  virtual ~IUIAudio() = default;
  virtual void PlayUIAudioEvent(const std::string& audioEvent) = 0;
  // A sound that goes on until it is stopped (the event's looped clip). Returns the id that
  // stops it, 0 when nothing plays; a system that plays no loops plays none.
  virtual std::uint64_t PlayUIAudioLoop(const std::string& audioEvent) {
    (void)audioEvent;
    return 0;
  }
  // Stops and frees a loop played above; 0 and ids already stopped are ignored.
  virtual void StopUIAudioLoop(std::uint64_t loop) { (void)loop; }
  static void Reflect(Zr::ClassBuilder<IUIAudio>& c) { c.Name("ZibbleRaiders.UI.IUIAudio").Interface(); }
};

// Plays nothing: the interface sound system's stand-in until the audio layer's takes its place.
class SilentUIAudio final : public IUIAudio {
 public:
  void PlayUIAudioEvent(const std::string&) override {}
  static void Reflect(Zr::ClassBuilder<SilentUIAudio>& c) {
    c.Name("ZibbleRaiders.UI.SilentUIAudio").Base<IUIAudio>();
  }
};

}  // namespace ZibbleRaiders::UI
