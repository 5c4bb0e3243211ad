#pragma once
// The options screen's fetch of the room service's regions (the screen itself is in
// runtime/options; only the flow sees the server manager).
#include "ZibbleRaiders/HSM/Flow/FlowStateBase.h"

#include <ZibbleRaiders/UI/Options/Options.h>
#include <ZibbleRaiders/Utils/HSM/MessagePopupContext.h>

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders::Managers {
class IServerManager;
}

namespace ZibbleRaiders::HSM::Options {

class GetRegionList final : public FlowState {
 public:
  static void Reflect(Zr::ClassBuilder<GetRegionList>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success, m_failure;
  std::shared_ptr<Managers::IServerManager> m_serverManager;
  std::shared_ptr<IRegionListContext> m_regionListContext;
  std::shared_ptr<IMessagePopupContext> m_messageContext;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

}  // namespace ZibbleRaiders::HSM::Options
