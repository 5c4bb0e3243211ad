/*
 * Maps addresses and GUIDs to asset text in memory or on disk, parses it on demand and caches the
 * result by address. SetContentRoot, MountFolder, AddText and AddFile fill the entry table;
 * LoadAny resolves a key through FindEntry and falls back to loose files under the content root.
 * Asynchronous loads wait in m_pending until ProcessPending runs them through the same LoadAny at
 * a frame's start. Handle counts and outside references decide what UnloadUnusedAssets may drop.
 */
#include "Engine/Assets.h"
#include "Engine/World.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Zr::Engine {

namespace {
// Purely lexical: any ".." part is refused, even in "a/../b", which would stay inside. The root
// name test also refuses a Windows path such as "C:x", which is not absolute.
bool IsInside(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  for (auto& part : relative)
    if (part == "..") return false;
  return true;
}

bool ReadFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file sets a failure flag on ss, not the bad flag on in, so it counts as read with
  // empty text.
  if (in.bad()) return false;
  out = ss.str();
  return true;
}
}  // namespace

namespace {
// The database whose parser is running on this thread, or null outside a parse; LoadAny sets and
// restores it.
thread_local AssetDatabase* t_current = nullptr;
}  // namespace

AssetDatabase* AssetDatabase::Current() noexcept { return t_current; }

AssetDatabase::AssetDatabase(World& world) : m_world(world) {
  m_world.AddFrameStartHook([this] { ProcessPending(); });
}

AssetDatabase::~AssetDatabase() = default;

void AssetDatabase::SetContentRoot(std::filesystem::path root) {
  m_root = std::move(root);
  // In-memory entries survive a change of root, while file entries go, including those added by
  // AddFile or MountFolder. GUIDs left without an entry are dropped next.
  std::erase_if(m_entries, [](auto& e) { return !e.second.InMemory; });
  std::erase_if(m_byGuid, [this](auto& g) { return !m_entries.contains(g.second); });
  std::string text;
  // A catalog is optional: without one, loose files under the root can still be loaded by key.
  if (!ReadFile(m_root / "catalog.json", text)) return;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw Zr::FormatException(std::string("catalog.json: malformed JSON: ") + e.what());
  }
  auto assets = j.find("assets");
  if (assets == j.end() || !assets->is_array())
    throw Zr::FormatException("catalog.json: needs an \"assets\" array");
  // Entries are stored as they are checked, so those before a faulty one stay registered when this
  // throws. A repeated address replaces the earlier entry.
  for (auto& a : *assets) {
    if (!a.is_object() || !a.contains("address") || !a.contains("path") || !a["address"].is_string() ||
        !a["path"].is_string() || (a.contains("guid") && !a["guid"].is_string()))
      throw Zr::FormatException(
          "catalog.json: every asset needs \"address\" and \"path\" (and an optional \"guid\") as text");
    Entry e;
    e.Address = a["address"].get<std::string>();
    e.Guid = a.value("guid", std::string());
    std::filesystem::path rel = a["path"].get<std::string>();
    if (!IsInside(rel))
      throw Zr::FormatException(
          fmt::format("catalog.json: path of '{0}' leaves the content folder", e.Address));
    e.File = m_root / rel;
    if (!e.Guid.empty()) m_byGuid[e.Guid] = e.Address;
    m_entries[e.Address] = std::move(e);
  }
}

void AssetDatabase::AddText(const std::string& address, std::string text, const std::string& guid) {
  Entry e;
  e.Address = address;
  e.Guid = guid;
  e.Text = std::move(text);
  e.InMemory = true;
  if (!guid.empty()) m_byGuid[guid] = address;
  // Dropping the cached asset makes the next load parse the new text; holders of the old asset
  // keep it.
  m_cache.erase(address);
  m_entries[address] = std::move(e);
}

void AssetDatabase::AddFile(const std::string& address, std::filesystem::path file, const std::string& guid) {
  Entry e;
  e.Address = address;
  e.Guid = guid;
  e.File = std::move(file);
  if (!guid.empty()) m_byGuid[guid] = address;
  m_cache.erase(address);
  m_entries[address] = std::move(e);
}

// Returns the number of index items added, counting a repeated address each time. Unlike the
// content root's catalog, the index must exist.
std::size_t AssetDatabase::MountFolder(const std::filesystem::path& folder) {
  std::string text;
  if (!ReadFile(folder / "index.json", text))
    throw Zr::KeyNotFoundException(fmt::format("No index.json in '{0}'", folder.string()));
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("assets") || !j["assets"].is_array())
    throw Zr::FormatException(fmt::format("'{0}': the index needs an \"assets\" array", folder.string()));
  std::size_t count = 0;
  for (auto& a : j["assets"]) {
    if (!a.is_object() || !a.contains("address") || !a.contains("path") || !a["address"].is_string() ||
        !a["path"].is_string())
      throw Zr::FormatException(
          fmt::format("'{0}': every asset needs \"address\" and \"path\"", folder.string()));
    std::filesystem::path rel = a["path"].get<std::string>();
    if (!IsInside(rel))
      throw Zr::FormatException(fmt::format("'{0}': the path of '{1}' leaves the folder", folder.string(),
                                            a["address"].get<std::string>()));
    AddFile(a["address"].get<std::string>(), folder / rel, a.value("guid", std::string()));
    ++count;
  }
  return count;
}

// An address wins over an equal GUID.
const AssetDatabase::Entry* AssetDatabase::FindEntry(const std::string& key) const {
  if (auto it = m_entries.find(key); it != m_entries.end()) return &it->second;
  if (auto g = m_byGuid.find(key); g != m_byGuid.end())
    if (auto it = m_entries.find(g->second); it != m_entries.end()) return &it->second;
  return nullptr;
}

