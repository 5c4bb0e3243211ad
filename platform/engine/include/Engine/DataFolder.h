#pragma once
// The persistent data folder: where preferences, token files and binding overrides live.
// Defaults to $XDG_DATA_HOME/ZibbleRaiders, else ~/.local/share/ZibbleRaiders; a setting
// (SetPersistentDataPath) overrides it. The folder is created on first use.
#include <filesystem>

namespace Zr::Engine {

// Creates the folder when missing; throws Zr::InvalidOperationException when that fails.
std::filesystem::path PersistentDataPath();
void SetPersistentDataPath(std::filesystem::path path);
// The default location, without creating it.
std::filesystem::path DefaultPersistentDataPath();

}  // namespace Zr::Engine
