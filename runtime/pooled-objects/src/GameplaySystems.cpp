#include "ZibbleRaiders/GOCS/GameplaySystems.h"

namespace ZibbleRaiders {

void GameplaySystemBase::Start() {
  if (GOCS::GOCSystem* gocs = GOCS()) gocs->ComponentEvents.Subscribe(*this);
  SystemInit();
}

void GameplaySystemBase::OnDestroy() {
  // After the game forgot the set-up the pools are out of reach: nothing to leave.
  if (GOCS::GOCSystem* gocs = GOCS()) gocs->ComponentEvents.Unsubscribe(*this);
  SystemDestroy();
}

void GameplaySystemList::Collect(Zr::Engine::GameObject& root) {
  m_systems = root.GetComponentsInChildren<GameplaySystemBase>(true);
}

void GameplaySystemList::InvokeUpdate() const {
  for (GameplaySystemBase* s : m_systems) s->InvokeUpdate();
}

}  // namespace ZibbleRaiders
