#pragma once
// Bookkeeping shared by every block's routing (main thread only).
#include <memory>
#include <string>

namespace Kelvora::HSM::Detail {

// One routing step. The outermost step first drops what earlier routings retired; a step that
// enters a state puts its path in the chain (a path already there is an authored cycle), and
// entries nested past the limit are an error.
class RoutingScope {
 public:
  explicit RoutingScope(const std::string* enteringPath = nullptr);
  ~RoutingScope();
  RoutingScope(const RoutingScope&) = delete;
  RoutingScope& operator=(const RoutingScope&) = delete;

 private:
  bool m_pushed = false;
};

// Keeps a state that left during its own entry in the chain while its exit's targets are
// entered; a path already in the chain is raised as a cycle.
void EnterChain(const std::string& path);
void LeaveChain();

// Keeps an unloaded object until no routing is running: its code may still be on the stack.
void Retire(std::shared_ptr<void> object);

}  // namespace Kelvora::HSM::Detail
