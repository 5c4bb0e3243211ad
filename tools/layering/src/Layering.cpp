/*
 * Parses the table of layers, checks a source tree against it and compares a document's copy with
 * it. Parse rejects bad rows, so later steps can rely on layer names that resolve. Check works in
 * stages that build on each other: it gives folders their layer, indexes headers by include path,
 * checks the include roots, then resolves the includes of production sources and asks MayUse about
 * them. Folders that did not get exactly one layer drop out after the first stage. MarkdownTable
 * and CheckDocument build the cells in the same order, so that generated rows match.
 */
#include "ZibbleRaiders/Tools/Layering.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ZibbleRaiders::Tools::Layering {

namespace fs = std::filesystem;

namespace {

// Carriage returns count as blanks, so text with CRLF line ends reads the same. The result is a
// view into the argument and must not outlive its characters.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Empty parts are kept: "a||b" gives three parts, and an empty string gives one empty part. Parse
// and CheckDocument count columns this way, and front() on the result always has an element.
std::vector<std::string> Split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = s.find(separator, start);
    parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool Matches(const std::string& pattern, const std::string& folder) {
  const auto p = Split(pattern, '/'), f = Split(folder, '/');
  if (p.size() != f.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != "*" && p[i] != f[i]) return false;
  return true;
}

bool IsSource(const fs::path& path) {
  static const std::set<std::string> extensions{".h", ".hh", ".hpp", ".inl", ".ipp",
                                                ".c", ".cc", ".cpp", ".cxx"};
  return extensions.count(path.extension().string()) != 0;
}

// Below a "tests" or "testing" directory of its folder.
bool IsTestCode(const fs::path& relativeToFolder) {
  for (const auto& part : relativeToFolder.parent_path())
    if (part == "tests" || part == "testing") return true;
  return false;
}

struct Include {
  int Line;
  std::string Path;
  bool Quoted;
};

// The #include lines of a source, outside block comments.
std::vector<Include> ReadIncludes(const fs::path& file) {
  // Preprocessor conditions are not evaluated, so an include in any #if branch counts.
  std::vector<Include> out;
  std::ifstream in(file);
  bool inComment = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Comments are cut out before the directive is read, so one between the word include and the
    // path does no harm, and an include that is commented out is not seen.
    std::string code;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (inComment) {
        if (line.compare(i, 2, "*/") == 0) inComment = false, ++i;
      } else if (line.compare(i, 2, "/*") == 0) {
        inComment = true, ++i;
      } else if (line.compare(i, 2, "//") == 0) {
        break;
      } else {
        code += line[i];
      }
    }
    std::string_view rest = Trim(code);
    if (rest.empty() || rest.front() != '#') continue;
    rest = Trim(rest.substr(1));
    if (rest.substr(0, 7) != "include") continue;
    rest = Trim(rest.substr(7));
    if (rest.size() < 2 || (rest.front() != '"' && rest.front() != '<')) continue;
    const char close = rest.front() == '"' ? '"' : '>';
    const auto end = rest.find(close, 1);
    if (end == std::string_view::npos) continue;
    // For "A.h" the closing quote is at index 4, so the path is the three characters from index 1.
    out.push_back({number, std::string(rest.substr(1, end - 1)), close == '"'});
  }
  return out;
}

struct Owner {
  std::string Folder;
  bool TestHelper = false;
};

}  // namespace

