/*
 * Plain data carriers for the JSON bodies of identity requests. Each body struct pairs public
 * members with a static Reflect that ties every member pointer to its JSON key, so code working
 * from the class registry can read and write a body without knowing its type. The bodies check
 * nothing themselves: the name rules stand apart in UsernameConstraints, and a body accepts
 * whatever string is put in it. A member added to a struct also needs its own Field call, or the
 * registry does not know of it.
 */
#pragma once
// Request bodies of the identity service, members in wire order under their JSON names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Zr/Reflection.h>

namespace Kelvora::Identity::Requests {

// The service's rules for a user name; the client sends names as typed and the service refuses
// one that breaks them with an answer holding `FailureText`.
struct UsernameConstraints {
  static constexpr std::size_t MinLength = 1;
  static constexpr std::size_t MaxLength = 12;
  // The plus sign refuses an empty name but sets no upper bound: a 13-letter name matches the
  // pattern and breaks only MaxLength. An underscore or a space fails the pattern at any length.
  static constexpr std::string_view Pattern = "^[a-zA-Z0-9]+$";
  static constexpr std::string_view FailureText = "Special characters are not allowed";
  // True when `name` keeps the rules.
  static bool IsValid(std::string_view name);
};

struct RefreshRequestBody {
  // An empty optional and an empty string differ: with null written as absent, the first leaves
  // the key out, while the second is still a value.
  std::optional<std::string> RefreshToken;  // null when there is none
  static void Reflect(Zr::ClassBuilder<RefreshRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.RefreshRequestBody")
        .Field<&RefreshRequestBody::RefreshToken>("refresh_token");
  }
};

struct ChangeNameRequestBody {
  std::string NewUsername;
  static void Reflect(Zr::ClassBuilder<ChangeNameRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.ChangeNameRequestBody")
        .Field<&ChangeNameRequestBody::NewUsername>("new_username");
  }
};

struct LinkAccountRequestBody {
  std::string IdentityAccessToken;  // the raw current access token
  static void Reflect(Zr::ClassBuilder<LinkAccountRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.LinkAccountRequestBody")
        .Field<&LinkAccountRequestBody::IdentityAccessToken>("identity_access_token");
  }
};
// Adds no member of its own; the Base call links it to the inherited identity_access_token field,
// which is registered once in the parent.
struct LinkGoogleAccountRequestBody : LinkAccountRequestBody {
  static void Reflect(Zr::ClassBuilder<LinkGoogleAccountRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.LinkGoogleAccountRequestBody").Base<LinkAccountRequestBody>();
  }
};
struct LinkAppleAccountRequestBody : LinkAccountRequestBody {
  static void Reflect(Zr::ClassBuilder<LinkAppleAccountRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.LinkAppleAccountRequestBody").Base<LinkAccountRequestBody>();
  }
};

struct RegisterGuestRequestBody {
  std::string Username;
  static void Reflect(Zr::ClassBuilder<RegisterGuestRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.RegisterGuestRequestBody")
        .Field<&RegisterGuestRequestBody::Username>("username");
  }
};

struct SignInGuestRequestBody {
  std::string Guid;
  std::string Scope;
  static void Reflect(Zr::ClassBuilder<SignInGuestRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.SignInGuestRequestBody")
        .Field<&SignInGuestRequestBody::Guid>("guid")
        .Field<&SignInGuestRequestBody::Scope>("scope");
  }
};

struct RegisterKVAccountRequestBody {
  std::string Email;
  std::string Username;
  std::string Password;
  static void Reflect(Zr::ClassBuilder<RegisterKVAccountRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.RegisterKVAccountRequestBody")
        .Field<&RegisterKVAccountRequestBody::Email>("email")
        .Field<&RegisterKVAccountRequestBody::Username>("username")
        .Field<&RegisterKVAccountRequestBody::Password>("password");
  }
};

struct SigninKVAccountRequestBody {
  std::string Email;
  std::string Password;
  // Stays false unless the caller sets it, so a longer session has to be asked for explicitly.
  bool StaySignedIn = false;
  std::string Scope;
  static void Reflect(Zr::ClassBuilder<SigninKVAccountRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.SigninKVAccountRequestBody")
        .Field<&SigninKVAccountRequestBody::Email>("email")
        .Field<&SigninKVAccountRequestBody::Password>("password")
        .Field<&SigninKVAccountRequestBody::StaySignedIn>("stay_signed_in")
        .Field<&SigninKVAccountRequestBody::Scope>("scope");
  }
};

struct UsernamesRequestBody {
  std::vector<std::uint64_t> UserIds;
  static void Reflect(Zr::ClassBuilder<UsernamesRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.UsernamesRequestBody")
        .Field<&UsernamesRequestBody::UserIds>("user_ids");
  }
};

// Named for what is asked, not for what it holds: it carries names to be resolved to ids, while
// UsernamesRequestBody carries ids to be resolved to names.
struct UserIdsRequestBody {
  std::vector<std::string> Usernames;
  static void Reflect(Zr::ClassBuilder<UserIdsRequestBody>& c) {
    c.Name("Kelvora.Identity.Requests.UserIdsRequestBody").Field<&UserIdsRequestBody::Usernames>("usernames");
  }
};

// The realtime room service's check of an access token (the client neither sends nor reads it).
struct RelayRequestBody {
  std::string Token;
  static void Reflect(Zr::ClassBuilder<RelayRequestBody>& c) {
    // The key has a capital T, unlike the lower-case keys of the other bodies, so it must keep
    // this spelling when written.
    c.Name("Kelvora.Identity.Requests.RelayRequestBody").Field<&RelayRequestBody::Token>("Token");
  }
};

}  // namespace Kelvora::Identity::Requests
