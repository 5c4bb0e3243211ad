#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

std::string Prototype(const std::string& components) {
  return R"({"Assets": [{"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 95000, "Components": [)" + components +
         "]}]}";
}
std::string Asset(const std::string& body) { return R"({"Assets": [{"Path": "Test/Bad", "Id": 95000, )" + body + "}]}"; }

// Values a tick could not take and references of the wrong kind fail the load, naming the asset
// and the member.
TEST(GameCombatContent, AuthoredValuesThatWouldBreakATickAreRejected) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {Prototype(R"({"$type": "HealthPrototype", "Amount": -5, "MaxAmount": 10})"),
       R"(Asset "Test/Bad": HealthPrototype member "Amount": -5 is negative)"},
      {Prototype(R"({"$type": "ExplosionPrototype", "Radius": -1})"),
       R"(Asset "Test/Bad": ExplosionPrototype member "Radius": -1 is negative)"},
      {Prototype(R"({"$type": "ExplosionPrototype", "Radius": 2, "FalloffStart": 1.5})"),
       R"(Asset "Test/Bad": ExplosionPrototype member "FalloffStart": 1.5 is outside [0, 1])"},
      {Prototype(R"({"$type": "DamageTargetPrototype", "DamageAmount": 3, "Interval": -0.5})"),
       R"(Asset "Test/Bad": DamageTargetPrototype member "Interval": -0.5 is negative)"},
      {Asset(R"("$type": "DamageZoneConfig", "Damage": 5, "Time": -1)"),
       R"(Asset "Test/Bad": DamageZoneConfig member "Time": -1 is negative)"},
      {Prototype(R"({"$type": "DamageZonePrototype", "Config": 1300})"),
       R"(Asset "Test/Bad": DamageZonePrototype member "Config": asset 1300 is of the wrong kind)"},
      {Prototype(R"({"$type": "DamageAssetReferencePrototype", "Asset": 424242})"),
       R"(Asset "Test/Bad": DamageAssetReferencePrototype member "Asset": names no asset 424242)"},
  };
  for (const Case& c : cases) {
    Simkit::AssetDB db;
    Testing::LoadContent(db);
    try {
      LoadSimulationContent(c.Text, db);
      ADD_FAILURE() << "loaded: " << c.Text;
    } catch (const Simkit::FormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
