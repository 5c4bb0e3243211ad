#include "ZibbleRaiders/StandIns/StandIns.h"

#include <Engine/Module.h>
#include <simkit/Frame.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::StandIns {

void MapGameModeSystem::Update(Simkit::Frame& frame) {
    Simulation::GameModeComponent* mode = nullptr;
    if (frame.TryGetSingleton(mode)) return;
    const auto* map = frame.FindAsset(Simulation::GetRuntimeConfig(frame).Map);
    if (map == nullptr || !map->GameModePrototype.IsValid()) return;
    frame.Create(map->GameModePrototype);
}

void AddSimulationStandIns(Simkit::SystemSchedule& schedule) { schedule.Add<MapGameModeSystem>(); }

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
