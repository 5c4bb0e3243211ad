#pragma once
// Helpers shared by the identity client's sources.
#include <string>
#include <string_view>
#include <utility>

#include <Zr/ReflectionJson.h>
#include <Zr/Services/Http.h>

#include "Kelvora/Identity/Requests/Module.h"

namespace Kelvora::Identity::Client::detail {

// The identity bodies carry their JSON names; read exact names first, then ignoring case, null as
// absent; enumerations as numbers.
inline const Zr::Json::Options& Wire() { return Requests::WireOptions(); }

inline constexpr const char* JsonContentType = "application/json; charset=utf-8";

template <class T>
std::string ToJson(const T& body) {
  return Zr::Json::ToText(body, Wire());
}

// The name of an HTTP status ("InternalServerError"), the number for one without a name here.
std::string StatusCodeName(int status);

// Calls `callback` when one was given.
template <class F, class... A>
void Invoke(const F& callback, A&&... args) {
  if (callback) callback(std::forward<A>(args)...);
}

// The message of the current exception (for failure texts and the log; never a token).
std::string CurrentExceptionText();

// An answer without a response body, for failures found before anything was sent.
inline Zr::Services::HttpResponse NoAnswer(std::string text) {
  return Zr::Services::HttpResponse::NoAnswer(Zr::Services::HttpFailure::Transport, std::move(text));
}

}  // namespace Kelvora::Identity::Client::detail

namespace Kelvora::Identity::Client::AccountProviders {
// The answer types the providers read, registered by the module.
void RegisterAccountProviderTypes(Zr::ModuleBuilder& m);
}  // namespace Kelvora::Identity::Client::AccountProviders
