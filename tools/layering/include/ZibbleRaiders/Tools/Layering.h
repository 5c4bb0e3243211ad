#pragma once
// The layering check: every include of production code must point to its own layer or to one
// the layer table lets it use. The table is plain text (see layers.txt):
//
//   # comment
//   <layer> | <folder> <folder> ... | <layer it may use> ... | "*" for anything
//
// A folder is a path below the repository root; "*" as its last part stands for every folder at
// that place. A layer may use the layers it names and, through them, what those may use.
//
// Include roots: a row "root <folder> <path>" says that every public header of the folder lies
// below <path>/ (ZibbleRaiders/Items/...), and that no other folder's header does, unless that
// folder's own root is longer (ZibbleRaiders/UI/Store inside ZibbleRaiders/UI). "root <pattern>"
// with no path makes a root row compulsory for every folder the pattern matches.
//
// Folders are those one level below the roots the table names (the first part of each folder)
// that hold a CMakeLists.txt, and those a row names literally (a home for code to come). Production code is
// every source file of a folder except those below "tests" and "testing" (test helpers live beside their
// library). An include is resolved against the including file's own directory, then against the folders'
// "include" directories
// ("testing/include" ones are test helpers, which only tools may use); includes that
// resolve to none of them are outside packages and belong to no layer.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZibbleRaiders::Tools::Layering {

struct Layer {
  std::string Name;
  std::vector<std::string> Folders;  // patterns
  std::vector<std::string> Uses;
  bool UsesAnything = false;
  int Line = 0;
};

struct IncludeRoot {
  std::string Folder;  // a folder, or a pattern when Path is empty
  std::string Path;    // empty: every folder the pattern matches needs a root of its own
  int Line = 0;
};

struct LayerTable {
  std::vector<Layer> Layers;
  std::vector<IncludeRoot> Roots;

  // Throws std::invalid_argument ("line 3: ...") for a malformed row, a layer named twice or a
  // use of a layer the table does not have.
  static LayerTable Parse(std::string_view text);
  static LayerTable Load(const std::filesystem::path& file);

  const Layer* Find(std::string_view name) const;
  // Whether `from` may include code of `to` (the same layer, a named one, or one below those).
  bool MayUse(const Layer& from, const Layer& to) const;
};

// Every finding, "path:line: message" with paths relative to `repo`, in path order.
std::vector<std::string> Check(const std::filesystem::path& repo, const LayerTable& table);

// The layer table as markdown rows "| `layer` | `folder` ... | `layer` ... |", for a document.
std::string MarkdownTable(const LayerTable& table);

// Compares the table of a document, the rows between the lines "<!-- layers.txt -->" and
// "<!-- /layers.txt -->" (a header row, a separator, then one row per layer: name, folders, the
// layers it may use, anything after that is free text), with the layer table, row by row.
std::vector<std::string> CheckDocument(std::string_view documentName, std::string_view document,
                                       const LayerTable& table);

}  // namespace ZibbleRaiders::Tools::Layering
