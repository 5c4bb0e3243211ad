/*
 * Keeps a state's entry, exit and signal points by name and wraps the regular expressions used to
 * pick binders. The three maps are separate, so an entry and an exit may share a name, but a
 * repeat within one map throws.
 */
#include "Kelvora/HSM/Runtime/Core.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <Zr/Exceptions.h>

namespace Kelvora::HSM {

void ThrowDuplicateKey(std::string_view key) {
  throw Zr::ArgumentException(fmt::format("An item with the same key has already been added. Key: {0}", key));
}

namespace {
template <class P>
void Insert(PointMap<P>& map, const std::string& name, P* point) {
  // emplace leaves the existing entry untouched when the name is taken, so the first point remains
  // registered after the throw.
  if (!map.emplace(name, point).second) ThrowDuplicateKey(name);
}
}  // namespace

void TransitionPoints::AddEntryPoint(const std::string& name, IEntryPoint* point) {
  Insert(m_entryPoints, name, point);
}
void TransitionPoints::AddExitPoint(const std::string& name, IExitPoint* point) {
  Insert(m_exitPoints, name, point);
}
void TransitionPoints::AddSignalPoint(const std::string& name, ISignalPoint* point) {
  Insert(m_signalPoints, name, point);
}
void TransitionPoints::Clear() {
  m_entryPoints.clear();
  m_exitPoints.clear();
  m_signalPoints.clear();
}

BinderPattern::BinderPattern(std::string_view pattern) : m_text(pattern) {
  RE2::Options options;
  // RE2 would otherwise log the error itself; here it reaches the caller through the exception
  // below.
  options.set_log_errors(false);
  auto re = std::make_shared<const RE2>(re2::StringPiece(m_text.data(), m_text.size()), options);
  if (!re->ok())
    throw BinderPatternException(fmt::format("Invalid binder pattern '{0}': {1}", m_text, re->error()));
  m_re = std::move(re);
}

bool BinderPattern::Matches(std::string_view name) const {
  // The pattern may match anywhere in the name: "Door" also matches "FrontDoor2", while "^Door$"
  // accepts only "Door".
  return RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), *m_re);
}

}  // namespace Kelvora::HSM
