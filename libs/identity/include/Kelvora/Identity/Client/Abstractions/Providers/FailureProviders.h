/*
 * Lets a failure travel as one object whose receiver supplies a callback per case, instead of
 * decoding status codes itself. Each interface pairs its operation's specific outcomes with a
 * general onError, which gets the status and message for the rest. The single lookups report back
 * the one name or id that was missing, the batch lookups both the found and the missing ones.
 */
#pragma once
// What a failed operation tells its caller: each provider's ProvideFailure calls exactly one of
// the callbacks given to it (a callback that is not given is skipped).
#include <cstdint>
#include <functional>
#include <string>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/Callbacks.h"

namespace Kelvora::Identity::Client::Abstractions::Providers {

class ISignInFailureProvider {
 public:
  virtual ~ISignInFailureProvider() = default;
  // Because a missing callback is skipped, passing only onError leaves a wrong password
  // unreported: the provider picks onInvalidCredentials, finds nothing there and does not fall
  // back to onError.
  virtual void ProvideFailure(Callback onInvalidCredentials, Callback onRequiresEmailVerification,
                              std::function<void(const std::string& verificationId)> onVerificationIdReceived,
                              ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<ISignInFailureProvider>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Providers.ISignInFailureProvider").Interface();
  }
};

class IAccountLinkFailureProvider {
 public:
  virtual ~IAccountLinkFailureProvider() = default;
  // The conflict case means the platform account already belongs to another account, so it is kept
  // apart from bad credentials, where a new credential could help.
  virtual void ProvideFailure(Callback onInvalidCredentials, Callback onAccountIsLinkedToDifferentAccount,
                              ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<IAccountLinkFailureProvider>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Providers.IAccountLinkFailureProvider").Interface();
  }
};

class IUserIdFailureProvider {
 public:
  virtual ~IUserIdFailureProvider() = default;
  virtual void ProvideFailure(std::function<void(const std::string& username)> onNotFound,
                              ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<IUserIdFailureProvider>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Providers.IUserIdFailureProvider").Interface();
  }
};

class IUserIdsFailureProvider {
 public:
  virtual ~IUserIdsFailureProvider() = default;
  // Not found does not mean nothing was found: check the map before dropping the result.
  virtual void ProvideFailure(UserIdsFailureNotFound onNotFound, ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<IUserIdsFailureProvider>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Providers.IUserIdsFailureProvider").Interface();
  }
};

class IUsernameFailureProvider {
 public:
  virtual ~IUsernameFailureProvider() = default;
  virtual void ProvideFailure(std::function<void(std::uint64_t userId)> onNotFound,
                              ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<IUsernameFailureProvider>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Providers.IUsernameFailureProvider").Interface();
  }
};

class IUsernamesFailureProvider {
 public:
  virtual ~IUsernamesFailureProvider() = default;
  // For the ids 5 and 8 with only 5 known, onNotFound gets a map holding 5 with its name and a
  // list holding 8.
  virtual void ProvideFailure(UsernamesFailureNotFound onNotFound, ErrorCallback onError) = 0;
  static void Reflect(Zr::ClassBuilder<IUsernamesFailureProvider>& c) {
    c.Name("Kelvora.Identity.Client.Abstractions.Providers.IUsernamesFailureProvider").Interface();
  }
};

}  // namespace Kelvora::Identity::Client::Abstractions::Providers
