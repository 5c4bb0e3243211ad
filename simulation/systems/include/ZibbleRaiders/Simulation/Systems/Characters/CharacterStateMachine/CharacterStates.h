#pragma once
// The character's state machine: one stateless behaviour per state. Enter and Update return the
// state to be in next; Update's answer takes effect at the start of the character's next frame,
// Enter's at once (an Enter that refuses names another state).

#include <map>
#include <memory>

#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>

namespace ZibbleRaiders::Simulation {

class CharacterConfig;

class ICharacterStateBehaviour {
 public:
  virtual ~ICharacterStateBehaviour() = default;
  virtual const char* Name() const = 0;
  virtual CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input& input) = 0;
  virtual CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) = 0;
  virtual void Exit(Frame& frame, const CharacterFilter& c, const Input& input) = 0;
};

class CharacterStateBehaviourBase : public ICharacterStateBehaviour {
 public:
  virtual CharacterState ExecutableState() const = 0;
  CharacterState Enter(Frame&, const CharacterFilter&, const Input&) override { return ExecutableState(); }
  void Exit(Frame&, const CharacterFilter&, const Input&) override {}

 protected:
  static const CharacterConfig& Config(const Frame& frame, const CharacterFilter& c);
};

class IStateBehaviourService {
 public:
  virtual ~IStateBehaviourService() = default;
  virtual ICharacterStateBehaviour& GetBehaviour(CharacterState state) const = 0;
};

// One behaviour per state; a state without one is a key-not-found error.
class CharacterStateBehaviourService final : public IStateBehaviourService {
 public:
  CharacterStateBehaviourService();
  ICharacterStateBehaviour& GetBehaviour(CharacterState state) const override;
  static const CharacterStateBehaviourService& Instance();

 private:
  std::map<CharacterState, std::unique_ptr<CharacterStateBehaviourBase>> m_behaviours;
};

}  // namespace ZibbleRaiders::Simulation
