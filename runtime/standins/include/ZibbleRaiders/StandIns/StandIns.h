#pragma once
// Stand-ins for services of other parts of the client that are not built yet, each behind the
// interface its part names, so that the client starts, signs in and plays its practice match.
// Each goes when the real service lands:
//   - LocalGuestIdentity: the identity client (a guest signed in at once, no token);
//   - StandInItems: the item service and the economy rules the shell reads (the practice-match
//     ticket kept as a stored flag, no cards, no medals, no experience);
//   - TutorialManager: the tutorial (counted as completed, so the first run plays the practice match);
//   - GameplaySystemSetup: the match presentation's set-up (a view per simulated entity, a camera
//     that stays still, no view-side systems).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <Engine/GameObject.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <simkit/EntityRef.h>
#include <ZibbleRaiders/Managers/AppManager.h>
#include <ZibbleRaiders/Managers/GameplayPorts.h>
#include <ZibbleRaiders/Settings/NewItemSettings.h>

namespace ZibbleRaiders::StandIns {

namespace Id = Kelvora::Identity::Client::Abstractions;

class LocalGuestIdentity final : public Id::IIdentityService {
public:
    static constexpr const char* GuestIdKey = "StandIn.GuestUserId";
    // The guest's id is made once per device and kept in the stored preferences.
    LocalGuestIdentity();
    Id::Status ServiceStatus() const override { return Id::Status::SignedIn; }
    Id::LoginType GetLoginType() const override { return Id::LoginType::Guest; }
    Id::Models::Identity GetIdentity() const override { return m_identity; }
    Id::Models::AccessToken GetAccessToken() override { return {}; }
    void EnsureServiceIsRunning() override {}

private:
    Id::Models::Identity m_identity;
};

class StandInItems final : public Settings::INewItemSource {
public:
    static constexpr const char* PracticeCompletedKey = "StandIn.PracticeMatchCompleted";
    bool IsPracticeMatchCompleted() const;
    void SavePracticeMatchCompletion();
    std::vector<Card> GetLoadoutCards(const std::string&, const std::string&) override { return {}; }
    int32_t GetMayhemMedals() override { return 0; }
    std::vector<std::string> CharacterClassItemIds() override;
    Simulation::Class ClassOfClassItem(const std::string& classItemId) override;
};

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

// "ZibbleRaiders.StandIns".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::StandIns
