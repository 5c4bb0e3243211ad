/*
 * Defines how the identity protocol's bodies are read and written as JSON, and which user names
 * are acceptable. Callers pass WireOptions() to the JSON functions, while Module() registers the
 * bodies, the containers and the special codec for the user id claim. That codec accepts two
 * spellings of an id but writes only one.
 */
#include <charconv>

#include <nlohmann/json.hpp>

#include <Zr/ReflectionJson.h>

#include "Kelvora/Identity/Requests/Module.h"
#include "Kelvora/Identity/Requests/Requests.h"
#include "Kelvora/Identity/Requests/Responses.h"

namespace Kelvora::Identity::Requests {

namespace {

// The user id claim: a JSON number, or a string of decimal digits.
void ReadUserId(Zr::TypeId, void* address, const nlohmann::json& value, const Zr::Json::Options&) {
  // The cast is valid because Module() registers this codec for UserIdClaim alone.
  auto& claim = *static_cast<Requests::Models::UserIdClaim*>(address);
  // A negative number such as -5 or a fraction such as 5.0 is not of this kind; neither is it a
  // string, so it ends at the exception below.
  if (value.is_number_unsigned()) {
    claim.Value = value.get<std::uint64_t>();
    return;
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::uint64_t id = 0;
    // from_chars skips no blanks and accepts no sign, and it reports overflow in `ec`. The test on
    // `end` demands that the whole text was used: "42" gives 42, "42x" stops at the x and is
    // refused, and "18446744073709551616" is one too large for 64 bits and is refused as well.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
      claim.Value = id;
      return;
    }
  }
  // Also reached for null, booleans, objects and arrays; the claim keeps its previous value.
  throw Zr::FormatException("The user id is neither an unsigned number nor a string of decimal digits");
}

// Writes a number whichever form was read, so a claim read as "42" goes out as 42.
void WriteUserId(Zr::TypeId, const void* address, nlohmann::ordered_json& out, const Zr::Json::Options&) {
  out = static_cast<const Requests::Models::UserIdClaim*>(address)->Value;
}

}  // namespace

// Both limits are inclusive, and the length counts bytes, not characters.
bool UsernameConstraints::IsValid(std::string_view name) {
  if (name.size() < MinLength || name.size() > MaxLength) return false;
  // The ranges are spelled out so that the answer does not depend on the locale. Only ASCII
  // letters and digits pass: a space or an underscore fails, and so does each byte of a UTF-8
  // encoded "é".
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The static is built once, on the first call, and C++ makes that safe between threads. Callers
// may keep the reference.
const Zr::Json::Options& WireOptions() {
  static const Zr::Json::Options options = Zr::Json::Options::Wire(Zr::Json::Naming::AsDeclared);
  return options;
}

const Zr::Module& Module() {
  namespace R = Requests;
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Identity.Requests", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        // The bodies of the wire protocol.
        m.Class<R::RefreshRequestBody>().Class<R::ChangeNameRequestBody>().Class<R::LinkAccountRequestBody>();
        m.Class<R::LinkGoogleAccountRequestBody>().Class<R::LinkAppleAccountRequestBody>();
        m.Class<R::RegisterGuestRequestBody>()
            .Class<R::SignInGuestRequestBody>()
            .Class<R::RegisterKVAccountRequestBody>();
        m.Class<R::SigninKVAccountRequestBody>()
            .Class<R::UsernamesRequestBody>()
            .Class<R::UserIdsRequestBody>();
        m.Class<R::RelayRequestBody>();
        m.Class<R::Models::TokenData>().Class<R::Models::VerificationData>().Class<R::Models::IdToken>();
        m.Enum<R::Responses::Result>("Kelvora.Identity.Requests.Responses.Result",
                                     {{"Verified", R::Responses::Result::Verified},
                                      {"NonVerified", R::Responses::Result::NonVerified}});
        m.Class<R::Responses::RefreshResponseBody>().Class<R::Responses::ChangeNameResponseBody>();
        m.Class<R::Responses::DeleteAccountResponseBody>().Class<R::Responses::LinkAccountResponseBody>();
        m.Class<R::Responses::LinkGoogleAccountResponseBody>()
            .Class<R::Responses::LinkAppleAccountResponseBody>();
        m.Class<R::Responses::NamesResponseBody::Success>().Class<R::Responses::NamesResponseBody::Failure>();
        m.Class<R::Responses::UserIdsResponseBody::Success>()
            .Class<R::Responses::UserIdsResponseBody::Failure>();
        m.Class<R::Responses::SignInResponseBody>();
        // Registers the open template with its one parameter; the two concrete forms in use, for
        // token data and verification data, follow as classes of their own.
        m.GenericDefinition<R::Responses::SignInResponseBodyOf>(
            "Kelvora.Identity.Requests.Responses.SignInResponseBody`1", 1);
        m.Class<R::Responses::SignInResponseBodyOf<R::Models::TokenData>>();
        m.Class<R::Responses::SignInResponseBodyOf<R::Models::VerificationData>>();
        m.Class<R::Responses::RelayResponseBody::Success>()
            .Class<R::Responses::RelayResponseBody::Failure>()
            .Class<R::Responses::RelayResponseBody::Invalid>();
        // Replaces member-by-member handling for this type, so the claim is a bare value in the
        // JSON and not an object with a `Value` member.
        Zr::Json::RegisterCodec(Zr::TypeOf<R::Models::UserIdClaim>(), &ReadUserId, &WriteUserId);
        Zr::Json::RegisterContainer<std::optional<std::string>>();
        Zr::Json::RegisterContainer<std::vector<std::uint64_t>>();
        Zr::Json::RegisterContainer<std::vector<std::string>>();
        // The two maps are different types, one from id to name and the other from name to id, and
        // each needs its own entry.
        Zr::Json::RegisterContainer<std::map<std::uint64_t, std::string>>();
        Zr::Json::RegisterContainer<std::map<std::string, std::uint64_t>>();
        Zr::Json::RegisterContainer<std::optional<R::Models::TokenData>>();
        Zr::Json::RegisterContainer<std::optional<R::Models::VerificationData>>();
      });
}

}  // namespace Kelvora::Identity::Requests
