#pragma once
// Shared helpers of the service layer's tests: a main thread to pump, keys made once.
#include <chrono>
#include <memory>
#include <thread>

#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Zr/Services/Http.h"
#include "Zr/Services/Tokens.h"

namespace ServicesTest {

using Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher;

// The test's own thread plays the main thread: completions run only while it drains.
class MainThread {
 public:
  MainThread() : m_dispatcher(std::make_shared<MainThreadDispatcher>()), m_id(std::this_thread::get_id()) {}
  Zr::Services::MainThreadPost Post() const { return Zr::Services::PostThrough(m_dispatcher); }
  bool IsCurrent() const { return std::this_thread::get_id() == m_id; }
  void Drain() { m_dispatcher->Drain(); }
  // Drains until `done` holds; false after `limit`.
  template <class Pred>
  bool PumpUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      Drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  std::shared_ptr<MainThreadDispatcher> m_dispatcher;
  std::thread::id m_id;
};

// RSA key generation is slow under the sanitizers: two keys per test program.
inline const Zr::Services::RsaKey& SigningKey() {
  static const Zr::Services::RsaKey key = Zr::Services::RsaKey::Generate(2048);
  return key;
}
inline const Zr::Services::RsaKey& OtherKey() {
  static const Zr::Services::RsaKey key = Zr::Services::RsaKey::Generate(2048);
  return key;
}

}  // namespace ServicesTest
