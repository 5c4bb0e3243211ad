#pragma once
// The running match as the client sees it: the game, its verified and predicted frames, the
// local player and character, the local team and the match set-up.
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <simkit/EntityRef.h>

#include "ZibbleRaiders/Match/GameplayPorts.h"

namespace ZibbleRaiders::Managers {

class IGameplayManager {
 public:
  virtual ~IGameplayManager() = default;
  virtual Simkit::SessionRunner* Game() const = 0;
  virtual Simkit::Frame* Verified() const = 0;
  virtual Simkit::Frame* Predicted() const = 0;
  virtual IEntityViewCache* EntityViewCache() const = 0;
  virtual IGameplayCamera* GameplayCamera() const = 0;
  virtual IGameplaySystemSetup* Systems() const = 0;
  virtual Simkit::EntityRef LocalPlayerEntity() const = 0;
  virtual Simkit::EntityRef LocalCharacterEntity() const = 0;
  virtual Simulation::Class LocalCharacterClass() const = 0;
  virtual ZibbleRaiders::GameplayActionContext* GameplayActionContext() const = 0;
  virtual ::ZibbleRaiders::GOCS::GOCSystem* GOCS() const = 0;
  virtual void Init(IGameplaySystemSetup* setup) = 0;
  virtual void Destroy() = 0;
  // The local player's team in the verified frame; 0 while it does not exist there.
  virtual int32_t GetLocalTeamId() const = 0;
  virtual bool TryGetLocalTeamId(int32_t& teamId) const = 0;
};

}  // namespace ZibbleRaiders::Managers
