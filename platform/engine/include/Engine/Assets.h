#pragma once
// Authored assets found by address or GUID: templates, scenes, texts and settings objects.
// File formats are described in README.md.
#include "Engine/Log.h"

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zr::Engine {

class World;
class GameObject;

class Asset {
 public:
  virtual ~Asset() = default;
  const std::string& Address() const noexcept { return m_address; }
  const std::string& Guid() const noexcept { return m_guid; }

 private:
  friend class AssetDatabase;
  std::string m_address;
  std::string m_guid;
};

// Plain text (the item catalogue, localisation tables, override defaults).
class TextAsset final : public Asset {
 public:
  explicit TextAsset(std::string text) : m_text(std::move(text)) {}
  const std::string& Text() const noexcept { return m_text; }
  static std::shared_ptr<TextAsset> FromText(std::string text, const std::string& address);

 private:
  std::string m_text;
};

namespace Detail {
struct TemplateNode;
}

// An object template: a tree of objects with their components and serialised fields.
// Its active flag is the root's; the flag is honoured by World::Instantiate.
class Template final : public Asset {
 public:
  // Objects nest at most this deep in authored text; deeper is a load error, since the
  // object tree is built and walked recursively.
  static constexpr int MaxDepth = 128;
  // Throws Zr::FormatException for malformed text, unknown component types and nesting
  // deeper than MaxDepth.
  static std::shared_ptr<Template> FromText(std::string text, const std::string& address);
  // A template of a live object (used to clone it); references to objects outside it are kept.
  static std::shared_ptr<Template> FromObject(const GameObject& object);

  bool ActiveSelf() const noexcept;
  void SetActive(bool active) noexcept;
  const std::string& Name() const noexcept;
  std::size_t ObjectCount() const noexcept;

  const Detail::TemplateNode& Root() const noexcept { return *m_root; }
  explicit Template(std::shared_ptr<Detail::TemplateNode> root);
  ~Template() override;

 private:
  std::shared_ptr<Detail::TemplateNode> m_root;
};

// A scene: a name and its root objects.
class SceneAsset final : public Asset {
 public:
  static std::shared_ptr<SceneAsset> FromText(std::string text, const std::string& address);
  const std::string& Name() const noexcept { return m_name; }
  const std::vector<std::shared_ptr<Template>>& Roots() const noexcept { return m_roots; }
  SceneAsset(std::string name, std::vector<std::shared_ptr<Template>> roots)
      : m_name(std::move(name)), m_roots(std::move(roots)) {}

 private:
  std::string m_name;
  std::vector<std::shared_ptr<Template>> m_roots;
};

// A settings object: an instance of a registered class with its serialised fields filled.
class ObjectAsset final : public Asset {
 public:
  static std::shared_ptr<ObjectAsset> FromText(std::string text, const std::string& address);
  const Zr::ObjectPtr& Value() const noexcept { return m_value; }
  template <class T>
  std::shared_ptr<T> As() const {
    return m_value.Cast<T>();
  }
  explicit ObjectAsset(Zr::ObjectPtr value) : m_value(std::move(value)) {}

 private:
  Zr::ObjectPtr m_value;
};

enum class AsyncStatus { None = 0, Succeeded = 1, Failed = 2 };

struct DownloadStatus {
  std::uint64_t TotalBytes = 0;
  std::uint64_t DownloadedBytes = 0;
  bool IsDone = false;
  float Percent() const noexcept {
    return TotalBytes == 0 ? (IsDone ? 1.0f : 0.0f)
                           : static_cast<float>(DownloadedBytes) / static_cast<float>(TotalBytes);
  }
};

class AssetDatabase;

namespace Detail {
struct LoadOperation {
  AssetDatabase* Database = nullptr;
  std::string Key;
  AsyncStatus Status = AsyncStatus::None;
  std::shared_ptr<Asset> Result;
  std::string Error;
  std::uint64_t Bytes = 0;
  bool Released = false;
  std::vector<std::function<void()>> Completed;
  std::shared_ptr<Asset> (*Parse)(const std::string& text, const std::string& address) = nullptr;
};
}  // namespace Detail

// Handle of an asynchronous load. It completes at the start of a later frame; each Completed
// callback runs exactly once (at once when added after completion).
template <class T>
class AssetHandle {
 public:
  AssetHandle() = default;
  explicit AssetHandle(std::shared_ptr<Detail::LoadOperation> op) : m_op(std::move(op)) {}

  bool IsValid() const noexcept { return m_op && !m_op->Released; }
  bool IsDone() const noexcept { return m_op && m_op->Status != AsyncStatus::None; }
  AsyncStatus Status() const noexcept { return m_op ? m_op->Status : AsyncStatus::None; }
  bool Succeeded() const noexcept { return Status() == AsyncStatus::Succeeded; }
  const std::string& Error() const noexcept {
    static const std::string none;
    return m_op ? m_op->Error : none;
  }
  std::shared_ptr<T> Result() const noexcept {
    return m_op && m_op->Status == AsyncStatus::Succeeded ? std::static_pointer_cast<T>(m_op->Result)
                                                          : nullptr;
  }
  float PercentComplete() const noexcept { return IsDone() ? 1.0f : 0.0f; }
  DownloadStatus GetDownloadStatus() const noexcept {
    return m_op ? DownloadStatus{m_op->Bytes, IsDone() ? m_op->Bytes : 0, IsDone()} : DownloadStatus{};
  }
  void OnCompleted(std::function<void(const AssetHandle&)> callback) const {
    if (!m_op) throw Zr::InvalidOperationException("Invalid asset handle");
    AssetHandle self = *this;
    if (IsDone()) {
      callback(self);
      return;
    }
    m_op->Completed.push_back([self, cb = std::move(callback)] { cb(self); });
  }
  // Blocks until the load is finished (loads are local) and returns the result.
  std::shared_ptr<T> WaitForCompletion() const;
  // Gives the reference back; unreferenced assets go at the next UnloadUnusedAssets.
  void Release();

 private:
  std::shared_ptr<Detail::LoadOperation> m_op;
};

class AssetDatabase {
 public:
  explicit AssetDatabase(World& world);
  ~AssetDatabase();

  // Folder of the authored content; its "catalog.json", when present, maps addresses and GUIDs
  // to files. Without a catalogue entry an address is read from "<root>/<address>.json" or,
  // for text, "<root>/<address>" and "<root>/<address>.txt".
  void SetContentRoot(std::filesystem::path root);
  const std::filesystem::path& ContentRoot() const noexcept { return m_root; }
  // Makes in-memory content loadable (tests, generated content).
  void AddText(const std::string& address, std::string text, const std::string& guid = {});
  // Makes a file outside the content folder loadable under an address (generated content);
  // it is read on first load.
  void AddFile(const std::string& address, std::filesystem::path file, const std::string& guid = {});
  // Adds every entry of "<folder>/index.json" ({"assets": [{"address": ..., "path": ...}]},
  // paths inside the folder) with AddFile: the content generated at build time. Returns the
  // number of assets; throws Zr::FormatException for a malformed index, Zr::KeyNotFoundException
  // when the folder has no index.
  std::size_t MountFolder(const std::filesystem::path& folder);

  bool Exists(const std::string& addressOrGuid) const;

  // Synchronous load; the result is cached until UnloadUnusedAssets finds it unreferenced.
  // Throws Zr::KeyNotFoundException for an unknown address and Zr::FormatException for bad content.
  template <class T>
  std::shared_ptr<T> Load(const std::string& addressOrGuid) {
    auto asset = LoadAny(addressOrGuid, &ParseAs<T>);
    auto typed = std::dynamic_pointer_cast<T>(asset);
    if (!typed) throw Zr::InvalidCastException("Asset '" + addressOrGuid + "' is of another type");
    return typed;
  }
  template <class T>
  AssetHandle<T> LoadAsync(const std::string& addressOrGuid) {
    return AssetHandle<T>(StartAsync(addressOrGuid, &ParseAs<T>));
  }

  // The database whose load is parsing an asset on this thread (so that an asset's text can
  // name other assets by address), or null.
  static AssetDatabase* Current() noexcept;

  // Drops cached assets that no handle holds and that nobody else keeps alive.
  std::size_t UnloadUnusedAssets();
  std::size_t LoadedCount() const noexcept { return m_cache.size(); }

  // Internal.
  void Complete(Detail::LoadOperation& op);
  void ReleaseHandle(Detail::LoadOperation& op);

 private:
  using Parser = std::shared_ptr<Asset> (*)(const std::string&, const std::string&);
  template <class T>
  static std::shared_ptr<Asset> ParseAs(const std::string& text, const std::string& address) {
    return T::FromText(text, address);
  }
  std::shared_ptr<Asset> LoadAny(const std::string& key, Parser parse);
  std::shared_ptr<Detail::LoadOperation> StartAsync(const std::string& key, Parser parse);
  void ProcessPending();
  struct Entry {
    std::string Address;
    std::string Guid;
    std::filesystem::path File;
    std::string Text;
    bool InMemory = false;
  };
  const Entry* FindEntry(const std::string& key) const;
  std::string ReadEntry(const Entry& e) const;

  World& m_world;
  std::filesystem::path m_root;
  std::map<std::string, Entry> m_entries;       // by address
  std::map<std::string, std::string> m_byGuid;  // GUID -> address
  struct Cached {
    std::shared_ptr<Asset> Value;
    int Handles = 0;
  };
  std::map<std::string, Cached> m_cache;  // by address
  std::vector<std::shared_ptr<Detail::LoadOperation>> m_pending;
  std::vector<std::string> m_parsing;  // addresses being parsed (nested loads), to refuse cycles
};

template <class T>
std::shared_ptr<T> AssetHandle<T>::WaitForCompletion() const {
  if (!m_op) throw Zr::InvalidOperationException("Invalid asset handle");
  if (!IsDone()) m_op->Database->Complete(*m_op);
  return Result();
}

template <class T>
void AssetHandle<T>::Release() {
  if (!m_op || m_op->Released) return;
  m_op->Database->ReleaseHandle(*m_op);
}

}  // namespace Zr::Engine
