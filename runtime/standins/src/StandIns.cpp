#include "ZibbleRaiders/StandIns/StandIns.h"

#include <random>

#include <Engine/Module.h>
#include <ZibbleRaiders/Utils/PreferencesHelper.h>

namespace ZibbleRaiders::StandIns {

using Utils::PreferencesHelper;

LocalGuestIdentity::LocalGuestIdentity() {
    std::string id = PreferencesHelper::GetString(GuestIdKey, "");
    if (id.empty()) {
        std::random_device device;
        id = std::to_string((static_cast<uint64_t>(device()) << 20) ^ device());
        PreferencesHelper::SetString(GuestIdKey, id);
        Zr::GetPreferences().Save();
    }
    m_identity.UserId = std::stoull(id);
    m_identity.Username = "Guest#" + id.substr(0, std::min<std::size_t>(4, id.size()));
}

bool StandInItems::IsPracticeMatchCompleted() const { return PreferencesHelper::GetBool(PracticeCompletedKey, false); }

void StandInItems::SavePracticeMatchCompletion() {
    PreferencesHelper::SetBool(PracticeCompletedKey, true);
    Zr::GetPreferences().Save();
}

std::vector<std::string> StandInItems::CharacterClassItemIds() {
    return {"item.characterclass.medic", "item.characterclass.assault", "item.characterclass.scout", "item.characterclass.engineer"};
}

Simulation::Class StandInItems::ClassOfClassItem(const std::string& classItemId) {
    if (classItemId == "item.characterclass.medic") return Simulation::Class::Medic;
    if (classItemId == "item.characterclass.assault") return Simulation::Class::Assault;
    if (classItemId == "item.characterclass.scout") return Simulation::Class::Scout;
    if (classItemId == "item.characterclass.engineer") return Simulation::Class::Engineer;
    return Simulation::Class::None;
}

void GameplaySystemSetup::UpdateViews(Simkit::SessionRunner&) {}

Simkit::EntityView* GameplaySystemSetup::GetView(Simkit::EntityRef entity) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(entity.Version)) << 32) | static_cast<uint32_t>(entity.Index);
    auto& view = m_views[key];
    if (!view) view = std::make_unique<View>(View{entity});
    // An address that stands for the entity's view; no one looks inside it.
    return reinterpret_cast<Simkit::EntityView*>(view.get());
}

void GameplaySystemSetup::Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c) {
    c.Name("ZibbleRaiders.StandIns.GameplaySystemSetup").Base<Engine::Behaviour>().Constructor<>();
}

const Zr::Module& Module() {
    return Zr::Registry::Instance().DefineModule("ZibbleRaiders.StandIns", {&::Engine::EngineModule(), &Managers::ShellModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<TutorialManager>().Class<GameplaySystemSetup>();
    });
}

}  // namespace ZibbleRaiders::StandIns