// Reads the rows in order and checks the uses in a second loop. The first bad row ends it: fail
// always throws, so the code after a failed test can take the row as well formed.
LayerTable LayerTable::Parse(std::string_view text) {
  LayerTable table;
  int number = 0;
  auto fail = [&](const std::string& why) -> void {
    throw std::invalid_argument("line " + std::to_string(number) + ": " + why);
  };
  for (const std::string& raw : Split(text, '\n')) {
    ++number;
    std::string_view line = raw;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // Without a bar, a row that starts with "root" is an include root; with bars, "root" is an
    // ordinary layer name.
    if (line.find('|') == std::string_view::npos && Words(line).front() == "root") {
      const auto words = Words(line);
      if (words.size() != 2 && words.size() != 3) fail("expected 'root <folder> <include path>'");
      IncludeRoot root{words[1], words.size() == 3 ? words[2] : std::string(), number};
      if (root.Path.empty() && root.Folder.find('*') == std::string::npos)
        fail("the folder '" + root.Folder + "' has no include path");
      if (!root.Path.empty() && root.Folder.find('*') != std::string::npos)
        fail("an include path belongs to one folder, not to '" + root.Folder + "'");
      // Rows without a path are not compared, so patterns may repeat or overlap. Two roots for one
      // folder, or one root for two folders, would leave the owner of a header open.
      for (const IncludeRoot& other : table.Roots)
        if (!root.Path.empty() && other.Folder == root.Folder && !other.Path.empty())
          fail("the folder '" + root.Folder + "' has two include roots");
        else if (!root.Path.empty() && other.Path == root.Path)
          fail("the include root '" + root.Path + "' is " + other.Folder + "'s already");
      table.Roots.push_back(std::move(root));
      continue;
    }
    const auto columns = Split(line, '|');
    // A layer that may use nothing still needs its second bar: "core | libs/core |" splits into
    // three columns, the last one empty.
    if (columns.size() != 3) fail("expected '<layer> | <folders> | <layers it may use>'");
    Layer layer;
    layer.Line = number;
    const auto name = Words(columns[0]);
    if (name.size() != 1) fail("a layer has one name");
    layer.Name = name[0];
    layer.Folders = Words(columns[1]);
    if (layer.Folders.empty()) fail("layer '" + layer.Name + "' has no folder");
    for (const std::string& use : Words(columns[2])) {
      if (use == "*")
        layer.UsesAnything = true;
      else
        layer.Uses.push_back(use);
    }
    if (table.Find(layer.Name)) fail("layer '" + layer.Name + "' is named twice");
    table.Layers.push_back(std::move(layer));
  }
  // Uses are checked after the last row because a row may name a layer further down. The number
  // goes back to the layer's own line so that fail reports the right place.
  for (const Layer& layer : table.Layers) {
    number = layer.Line;
    for (const std::string& use : layer.Uses)
      if (!table.Find(use)) fail("layer '" + layer.Name + "' uses the unknown layer '" + use + "'");
  }
  return table;
}

LayerTable LayerTable::Load(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::invalid_argument("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return Parse(text.str());
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(file.string() + ": " + e.what());
  }
}

const Layer* LayerTable::Find(std::string_view name) const {
  for (const Layer& layer : Layers)
    if (layer.Name == name) return &layer;
  return nullptr;
}

// Compares addresses, so both layers have to be elements of this table, not copies. Uses are
// followed transitively: if app uses ui and ui uses core, app is taken from `open`, ui is pushed,
// and core is then found among the uses of ui. `seen` ends the walk when layers use each other in
// a circle.
bool LayerTable::MayUse(const Layer& from, const Layer& to) const {
  if (&from == &to || from.UsesAnything) return true;
  std::set<const Layer*> seen{&from};
  std::vector<const Layer*> open{&from};
  while (!open.empty()) {
    const Layer* layer = open.back();
    open.pop_back();
    for (const std::string& use : layer->Uses) {
      // Not null for a parsed table, because Parse rejects unknown uses.
      const Layer* next = Find(use);
      if (next == &to) return true;
      if (seen.insert(next).second) open.push_back(next);
    }
  }
  return false;
}

