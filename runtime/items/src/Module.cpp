// The state-machine headers name the engine as "Engine::" from inside namespace Kelvora, so they
// come before anything that opens Kelvora::Engine.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Items/Client/Engine/Loadout/CheckLoadoutSelectedProperty.h"

#include "ZibbleRaiders/Items/Client/Engine/Module.h"

#include <nlohmann/json.hpp>

#include <Kelvora/Engine/ECS/Module.hpp>

#include "Engine/Module.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemParameters.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/RarityColoredElements.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Items::Client::Engine {

namespace {

// Shared failure path of the codecs. It never returns, so a caller needs no return after it. The
// message carries the JSON kind, such as "string", and not the value itself.
[[noreturn]] void Mismatch(Zr::TypeId type, const nlohmann::json& value) {
  throw Zr::FormatException("Cannot read '" + type.FullName() + "' from JSON " + value.type_name());
}

// Simulation asset references are authored as their 64-bit ids (0: none).
template <class Ref>
void RegisterAssetReference(const char* name) {
  // The codec is a pair of functions for one C++ type, reading first and writing second. Both get
  // an untyped address, so the casts inside are right only because the type registered here is the
  // same Ref.
  Zr::Json::RegisterCodec(
      Zr::TypeOf<Ref>(),
      [](Zr::TypeId type, void* address, const nlohmann::json& value) {
        // Null resets the reference to a default one instead of keeping its earlier value. It has
        // to be handled before the number test, which would reject it.
        if (value.is_null()) {
          *static_cast<Ref*>(address) = Ref{};
          return;
        }
        // The JSON library keeps signed and unsigned integers apart, so a non-negative number
        // stored as signed has to be let in as well. A signed 5 passes, while -5, 5.0 and "5" are
        // mismatches.
        if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
          Mismatch(type, value);
        // Read as unsigned 64-bit so that ids above the signed range keep their value.
        static_cast<Ref*>(address)->Id = value.get<std::uint64_t>();
      },
      [](Zr::TypeId, const void* address, nlohmann::json& out) {
        // Writing gives a number in every case; null is a form accepted only on reading.
        out = static_cast<const Ref*>(address)->Id;
      });
  (void)name;
}

// The simulation's class flags are authored as their integer value (15: every class).
void RegisterClassFlags() {
  // Unlike an asset reference, null is not accepted here and counts as a mismatch.
  Zr::Json::RegisterCodec(
      Zr::TypeOf<ClassFlags>(),
      [](Zr::TypeId type, void* address, const nlohmann::json& value) {
        if (!value.is_number_integer()) Mismatch(type, value);
        // An unsigned number too large for a signed 64-bit integer turns negative in this
        // conversion, so the range test below refuses it too.
        const std::int64_t flags = value.get<std::int64_t>();
        // Four bits are available, so 0 to 15 pass in any combination: 5 sets the bits worth 1 and
        // 4, while 16 would need a fifth bit and throws. Zero, the empty set, is allowed. A new
        // flag needs a higher upper limit.
        if (flags < 0 || flags > 15) throw Zr::FormatException("Value is not a set of class flags");
        *static_cast<ClassFlags*>(address) = static_cast<ClassFlags>(flags);
      },
      [](Zr::TypeId, const void* address, nlohmann::json& out) {
        // Cast to a plain integer so that the output has the same form as the reader expects.
        out = static_cast<std::int32_t>(*static_cast<const ClassFlags*>(address));
      });
}

}  // namespace

