#pragma once
// Bookkeeping shared by every block's routing (main thread only).
#include <memory>
#include <string>

namespace Kelvora::HSM::Detail {

// One routing step. The outermost step first drops what earlier routings retired; a step that
// enters a state pushes its path, and routing nested past the limit is raised as a cycle.
class RoutingScope {
public:
    explicit RoutingScope(const std::string* enteringPath = nullptr);
    ~RoutingScope();
    RoutingScope(const RoutingScope&) = delete;
    RoutingScope& operator=(const RoutingScope&) = delete;

private:
    bool m_pushed = false;
};

// Keeps an unloaded object until no routing is running: its code may still be on the stack.
void Retire(std::shared_ptr<void> object);

} // namespace Kelvora::HSM::Detail