std::vector<std::string> Check(const fs::path& repoPath, const LayerTable& table) {
  std::vector<std::string> findings;
  const fs::path repo = fs::weakly_canonical(repoPath);

  // The folders and their layers.
  std::set<std::string> roots;
  for (const Layer& layer : table.Layers)
    for (const std::string& pattern : layer.Folders) roots.insert(Split(pattern, '/').front());
  std::map<std::string, const Layer*> layerOf;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(repo / root, ec)) continue;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(repo / root)) {
      if (!entry.is_directory()) continue;
      const std::string folder = root + "/" + entry.path().filename().string();
      const bool named = std::any_of(table.Layers.begin(), table.Layers.end(), [&](const Layer& layer) {
        return std::find(layer.Folders.begin(), layer.Folders.end(), folder) != layer.Folders.end();
      });
      if (named || fs::exists(entry.path() / "CMakeLists.txt")) folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
      // A row that names the folder itself places it before any row that names it through "*".
      std::vector<const Layer*> matches;
      for (const Layer& layer : table.Layers)
        if (std::find(layer.Folders.begin(), layer.Folders.end(), folder) != layer.Folders.end())
          matches.push_back(&layer);
      if (matches.empty())
        for (const Layer& layer : table.Layers)
          if (std::any_of(layer.Folders.begin(), layer.Folders.end(),
                          [&](auto& p) { return Matches(p, folder); }))
            matches.push_back(&layer);
      // A folder with no layer or with several is reported and stays out of layerOf. Its sources
      // are then not read, and includes that lead to its headers are passed over.
      if (matches.empty())
        findings.push_back(folder + ": the folder is in no layer of the table");
      else if (matches.size() > 1)
        findings.push_back(folder + ": the folder is in the layers '" + matches[0]->Name + "' and '" +
                           matches[1]->Name + "'");
      else
        layerOf[folder] = matches[0];
    }
  }

  // Where each public header lives.
  std::map<std::string, Owner> headers;
  auto index = [&](const std::string& folder, const fs::path& dir, bool testHelper) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string relative = fs::relative(file, dir).generic_string();
      // The first folder to add a header keeps it, and a later folder gets the finding. The same
      // path in both include directories of one folder is no finding.
      auto [it, added] = headers.emplace(relative, Owner{folder, testHelper});
      if (!added && it->second.Folder != folder)
        findings.push_back(folder + ": the header '" + relative + "' is in " + it->second.Folder + " too");
    }
  };
  for (const auto& [folder, layer] : layerOf) {
    // Public headers go in first: when a folder has the same path in both directories, the entry
    // must not be marked as a test helper.
    index(folder, repo / folder / "include", false);
    index(folder, repo / folder / "testing" / "include", true);
  }

  // Include roots: a header lies below its folder's root and below no longer root of another.
  std::map<std::string, std::string> rootOf;
  for (const IncludeRoot& root : table.Roots) {
    if (root.Path.empty()) continue;
    if (layerOf.count(root.Folder)) rootOf[root.Folder] = root.Path;
  }
  for (const auto& [folder, layer] : layerOf)
    for (const IncludeRoot& root : table.Roots)
      if (root.Path.empty() && Matches(root.Folder, folder) && !rootOf.count(folder))
        findings.push_back(folder + ": the folder has no include root in the table");
  for (const auto& [header, owner] : headers) {
    const std::string where = owner.Folder + (owner.TestHelper ? "/testing/include/" : "/include/") + header;
    const auto own = rootOf.find(owner.Folder);
    // The slash is part of the comparison, so the root "ZibbleRaiders/UI" covers
    // "ZibbleRaiders/UI/A.h" but not "ZibbleRaiders/UIKit/A.h".
    if (own != rootOf.end() && header.compare(0, own->second.size() + 1, own->second + "/") != 0) {
      findings.push_back(where + ": the header is outside the folder's include root '" + own->second + "'");
      continue;
    }
    // Roots may nest, and the longer one claims the header. A header of the folder with root
    // "ZibbleRaiders/UI/Store" (22 characters) is not blamed for lying below "ZibbleRaiders/UI"
    // (16), while a header of the UI folder below UI/Store is. A folder without a root counts as
    // length 0, so another folder's root that covers its header gives a finding.
    const std::size_t ownLength = own == rootOf.end() ? 0 : own->second.size();
    for (const auto& [folder, path] : rootOf)
      if (folder != owner.Folder && path.size() > ownLength &&
          header.compare(0, path.size() + 1, path + "/") == 0) {
        findings.push_back(where + ": the header is below the include root '" + path + "' of " + folder);
        break;
      }
  }

  // The folder (and whether it is test code) of a file below the repository.
  auto ownerOfPath = [&](const fs::path& file, Owner& owner) {
    const std::string relative = fs::relative(file, repo).generic_string();
    // The folder names have two parts each, so none lies inside another and at most one can match.
    for (const auto& [folder, layer] : layerOf)
      if (relative.compare(0, folder.size() + 1, folder + "/") == 0) {
        owner = {folder, IsTestCode(fs::path(relative.substr(folder.size() + 1)))};
        return true;
      }
    return false;
  };

  for (const auto& [folder, layer] : layerOf) {
    std::vector<fs::path> sources;
    // The loop holds the iterator itself because disable_recursion_pending has to be called on it;
    // this keeps test directories out at any depth.
    for (auto it = fs::recursive_directory_iterator(repo / folder); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string name = it->path().filename().string();
      if (it->is_directory() && (name == "tests" || name == "testing")) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && IsSource(it->path())) sources.push_back(it->path());
    }
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
      const std::string where = fs::relative(source, repo).generic_string();
      for (const Include& include : ReadIncludes(source)) {
        Owner target;
        bool found = false;
        if (include.Quoted) {
          const fs::path beside = source.parent_path() / include.Path;
          std::error_code ec;
          if (fs::is_regular_file(beside, ec)) {
            // A file beside the source wins over the header index, so one that belongs to no layer
            // ends the lookup here instead of matching a header of the same name.
            if (!ownerOfPath(fs::weakly_canonical(beside), target)) continue;  // outside every folder
            found = true;
          }
        }
        if (!found) {
          auto it = headers.find(include.Path);
          if (it == headers.end()) continue;  // an outside package
          target = it->second;
        }
        const std::string at = where + ":" + std::to_string(include.Line) + ": \"" + include.Path + "\" ";
        // Asked before the layer question, and it holds even for helpers of the source's own
        // folder, which MayUse would let through as the same layer.
        if (target.TestHelper && !layer->UsesAnything) {
          findings.push_back(at + "is a test helper of " + target.Folder +
                             ", which production code may not use");
          continue;
        }
        // The owner's folder is always a key here, since both the header index and ownerOfPath
        // take their folders from layerOf.
        const Layer& to = *layerOf.at(target.Folder);
        if (!table.MayUse(*layer, to))
          findings.push_back(at + "is in " + target.Folder + " (layer '" + to.Name + "'), which layer '" +
                             layer->Name + "' may not use");
      }
    }
  }
  return findings;
}

