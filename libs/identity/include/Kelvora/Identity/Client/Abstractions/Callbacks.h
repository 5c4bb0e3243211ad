#pragma once
// Callback and handler shapes shared by the identity client's interfaces. Error callbacks take
// the HTTP status of the answer, or 0 when no answer arrived (transport, cancellation or parsing
// failure), and a message.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Zr/Delegate.h>

#include "Kelvora/Identity/Client/Abstractions/Models/Identity.h"

namespace Kelvora::Identity::Client::Abstractions {

using Models::UtcTime;

using Callback = std::function<void()>;
using ErrorCallback = std::function<void(std::int64_t statusCode, const std::string& message)>;

// Found users (name -> id) and the names not found.
using UserIdsFailureNotFound = std::function<void(const std::map<std::string, std::uint64_t>& found,
                                                  const std::vector<std::string>& notFound)>;
// Found users (id -> name) and the ids not found.
using UsernamesFailureNotFound = std::function<void(const std::map<std::uint64_t, std::string>& found,
                                                    const std::vector<std::uint64_t>& notFound)>;

// Event handlers are comparable delegates, so a handler added with Bind<&T::F>(this) can be
// removed with the same expression.
using EventHandler = Zr::Delegate<void()>;
using DateTimeHandler = Zr::Delegate<void(UtcTime)>;
using TextHandler = Zr::Delegate<void(const std::string&)>;
using ErrorHandler = Zr::Delegate<void(std::int64_t statusCode, const std::string& message)>;

}  // namespace Kelvora::Identity::Client::Abstractions
