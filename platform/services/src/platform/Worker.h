#pragma once
// Runs completions of the desktop stand-ins on threads of their own, as the phone services do,
// and waits for them when the stand-in goes away.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Zr::Services::detail {

class Worker {
 public:
  ~Worker() { Join(); }
  void Run(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back(std::move(work));
  }
  void Join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      threads.swap(m_threads);
    }
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }

 private:
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
};

}  // namespace Zr::Services::detail
