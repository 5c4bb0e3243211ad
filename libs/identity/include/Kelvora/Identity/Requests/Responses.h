/*
 * Each body pairs plain data members with a static Reflect that registers the type's name and ties
 * each member to its JSON key, so adding a member means adding a Field entry as well. Where the
 * shape of an answer depends on its outcome, the outer struct holds no data and just groups nested
 * shapes such as Success and Failure; the reader has to pick one before parsing. Link and sign-in
 * bodies share members through inheritance, which Reflect repeats with a Base entry.
 */
#pragma once
// Answer bodies of the identity service, read under their JSON names; members not listed are
// ignored and listed members that are missing keep their empty value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Requests/Models.h"

namespace Kelvora::Identity::Requests::Responses {

using Models::UtcTime;

struct RefreshResponseBody {
  std::string AccessToken;
  std::string RefreshToken;
  UtcTime ExpiresAt{};
  static void Reflect(Zr::ClassBuilder<RefreshResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.RefreshResponseBody")
        .Field<&RefreshResponseBody::AccessToken>("access_token")
        .Field<&RefreshResponseBody::RefreshToken>("refresh_token")
        .Field<&RefreshResponseBody::ExpiresAt>("expires_at");
  }
};

struct ChangeNameResponseBody {
  std::string IdToken;
  static void Reflect(Zr::ClassBuilder<ChangeNameResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.ChangeNameResponseBody")
        .Field<&ChangeNameResponseBody::IdToken>("id_token");
  }
};

struct DeleteAccountResponseBody {
  UtcTime DeletionDate{};
  static void Reflect(Zr::ClassBuilder<DeleteAccountResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.DeleteAccountResponseBody")
        .Field<&DeleteAccountResponseBody::DeletionDate>("deletion_date");
  }
};

struct LinkAccountResponseBody {
  std::string IdToken;
  static void Reflect(Zr::ClassBuilder<LinkAccountResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.LinkAccountResponseBody")
        .Field<&LinkAccountResponseBody::IdToken>("id_token");
  }
};
// Adds no member of its own: the Base entry in Reflect brings in the id_token mapping of the
// parent. Without that entry IdToken would not be read for this type.
struct LinkGoogleAccountResponseBody : LinkAccountResponseBody {
  static void Reflect(Zr::ClassBuilder<LinkGoogleAccountResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.LinkGoogleAccountResponseBody")
        .Base<LinkAccountResponseBody>();
  }
};
struct LinkAppleAccountResponseBody : LinkAccountResponseBody {
  static void Reflect(Zr::ClassBuilder<LinkAppleAccountResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.LinkAppleAccountResponseBody")
        .Base<LinkAccountResponseBody>();
  }
};

struct NamesResponseBody {
  // Status 2xx.
  struct Success {
    // Keyed by user id with the name as value, the reverse of UserIdsResponseBody.
    std::map<std::uint64_t, std::string> Users;
    static void Reflect(Zr::ClassBuilder<Success>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.NamesResponseBody.Success").Field<&Success::Users>("users");
    }
  };
  // Status 404: some ids are unknown.
  struct Failure {
    // The part of the request that could be answered, so a 404 still carries usable names next to
    // the ids that failed.
    std::map<std::uint64_t, std::string> FoundUsers;
    std::vector<std::uint64_t> NotFoundUsers;
    static void Reflect(Zr::ClassBuilder<Failure>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.NamesResponseBody.Failure")
          .Field<&Failure::FoundUsers>("found_users")
          .Field<&Failure::NotFoundUsers>("not_found_users");
    }
  };
};

// Mirrors NamesResponseBody with key and value swapped: names are looked up and ids come back, so
// NotFoundUsers holds text here.
struct UserIdsResponseBody {
  struct Success {
    std::map<std::string, std::uint64_t> Users;
    static void Reflect(Zr::ClassBuilder<Success>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.UserIdsResponseBody.Success")
          .Field<&Success::Users>("users");
    }
  };
  struct Failure {
    std::map<std::string, std::uint64_t> FoundUsers;
    std::vector<std::string> NotFoundUsers;
    static void Reflect(Zr::ClassBuilder<Failure>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.UserIdsResponseBody.Failure")
          .Field<&Failure::FoundUsers>("found_users")
          .Field<&Failure::NotFoundUsers>("not_found_users");
    }
  };
};

enum class Result : std::int32_t { Verified = 0, NonVerified = 1 };

// The answer shared by every sign-in request.
struct SignInResponseBody {
  // Starts as Verified (0), so an answer without a "status" member reads as verified. Code that
  // picks the type of Data has to read this first.
  Result Status = Result::Verified;
  bool AccountDeletionCancelled = false;
  static void Reflect(Zr::ClassBuilder<SignInResponseBody>& c) {
    c.Name("Kelvora.Identity.Requests.Responses.SignInResponseBody")
        .Field<&SignInResponseBody::Status>("status")
        .Field<&SignInResponseBody::AccountDeletionCancelled>("account_deletion_cancelled");
  }
};

// T is TokenData (verified) or VerificationData (the e-mail address needs verifying).
template <class T>
struct SignInResponseBodyOf : SignInResponseBody {
  // Stays without a value when "data" is missing, which keeps that case apart from a T whose
  // members are all empty.
  std::optional<T> Data;
  static void Reflect(Zr::ClassBuilder<SignInResponseBodyOf>& c) {
    // The builder's type depends on T, so each member template call needs the word "template";
    // otherwise "<" would parse as less-than. GenericOf takes T in place of the fixed name text
    // the other bodies pass.
    c.template GenericOf<SignInResponseBodyOf, T>()
        .template Base<SignInResponseBody>()
        .template Field<&SignInResponseBodyOf::Data>("data");
  }
};

// The three shapes are told apart by ResultCode, preset to 1, 2 and 3 for Success, Failure and
// Invalid. Unlike the other bodies, the JSON keys here are spelled exactly like the members.
struct RelayResponseBody {
  struct Success {
    std::int32_t ResultCode = 1;
    std::string UserId;
    static void Reflect(Zr::ClassBuilder<Success>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.RelayResponseBody.Success")
          .Field<&Success::ResultCode>("ResultCode")
          .Field<&Success::UserId>("UserId");
    }
  };
  struct Failure {
    std::int32_t ResultCode = 2;
    std::string Message;
    static void Reflect(Zr::ClassBuilder<Failure>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.RelayResponseBody.Failure")
          .Field<&Failure::ResultCode>("ResultCode")
          .Field<&Failure::Message>("Message");
    }
  };
  struct Invalid {
    std::int32_t ResultCode = 3;
    std::string Message;
    static void Reflect(Zr::ClassBuilder<Invalid>& c) {
      c.Name("Kelvora.Identity.Requests.Responses.RelayResponseBody.Invalid")
          .Field<&Invalid::ResultCode>("ResultCode")
          .Field<&Invalid::Message>("Message");
    }
  };
};

}  // namespace Kelvora::Identity::Requests::Responses
