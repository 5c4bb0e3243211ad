#pragma once
// The content generator: turns the small JSON descriptions under content/generate/ into engine
// assets (meshes and object templates of characters, weapons, vehicles and props; animation
// clips; icons and interface panels as PNG; sounds as WAV; terrain materials), so the game has a
// look and a sound without any art file. Description formats: content/generate/README.md.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Content {

struct GeneratedFile {
  std::string Address;       // how the engine loads it
  std::string RelativePath;  // below the output folder
  std::string Bytes;
};

// Every description, by address (its path below content/generate/ without ".json"), as JSON text.
using Library = std::map<std::string, std::string>;

// Reads every "*.json" below `root` (content/generate). Throws Zr::Exception for unreadable files.
Library ReadLibrary(const std::filesystem::path& root);

// The files one description makes, its main asset first (skeletons make none). Throws
// Zr::FormatException naming the description for anything it cannot use.
std::vector<GeneratedFile> Generate(const std::string& address, const Library& library);

// Generates everything into `output` (index.json lists the assets). Returns the number of assets.
std::size_t GenerateAll(const std::filesystem::path& root, const std::filesystem::path& output);

}  // namespace Content
