#pragma once
// The one form of an authoring error: the asset and the member it is about.
#include <string>

#include <simkit/Errors.h>

namespace ZibbleRaiders::Simulation::Detail {

[[noreturn]] inline void FailMember(const char* kind, const std::string& path, const std::string& member,
                                    const std::string& message) {
  throw Simkit::FormatError(std::string(kind) + " \"" + path + "\": member \"" + member + "\": " + message);
}

}  // namespace ZibbleRaiders::Simulation::Detail
