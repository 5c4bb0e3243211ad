#pragma once
// The tutorial's victory screen event on the client's bus, sent by the tutorial manager. It lives
// here, below the tutorial, so that the match music (presentation) can fade out for it. Pooled.
#include <memory>

#include <Kelvora/Events/Event.h>

#include "Zr/Reflection.h"

namespace ZibbleRaiders::Tutorial {

class EventShowTutorialVictoryScreen final : public Kelvora::Events::Event<EventShowTutorialVictoryScreen>,
                                             public Kelvora::Events::Abstractions::IReleaseable {
 public:
  static std::shared_ptr<EventShowTutorialVictoryScreen> Create();
  void Release() override;
  static void Reflect(Zr::ClassBuilder<EventShowTutorialVictoryScreen>& c);

 private:
  static std::shared_ptr<EventShowTutorialVictoryScreen> New() {
    return std::make_shared<EventShowTutorialVictoryScreen>();
  }
};

}  // namespace ZibbleRaiders::Tutorial
