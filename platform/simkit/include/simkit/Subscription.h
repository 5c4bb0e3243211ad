/*
 * Owns one clean-up callback and runs it at most once: on Dispose, on destruction, or when another
 * subscription is moved over it.
 */
#pragma once
#include <functional>
#include <utility>

namespace Simkit {

// Disposes a callback subscription when disposed or destroyed.
class CallbackSubscription {
 public:
  CallbackSubscription() = default;
  explicit CallbackSubscription(std::function<void()> dispose) : m_dispose(std::move(dispose)) {}
  CallbackSubscription(CallbackSubscription&& other) noexcept : m_dispose(std::move(other.m_dispose)) {
    // A moved-from std::function has an unspecified value, so it is cleared to keep two owners
    // from running one callback.
    other.m_dispose = nullptr;
  }
  CallbackSubscription& operator=(CallbackSubscription&& other) noexcept {
    if (this != &other) {
      Dispose();
      m_dispose = std::move(other.m_dispose);
      other.m_dispose = nullptr;
    }
    return *this;
  }
  CallbackSubscription(const CallbackSubscription&) = delete;
  CallbackSubscription& operator=(const CallbackSubscription&) = delete;
  ~CallbackSubscription() { Dispose(); }
  void Dispose() {
    if (m_dispose) {
      // Emptied before the call, so a callback that disposes this subscription again finds
      // nothing.
      auto d = std::move(m_dispose);
      m_dispose = nullptr;
      d();
    }
  }

 private:
  std::function<void()> m_dispose;
};

}  // namespace Simkit