bool AssetDatabase::Exists(const std::string& key) const {
  if (FindEntry(key)) return true;
  if (m_root.empty() || !IsInside(key)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(m_root / (key + ".json"), ec) ||
         std::filesystem::is_regular_file(m_root / key, ec) ||
         std::filesystem::is_regular_file(m_root / (key + ".txt"), ec);
}

std::shared_ptr<Asset> AssetDatabase::LoadAny(const std::string& key, Parser parse) {
  const Entry* entry = FindEntry(key);
  // Caching under the entry's address lets a load by GUID and a load by address share one asset.
  const std::string address = entry ? entry->Address : key;
  if (auto it = m_cache.find(address); it != m_cache.end()) return it->second.Value;
  std::string text;
  bool found = false;
  if (entry) {
    if (entry->InMemory) {
      text = entry->Text;
      found = true;
    } else {
      found = ReadFile(entry->File, text);
    }
  } else if (!m_root.empty() && IsInside(key)) {
    // The first readable file wins: "ui/menu" tries "ui/menu.json", then "ui/menu", then
    // "ui/menu.txt".
    for (const char* ext : {".json", "", ".txt"}) {
      std::error_code ec;
      auto file = m_root / (key + ext);
      if (std::filesystem::is_regular_file(file, ec) && ReadFile(file, text)) {
        found = true;
        break;
      }
    }
  }
  if (!found) throw Zr::KeyNotFoundException(fmt::format("No asset at address '{0}'", key));
  // An asset's text may load the assets it names; a cycle of them could never finish.
  if (std::find(m_parsing.begin(), m_parsing.end(), address) != m_parsing.end())
    throw Zr::FormatException(
        fmt::format("Asset '{0}' refers to itself through the assets it names", address));
  // Parsers may call LoadAny again, so the scope nests: each level pushes its address and puts
  // back the previous current database. The destructor does this even when the parser throws, so a
  // failed load does not look like a cycle later.
  struct Parsing {
    AssetDatabase& Db;
    AssetDatabase* Previous;
    Parsing(AssetDatabase& db, const std::string& a) : Db(db), Previous(t_current) {
      t_current = &db;
      db.m_parsing.push_back(a);
    }
    ~Parsing() {
      Db.m_parsing.pop_back();
      t_current = Previous;
    }
  };
  std::shared_ptr<Asset> asset;
  {
    Parsing scope(*this, address);
    asset = parse(text, address);
  }
  asset->m_address = address;
  asset->m_guid = entry ? entry->Guid : std::string();
  // The asset is cached only after a successful parse, so a failed load is tried again next time.
  // It starts with no handles; Complete adds one for an asynchronous load.
  m_cache[address] = Cached{asset, 0};
  return asset;
}

std::shared_ptr<Detail::LoadOperation> AssetDatabase::StartAsync(const std::string& key, Parser parse) {
  auto op = std::make_shared<Detail::LoadOperation>();
  op->Database = this;
  op->Key = key;
  op->Parse = parse;
  m_pending.push_back(op);
  return op;
}

void AssetDatabase::Complete(Detail::LoadOperation& op) {
  // An operation finishes once; repeated calls neither load again nor rerun callbacks.
  if (op.Status != AsyncStatus::None) return;
  try {
    op.Result = LoadAny(op.Key, op.Parse);
    op.Status = AsyncStatus::Succeeded;
    auto& cached = m_cache[op.Result->Address()];
    // A handle released before the load finished is not counted, as ReleaseHandle had no count to
    // take back.
    if (!op.Released) ++cached.Handles;
  } catch (...) {
    op.Status = AsyncStatus::Failed;
    op.Error = ExceptionMessage(std::current_exception());
    m_world.Log().Exception(std::current_exception(), "loading '" + op.Key + "'");
  }
  std::erase_if(m_pending, [&](auto& p) { return p.get() == &op; });
  // The status is set and the callbacks are moved out before any runs, so a callback sees a
  // finished operation and cannot disturb the list being walked. They run after failures too, and
  // an error in one does not stop the rest.
  auto callbacks = std::move(op.Completed);
  op.Completed.clear();
  for (auto& cb : callbacks) {
    try {
      cb();
    } catch (...) {
      m_world.Log().Exception(std::current_exception(), "completion of loading '" + op.Key + "'");
    }
  }
}

void AssetDatabase::ProcessPending() {
  // The copy keeps each operation alive and the loop valid while Complete erases from m_pending.
  // Loads started by a callback wait for the next call.
  auto pending = m_pending;
  for (auto& op : pending) Complete(*op);
}

void AssetDatabase::ReleaseHandle(Detail::LoadOperation& op) {
  if (op.Released) return;
  op.Released = true;
  if (op.Status == AsyncStatus::Succeeded && op.Result) {
    auto it = m_cache.find(op.Result->Address());
    if (it != m_cache.end() && it->second.Handles > 0) --it->second.Handles;
  }
  op.Result.reset();
}

std::size_t AssetDatabase::UnloadUnusedAssets() {
  std::size_t removed = 0;
  for (auto it = m_cache.begin(); it != m_cache.end();) {
    // A use count of 1 means the cache holds the sole reference. An asset referenced by one
    // removed here may already have been passed over, and then goes on a later call.
    if (it->second.Handles == 0 && it->second.Value.use_count() == 1) {
      it = m_cache.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace Zr::Engine
