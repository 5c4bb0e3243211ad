/*
 * Keeps one process-wide clipboard text behind a mutex, or passes reads and writes to installed
 * backend functions. Each direction checks its own function, so a backend with only one of them
 * leaves the other on the built-in text.
 */
#include "Zr/Services/Platform/Clipboard.h"

#include <mutex>

namespace Zr::Services {

namespace {
struct ClipboardState {
  std::mutex mutex;
  std::string text;
  std::function<void(const std::string&)> write;
  std::function<std::string()> read;
};
ClipboardState& State() {
  static ClipboardState state;
  return state;
}
}  // namespace

void SetClipboardText(std::string text) {
  auto& s = State();
  std::unique_lock lock(s.mutex);
  if (s.write) {
    // Copied and then called unlocked, so a backend that calls back into these functions doesn't
    // deadlock and a concurrent SetClipboardBackend can't destroy the function during the call.
    auto write = s.write;
    lock.unlock();
    write(text);
    return;
  }
  s.text = std::move(text);
}

std::string GetClipboardText() {
  auto& s = State();
  std::unique_lock lock(s.mutex);
  if (s.read) {
    auto read = s.read;
    lock.unlock();
    return read();
  }
  return s.text;
}

void SetClipboardBackend(std::function<void(const std::string&)> write, std::function<std::string()> read) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.write = std::move(write);
  s.read = std::move(read);
}

}  // namespace Zr::Services
