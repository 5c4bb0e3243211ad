#include "ZibbleRaiders/Utils/Extensions/SceneExtensions.h"

#include <vector>

namespace ZibbleRaiders::Utils::Extensions {

namespace {
bool Matches(std::string_view name, std::string_view child, bool endswith) {
    if (!endswith) return name == child;
    return name.size() >= child.size() && name.substr(name.size() - child.size()) == child;
}
} // namespace

::Engine::Transform* ExtensionMethods::FindChildRecursively(const ::Engine::Transform& transform, std::string_view child,
                                                            bool endswith) {
    for (std::size_t i = 0; i < transform.ChildCount(); ++i) {
        ::Engine::Transform& c = transform.GetChild(i);
        if (Matches(c.Name(), child, endswith)) return &c;
        if (::Engine::Transform* found = FindChildRecursively(c, child, endswith)) return found;
    }
    return nullptr;
}

std::string ExtensionMethods::GetFullHierarchy(const ::Engine::Transform& transform) {
    std::vector<const ::Engine::Transform*> chain;
    for (const ::Engine::Transform* t = &transform; t; t = t->Parent()) chain.push_back(t);
    std::string result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) result += '.';
        result += (*it)->Name();
    }
    return result;
}

} // namespace ZibbleRaiders::Utils::Extensions
