/*
 * Requests the list of regions from the server manager and passes it to the region list context.
 * Contexts are looked up once at initialization, and the request starts on entry. Its callbacks
 * then choose the Success or Failure exit, with the failure text left in the message context for a
 * popup.
 */
#include "ZibbleRaiders/HSM/Flow/OptionsStates.h"

#include <Engine/Localization.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::HSM::Options {

// Both contexts are required up front, so the callbacks below can use them without checks.
void GetRegionList::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_regionListContext = FindContext<IRegionListContext>();
  Zr::Assert(m_regionListContext != nullptr, "Unable to retrieve IRegionListContext");
  m_messageContext = FindContext<IMessagePopupContext>();
  Zr::Assert(m_messageContext != nullptr, "Unable to retrieve IMessagePopupContext");
}

void GetRegionList::OnStateEnter(IEntryPoint*) {
  m_serverManager->GetRegionList(
      WhileEntered([this](const std::vector<Realtime::Region>& regions) {
        m_regionListContext->SetRegionHandler(regions);
        Exit(m_success);
      }),
      WhileEntered([this] {
        // Falls back to the key itself when no localization service was injected.
        auto general = [this](const char* key) {
          return m_localization ? m_localization->GetLocalizedString("General", key) : std::string(key);
        };
        m_messageContext->SetHeader(general("RegionSelectFail"));
        m_messageContext->SetMessage(general("CannotGetRegions"));
        // Clears arguments that an earlier user of the shared context may have left, since these
        // texts take none.
        m_messageContext->SetMessageArguments({});
        Exit(m_failure);
      }));
}

void GetRegionList::Reflect(Zr::ClassBuilder<GetRegionList>& c) {
  c.Name("ZibbleRaiders.HSM.Options.GetRegionList")
      .Base<FlowState>()
      .Inject<&GetRegionList::m_serverManager>("m_serverManager")
      .Inject<&GetRegionList::m_localization>("m_localization")
      .Point<&GetRegionList::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&GetRegionList::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&GetRegionList::m_failure>("m_failure", Points::StateOutPoint, {"Failure"});
}

}  // namespace ZibbleRaiders::HSM::Options
