#pragma once
// What must never leave the device in telemetry or crash reports: signed tokens and e-mail
// addresses. Text that reaches those channels passes through RedactSecrets.
#include <string>
#include <string_view>

namespace Zr::Services {

// `text` with every signed token ("eyJ..." in three dot-separated parts, and whatever follows
// "Bearer ") replaced by "[token]" and every e-mail address by "[email]". Text without them is
// returned unchanged.
std::string RedactSecrets(std::string_view text);
// Whether RedactSecrets would change `text`.
bool ContainsSecrets(std::string_view text);

}  // namespace Zr::Services
