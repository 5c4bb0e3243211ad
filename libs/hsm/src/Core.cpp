// GCC 12 reports std::regex's own compiler internals as maybe-uninitialized when sanitizers are on
// (a known libstdc++ false positive); this file is where patterns are compiled.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Kelvora/HSM/Runtime/Core.h"

#include <fmt/format.h>

#include <Zr/Exceptions.h>

namespace Kelvora::HSM {

void ThrowDuplicateKey(std::string_view key) {
    throw Zr::ArgumentException(fmt::format("An item with the same key has already been added. Key: {0}", key));
}

namespace {
template <class P>
void Insert(PointMap<P>& map, const std::string& name, P* point) {
    if (!map.emplace(name, point).second) ThrowDuplicateKey(name);
}
} // namespace

void TransitionPoints::AddEntryPoint(const std::string& name, IEntryPoint* point) { Insert(m_entryPoints, name, point); }
void TransitionPoints::AddExitPoint(const std::string& name, IExitPoint* point) { Insert(m_exitPoints, name, point); }
void TransitionPoints::AddSignalPoint(const std::string& name, ISignalPoint* point) { Insert(m_signalPoints, name, point); }
void TransitionPoints::Clear() {
    m_entryPoints.clear();
    m_exitPoints.clear();
    m_signalPoints.clear();
}

std::regex MakePattern(std::string_view pattern) {
    try {
        return std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        throw Zr::FormatException(fmt::format("Invalid binder pattern '{0}': {1}", pattern, e.what()));
    }
}

} // namespace Kelvora::HSM
