#pragma once
// Stand-ins for parts of the client that are not built yet, each behind the interface its part
// names, so that the client starts and plays its practice match. Each goes when the real part
// lands:
//   - TutorialManager: the tutorial (counted as completed, so the first run plays the practice match);
//   - GameplaySystemSetup: the match presentation's set-up (a view per simulated entity, a camera
//     that stays still, no view-side systems);
//   - MapGameModeSystem: the simulation's map system, of which it does the one step a match cannot
//     do without: the map's game-mode entity.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <Engine/GameObject.h>
#include <simkit/EntityRef.h>
#include <simkit/Systems.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Managers/GameplayPorts.h>

namespace ZibbleRaiders::StandIns {

class TutorialManager final : public ITutorialManager {
public:
    bool IsCompleted() const override { return true; }
    Simkit::SessionRunner* StartSimGame() override { return nullptr; }
    void StartTutorial() override {}
    static void Reflect(Zr::ClassBuilder<TutorialManager>& c) {
        c.Name("ZibbleRaiders.StandIns.TutorialManager").Base<ITutorialManager>().Constructor<>();
    }
};

class GameplaySystemSetup final : public Engine::Behaviour,
                                  public Managers::IGameplaySystemSetup,
                                  public Managers::IEntityViewCache,
                                  public Managers::IGameplayCamera {
public:
    Managers::IEntityViewCache* EntityViewCache() override { return this; }
    Managers::IGameplayCamera* Camera() override { return this; }
    GOCSystem* GOCS() override { return nullptr; }
    void InvokeUpdate() override {}
    void UpdateViews(Simkit::SessionRunner& game) override;
    void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
    // The view bound to an entity of the verified frame, made on first sight.
    Simkit::EntityView* GetView(Simkit::EntityRef entity) override;
    void Deinit() override { m_views.clear(); }
    void UpdateCamera() override {}
    Managers::WorldPoint PointAhead(double distance) const override { return {0.0, 0.0, distance}; }
    static void Reflect(Zr::ClassBuilder<GameplaySystemSetup>& c);

private:
    // Nothing reads a view yet: each entity only needs an address of its own.
    struct View {
        Simkit::EntityRef Entity;
    };
    std::map<uint64_t, std::unique_ptr<View>> m_views;
};

// Makes the map's game-mode entity on the first frame that has none, as the map system does when a
// match starts. A frame that already has a game mode is left alone, so the stand-in steps aside
// once the simulation makes its own. Its only state is the frame's.
class MapGameModeSystem final : public Simkit::SystemPerFrame {
public:
    MapGameModeSystem() : Simkit::SystemPerFrame("MapGameModeStandIn") {}
    void Update(Simkit::Frame& frame) override;
};

// The simulation stand-ins, after the simulation's own schedule (ServerManagerOptions).
void AddSimulationStandIns(Simkit::SystemSchedule& schedule);

// "ZibbleRaiders.StandIns".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::StandIns
