#pragma once
// A development overlay: the access token's expiry, the server clock, the identity status and the
// refresh loop's state, each frame. Only development scenes place it.
#include <memory>
#include <string>

#include <Engine/GameObject.h>
#include <Engine/Ref.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <Kelvora/Identity/Client/Engine/EngineIdentityService.h>

class IdentityDebug final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // The refresh loop's state as the overlay names it.
  static std::string TaskText(const Kelvora::Identity::Client::Threading::Task<void>& task);
  static void Reflect(Zr::ClassBuilder<IdentityDebug>& c);

 protected:
  void Update() override;

 private:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_access;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_timeNow;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_status;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_task;
  std::shared_ptr<Kelvora::Identity::Client::Abstractions::IIdentityService> m_identity;
  std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> m_time;
};