// Gives the registry the module's name, the modules it builds on and a callback that describes its
// types. The dependency list is an argument, so each module function in it has been called before
// DefineModule starts.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Items.Client.Engine",
      {&Zr::BaseModule(), &Zr::Engine::EngineModule(), &Kelvora::Engine::ECS::Module(),
       &Kelvora::Engine::MainThreadDispatcher::Module(), &Kelvora::HSM::Module(), &Client::Module()},
      [](Zr::ModuleBuilder& m) {
        using namespace Items::Settings;
        // The template argument selects the type that gets the codec. Config references and class
        // flags take the plain number form defined above.
        RegisterAssetReference<ClassConfigReference>("ClassConfig");
        RegisterAssetReference<WeaponConfigReference>("WeaponConfig");
        RegisterClassFlags();
        // Each value is paired with a text name, so the names stay the same if the enumerators are
        // renamed or reordered in C++.
        m.Enum<ItemRarity>("ItemRarity", {{"Common", ItemRarity::Common},
                                          {"Uncommon", ItemRarity::Uncommon},
                                          {"Rare", ItemRarity::Rare},
                                          {"Epic", ItemRarity::Epic},
                                          {"Mythic", ItemRarity::Mythic},
                                          {"Legendary", ItemRarity::Legendary}});

        // Ties each component interface to a text name. The strings are literals, so renaming an
        // interface in C++ does not change its registered name.
        ItemComponentTypes::Register<IDisplayDataComponent>("IDisplayDataComponent");
        ItemComponentTypes::Register<IItemRarityComponent>("IItemRarityComponent");
        ItemComponentTypes::Register<ISupportedClassesComponent>("ISupportedClassesComponent");
        ItemComponentTypes::Register<IModelPreviewComponent>("IModelPreviewComponent");
        ItemComponentTypes::Register<IModelTemplateComponent>("IModelTemplateComponent");
        ItemComponentTypes::Register<IClassConfigComponent>("IClassConfigComponent");
        ItemComponentTypes::Register<IWeaponConfigComponent>("IWeaponConfigComponent");
        ItemComponentTypes::Register<ICurrencyPreviewComponent>("ICurrencyPreviewComponent");

        // The item database and the service.
        m.Class<IItemPrototypeComponent>().Class<IItemAssetLoader>();
        m.Class<IItemEntityDb>().Class<IItemCache>().Class<IDealsCache>().Class<IGameDataCache>();
        // One class is described under four interfaces, so the same object can serve as database,
        // item cache, deals cache and game data cache. The constructor entry names the two shared
        // dependencies it takes, in parameter order.
        m.Class<ItemEntityDb>([](Zr::ClassBuilder<ItemEntityDb>& c) {
          c.Name("ZibbleRaiders.Items.Client.Engine.ItemEntityDb")
              .Base<IItemEntityDb>()
              .Base<IItemCache>()
              .Base<IDealsCache>()
              .Base<IGameDataCache>()
              .Constructor<std::shared_ptr<ECS::IEntityDB>, std::shared_ptr<IItemAssetLoader>>();
        });
        // Described without a constructor, so the registry is not told how to create one as it is
        // for ItemEntityDb.
        m.Class<AssetDatabaseItemAssetLoader>([](Zr::ClassBuilder<AssetDatabaseItemAssetLoader>& c) {
          c.Name("ZibbleRaiders.Items.Client.Engine.AssetDatabaseItemAssetLoader")
              .Base<IItemAssetLoader>()
              .NoConstructor();
        });
        m.Class<IEngineItemService>().Class<EngineItemService>();
        m.Class<EngineShopDeal>();
        m.Class<ItemData>().Class<SerializedComponent>().Class<SerializedItemCatalogEntry>();

        // Component assets.
        m.Class<ICurrencyPreviewComponent::Data>();
        m.Class<ClassConfigParameters>()
            .Class<CurrencyPreviewParameters>()
            .Class<ItemDisplayDataParameters>();
        m.Class<ItemRarityParameters>().Class<ModelTemplateParameters>().Class<ModelPreviewParameters>();
        m.Class<SupportedClassesParameters>().Class<WeaponConfigParameters>();

        // Presentation settings.
        m.Class<IRaritySettings>()
            .Class<IRaritySettings::ColorSettings>()
            .Class<RaritySettings::Setting>()
            .Class<RaritySettings>();
        m.Class<IItemTypeSettings>().Class<ItemTypeSettings>();
        m.Class<ITeamColors>().Class<TeamColorSettings::Setting>().Class<TeamColorSettings>();
        m.Class<IDealConfig>().Class<DealConfig::DealConfigSetting>().Class<DealConfig>();
        m.Class<RarityColoredElements>();

        // The loadout context and its state.
        m.Enum<UI::Loadout::LoadoutType>("ZibbleRaiders.UI.Loadout.LoadoutType",
                                         {{"Weapon", UI::Loadout::LoadoutType::Weapon},
                                          {"Utility", UI::Loadout::LoadoutType::Utility},
                                          {"Hat", UI::Loadout::LoadoutType::Hat},
                                          {"ShoulderPads", UI::Loadout::LoadoutType::ShoulderPads},
                                          {"Outfit", UI::Loadout::LoadoutType::Outfit}});
        // The interface comes first because LoadoutContext names it as a base.
        m.Class<UI::Loadout::ILoadoutContext>().Class<UI::Loadout::LoadoutContext>();
        m.Class<HSM::Loadout::CheckLoadoutSelectedProperty>();

        using Zr::Json::RegisterContainer;
        // Every container instantiation is a C++ type of its own, so registering one vector does
        // not cover a vector of another element. A new described field with a new container type
        // needs its own line here. The last three hold the entries that the rarity, team color and
        // deal settings search.
        RegisterContainer<std::vector<ICurrencyPreviewComponent::Data>>();
        RegisterContainer<SerializedCatalog>();
        RegisterContainer<std::shared_ptr<std::vector<SerializedComponent>>>();
        RegisterContainer<std::shared_ptr<ItemData>>();
        RegisterContainer<std::vector<RaritySettings::Setting>>();
        RegisterContainer<std::vector<TeamColorSettings::Setting>>();
        RegisterContainer<std::vector<DealConfig::DealConfigSetting>>();
      });
}

}  // namespace ZibbleRaiders::Items::Client::Engine
