/*
 * Registers the settings interfaces, their implementations and the stored new-item records with
 * the reflection registry, as one module on top of the base module.
 */
#include <Zr/Reflection.h>

#include <Zr/ReflectionJson.h>

#include "ZibbleRaiders/Settings/ISystem.h"
#include "ZibbleRaiders/Settings/MatchSetup.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"

namespace ZibbleRaiders::Settings {

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Settings", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        // Interfaces come before the classes whose Reflect names them as a base, such as
        // IAudioSettings before AudioSettings.
        m.Class<Systems::ISystem>()
            .Class<Systems::IAlwaysUpdatableSystem>()
            .Class<Audio::IAudioPlayer>()
            .Class<ISettings>()
            .Class<IGraphicsSettings>()
            .Class<IControlsSettings>()
            .Class<IAudioSettings>()
            .Class<IServerSettings>()
            .Class<GraphicsSettings>()
            .Class<AudioSettings>()
            .Class<ControlsSettings>()
            .Class<ServerSettings>()
            .Class<INewItemSettings>()
            .Class<NewItemSettings::NewItemData>()
            .Class<NewItemSettings::SerializableNewItems>()
            .Class<NewItemSettings>()
            .Class<PlayerNames>();
        // SerializableNewItems has a field of this vector type, so the JSON reader and writer need
        // to know the container as well as its element class.
        Zr::Json::RegisterContainer<std::vector<NewItemSettings::NewItemData>>();
      });
}

}  // namespace ZibbleRaiders::Settings
