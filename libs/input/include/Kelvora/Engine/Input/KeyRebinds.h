#pragma once
// The player's binding overrides, one file per context in the persistent data folder:
// "inputBindings-Menu.json" and "inputBindings-Gameplay.json", each holding the map's
// binding-override text.
#include <filesystem>
#include <memory>
#include <string>

#include "Kelvora/Engine/Input/ActionMaps.h"

namespace Kelvora::Engine::Input {

class KeyRebinds {
 public:
  // ArgumentNullException ("actionMaps") without maps.
  explicit KeyRebinds(std::shared_ptr<ActionMaps> actionMaps);

  // The file's whole text and true when the context's file exists; else empty text and false.
  // A file that exists but cannot be read throws.
  bool TryLoad(ActionContext context, std::string& json) const;
  // Writes every map's current overrides to its file. Each file is replaced atomically, so a
  // crash mid-write leaves the previous file intact.
  void Save() const;
  // Deletes the context's file when it exists.
  void Delete(ActionContext context) const;
  // Removes every override of the context's map, then deletes its file.
  void Reset(ActionContext context) const;
  void ResetAll() const;

  // Where the context's overrides are kept.
  static std::filesystem::path FilePath(ActionContext context);

  static void Reflect(Zr::ClassBuilder<KeyRebinds>& c) {
    c.Name("Kelvora.Engine.Input.KeyRebinds").Constructor<std::shared_ptr<ActionMaps>>();
  }

 private:
  std::shared_ptr<ActionMaps> m_actionMaps;
};

}  // namespace Kelvora::Engine::Input