namespace {

std::string Cell(const std::vector<std::string>& words) {
  std::string cell;
  for (const std::string& word : words) cell += (cell.empty() ? "`" : " `") + word + "`";
  return cell;
}

// Drops backticks and commas, so a cell with quoted names separated by a comma and a blank reads
// the same as one with plain words.
std::vector<std::string> CellWords(std::string_view cell) {
  std::string plain;
  for (const char c : cell)
    if (c != '`' && c != ',') plain += c;
  return Words(plain);
}

}  // namespace

std::string MarkdownTable(const LayerTable& table) {
  std::string out = "| layer | folders | may use |\n|---|---|---|\n";
  for (const Layer& layer : table.Layers) {
    std::vector<std::string> uses = layer.Uses;
    // The star goes in front, just as in CheckDocument, which compares the words of a cell in
    // order.
    if (layer.UsesAnything) uses.insert(uses.begin(), "*");
    out += "| " + Cell({layer.Name}) + " | " + Cell(layer.Folders) + " | " + Cell(uses) + " |\n";
  }
  return out;
}

// Goes by position: the nth row of the document has to describe the nth layer. A row that differs
// gives one finding, for the first of its cells that does.
std::vector<std::string> CheckDocument(std::string_view documentName, std::string_view document,
                                       const LayerTable& table) {
  const std::string name(documentName);
  std::vector<std::string> findings;
  bool inside = false, seen = false;
  int number = 0, header = 0;
  std::size_t row = 0;
  for (const std::string& raw : Split(document, '\n')) {
    ++number;
    const std::string_view line = Trim(raw);
    if (line == "<!-- layers.txt -->") {
      inside = seen = true;
      continue;
    }
    if (line == "<!-- /layers.txt -->") {
      inside = false;
      continue;
    }
    if (!inside || line.empty() || line.front() != '|') continue;
    // Only lines that begin with a bar get this far, so text between the opening marker and the
    // table does not upset the count.
    if (header++ < 2) continue;  // the header row and its separator
    const std::string at = name + ":" + std::to_string(number) + ": ";
    // With the leading bar kept, the first cell would be empty. A closing bar adds an empty cell
    // at the end, which is ignored like other text after the third cell.
    auto cells = Split(line.substr(1), '|');
    if (cells.size() < 3) {
      findings.push_back(at + "a row of the layer table has fewer than three cells");
      continue;
    }
    const auto layerName = CellWords(cells[0]);
    if (row >= table.Layers.size()) {
      findings.push_back(at + "the layer " + Cell(layerName) + " is not in the layer table");
      continue;
    }
    const Layer& layer = table.Layers[row++];
    std::vector<std::string> uses = layer.Uses;
    if (layer.UsesAnything) uses.insert(uses.begin(), "*");
    if (layerName != std::vector<std::string>{layer.Name})
      findings.push_back(at + "the row of " + Cell(layerName) + " stands where the layer table has " +
                         Cell({layer.Name}));
    else if (CellWords(cells[1]) != layer.Folders)
      findings.push_back(at + "the folders of " + Cell({layer.Name}) + " are " + Cell(layer.Folders) +
                         " in the layer table");
    else if (CellWords(cells[2]) != uses)
      findings.push_back(at + "the layers that " + Cell({layer.Name}) + " may use are " + Cell(uses) +
                         " in the layer table");
  }
  // Without an opening marker there is a single finding; otherwise each layer that no row has
  // reached is named as missing.
  if (!seen)
    findings.push_back(name +
                       ": no layer table between \"<!-- layers.txt -->\" and \"<!-- /layers.txt -->\"");
  else
    for (; row < table.Layers.size(); ++row)
      findings.push_back(name + ": the layer " + Cell({table.Layers[row].Name}) +
                         " is missing from its table");
  return findings;
}

}  // namespace ZibbleRaiders::Tools::Layering
