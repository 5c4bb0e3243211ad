/*
 * Splits the identity client's surface into small interfaces for status, signing in and out, the
 * player's own identity and lookups of other users, then joins them with the account providers in
 * IIdentityService. Requests take callbacks that belong to one call, while session changes reach
 * handlers added and removed through Subscribe and Unsubscribe pairs. Failed lookups and sign-ins
 * hand over a provider object, which the receiver asks through ProvideFailure which case applies.
 * Each interface also describes itself to reflection, so its bases are stated twice, in C++ and in
 * Reflect.
 */
#pragma once
// The identity client's public interfaces. Operations are asynchronous and report through
// callbacks; behind the engine adapter every callback and event arrives on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/AccountProviders/IAccountProviders.h"
#include "Kelvora/Identity/Client/Abstractions/Callbacks.h"
#include "Kelvora/Identity/Client/Abstractions/Models/Identity.h"
#include "Kelvora/Identity/Client/Abstractions/Providers/FailureProviders.h"

namespace Kelvora::Identity::Client::Abstractions {

// The values are written out, so a new state needs its own unused number and must not shift the
// others. SignedOut is 5 and not 0; a zero-initialised Status therefore reads as Uninitialized.
enum class Status : std::int32_t {
  Uninitialized = 0,
  SynchronizingTime = 1,
  TimeSynchronized = 2,
  UnableToConnect = 3,
  RefreshingAccessToken = 4,
  SignedOut = 5,
  SignedIn = 6,
};

// Which account kind the session was signed in with; Kelvora is the maker's e-mail account.
enum class LoginType : std::int32_t { None = 0, Guest = 1, Google = 2, Kelvora = 3, Apple = 4 };

// Enumerator names ("SignedIn", "Google"); the number as text for a value without a name.
std::string ToString(Status status);
std::string ToString(LoginType loginType);

using SignInFailedHandler =
    Zr::Delegate<void(const std::shared_ptr<Providers::ISignInFailureProvider>& failure)>;

// This interface offers no change event. ISignIn has events for signing in and out; other states,
// such as RefreshingAccessToken, have to be read here.
class IStatus {
 public:
  virtual ~IStatus() = default;
  virtual Status ServiceStatus() const = 0;
  static void Reflect(Zr::ClassBuilder<IStatus>& c) {
    // The registered name is a literal, so renaming the C++ class or moving its namespace does not
    // change it.
    c.Name("Kelvora.Identity.Client.Abstractions.IStatus").Interface();
  }
};

class IIdentity {
 public:
  virtual ~IIdentity() = default;
  // Raised with the date on which the account will be deleted, once the service confirmed it.
  virtual void SubscribeAccountMarkedToBeDeleted(const DateTimeHandler& handler) = 0;
  virtual void UnsubscribeAccountMarkedToBeDeleted(const DateTimeHandler& handler) = 0;
  virtual LoginType GetLoginType() const = 0;
  // Returned by value, so the caller holds a snapshot that a later change does not reach. Without
  // a session it equals a default Identity, with UserId 0 and no name.
  virtual Models::Identity GetIdentity() const = 0;
  // When the token already expired by server time this restarts the refresh and still
  // returns the old token.
  virtual Models::AccessToken GetAccessToken() = 0;
  // A rejected name has its own callback without a status or message, so a caller that handles
  // only onError does not learn of profanity.
  virtual void ChangeUsername(const std::string& username, Callback onSuccess, Callback onContainsProfanity,
                              ErrorCallback onError) = 0;
  // Success delivers a date, not the end of the account: the deletion is then scheduled for that
  // moment.
  virtual void DeleteAccount(std::function<void(UtcTime deletionDate)> onSuccess, ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<IIdentity>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.IIdentity").Interface();
  }
};

class ISignIn {
 public:
  virtual ~ISignIn() = default;
  virtual void SubscribeSignedIn(const EventHandler& handler) = 0;
  virtual void UnsubscribeSignedIn(const EventHandler& handler) = 0;
  // Handlers get a provider instead of a status and text, and pass their own callbacks to
  // ProvideFailure to tell a wrong credential from an unverified e-mail address.
  virtual void SubscribeSignInFailed(const SignInFailedHandler& handler) = 0;
  virtual void UnsubscribeSignInFailed(const SignInFailedHandler& handler) = 0;
  virtual void SubscribeSignedOut(const EventHandler& handler) = 0;
  virtual void UnsubscribeSignedOut(const EventHandler& handler) = 0;
  virtual void SignOut() = 0;
  static void Reflect(Zr::ClassBuilder<ISignIn>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.ISignIn").Interface();
  }
};

class IUsernames {
 public:
  virtual ~IUsernames() = default;
  virtual void GetUsername(
      std::uint64_t userId, std::function<void(const std::string& username)> onSuccess,
      std::function<void(std::shared_ptr<Providers::IUsernameFailureProvider>)> onFailure, bool useCache) = 0;
  // Results are keyed by id, not by position: asking for 7, 7 and 9 can give at most two entries.
  // The failure provider's not-found callback carries the found names as well, so a partial result
  // can still be used.
  virtual void GetUsernames(
      const std::vector<std::uint64_t>& userIds,
      std::function<void(const std::map<std::uint64_t, std::string>& users)> onSuccess,
      std::function<void(std::shared_ptr<Providers::IUsernamesFailureProvider>)> onFailure,
      bool useCache) = 0;
  virtual void ClearUsernameCache(const std::vector<std::uint64_t>& userIds) = 0;
  static void Reflect(Zr::ClassBuilder<IUsernames>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.IUsernames").Interface();
  }
};

class IUserIds {
 public:
  virtual ~IUserIds() = default;
  virtual void GetUserId(
      const std::string& username, std::function<void(std::uint64_t userId)> onSuccess,
      std::function<void(std::shared_ptr<Providers::IUserIdFailureProvider>)> onFailure) = 0;
  // Keyed by name, so repeated names share one entry and the map can be smaller than the request.
  // Unlike the name lookups, this one has no useCache switch.
  virtual void GetUserIds(
      const std::vector<std::string>& usernames,
      std::function<void(const std::map<std::string, std::uint64_t>& users)> onSuccess,
      std::function<void(std::shared_ptr<Providers::IUserIdsFailureProvider>)> onFailure) = 0;
  static void Reflect(Zr::ClassBuilder<IUserIds>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.IUserIds").Interface();
  }
};

// The bases are virtual so that a class reaching one of these interfaces by several paths still
// has a single subobject of it, and conversion to that interface stays unambiguous.
class IIdentities : public virtual IUsernames, public virtual IUserIds, public virtual IIdentity {
 public:
  static void Reflect(Zr::ClassBuilder<IIdentities>& c) {
    // The Base calls mirror the inheritance list above and must be kept in step with it.
    c.Name("Kelvora.Identity.Client.Abstractions.IIdentities")
        .Interface()
        .Base<IUsernames>()
        .Base<IUserIds>()
        .Base<IIdentity>();
  }
};

// The identity client's main interface, resolved from the root provider.
class IIdentityService : public virtual IStatus,
                         public virtual ISignIn,
                         public virtual IIdentities,
                         public virtual AccountProviders::IAccountProviders {
 public:
  // Returns nothing and takes no callback, so the effect can only be seen elsewhere, for example
  // through ServiceStatus.
  virtual void EnsureServiceIsRunning() = 0;
  static void Reflect(Zr::ClassBuilder<IIdentityService>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.IIdentityService")
        .Interface()
        .Base<IStatus>()
        .Base<ISignIn>()
        .Base<IIdentities>()
        .Base<AccountProviders::IAccountProviders>();
  }
};

}  // namespace Kelvora::Identity::Client::Abstractions
