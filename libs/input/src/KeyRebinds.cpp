/*
 * Keeps the binding overrides of each map in a file of its own. Save writes what the maps hold at
 * that moment, while TryLoad only returns the text and leaves applying it to the caller.
 */
#include "Kelvora/Engine/Input/KeyRebinds.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include <Zr/Files.h>

#include "Engine/DataFolder.h"

namespace Kelvora::Engine::Input {

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw Zr::Exception(fmt::format("Failed to {0} '{1}': {2}", what, path.string(), std::strerror(error)));
}

}  // namespace

KeyRebinds::KeyRebinds(std::shared_ptr<ActionMaps> actionMaps) : m_actionMaps(std::move(actionMaps)) {
  if (!m_actionMaps) throw Zr::ArgumentNullException("actionMaps");
}

std::filesystem::path KeyRebinds::FilePath(ActionContext context) {
  return Zr::Engine::PersistentDataPath() / fmt::format("inputBindings-{0}.json", ToString(context));
}

bool KeyRebinds::TryLoad(ActionContext context, std::string& json) const {
  json.clear();
  std::filesystem::path path = FilePath(context);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // Something other than a regular file at the path, such as a directory, is an error and not
    // the same as having no saved overrides.
    if (std::filesystem::exists(path, ec)) Fail("read", path, EISDIR);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  // EIO stands in when the failed open left errno at 0.
  if (!in) Fail("read", path, errno ? errno : EIO);
  std::ostringstream text;
  // An empty file inserts no characters, which sets failbit on text but not badbit on in, so it is
  // returned as empty text with true.
  text << in.rdbuf();
  if (in.bad()) Fail("read", path, EIO);
  json = std::move(text).str();
  return true;
}

void KeyRebinds::Save() const {
  for (auto& [context, map] : m_actionMaps->Maps())
    Zr::Files::WriteAtomically(FilePath(context), map->SaveBindingOverridesAsJson());
}

void KeyRebinds::Delete(ActionContext context) const {
  std::filesystem::path path = FilePath(context);
  std::error_code ec;
  // Removing an absent file leaves ec clear, so deleting twice is fine.
  std::filesystem::remove(path, ec);
  if (ec) Fail("delete", path, ec.value());
}

void KeyRebinds::Reset(ActionContext context) const {
  m_actionMaps->Get(context).RemoveAllBindingOverrides();
  Delete(context);
}

void KeyRebinds::ResetAll() const {
  for (auto& entry : m_actionMaps->Maps()) Reset(entry.first);
}

}  // namespace Kelvora::Engine::Input
