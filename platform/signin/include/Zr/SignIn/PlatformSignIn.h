#pragma once
// Platform sign-in: the layer our client stands on in place of the phone platform's own sign-in
// services. Google's games services give a one-time server auth code for the identity service;
// Apple's sign-in gives an id token. A backend is installed once at start-up; without one the
// Google sign-in reports an internal error and Apple's is not supported (as on Android).
#include <functional>
#include <memory>
#include <string>

namespace Zr::SignIn {

enum class SignInStatus { Success, InternalError, Canceled };

// The name of a status ("Canceled").
const char* ToString(SignInStatus status);

class IGamesSignIn {
 public:
  virtual ~IGamesSignIn() = default;
  // A sign-in the player sees; `done` receives how it ended.
  virtual void ManuallyAuthenticate(std::function<void(SignInStatus status)> done) = 0;
  // A one-time code for the game's server; empty when none could be had.
  virtual void RequestServerSideAccess(bool forceRefreshToken,
                                       std::function<void(const std::string& code)> done) = 0;
};

class IAppleSignIn {
 public:
  virtual ~IAppleSignIn() = default;
  virtual bool IsCurrentPlatformSupported() const = 0;
  // Exactly one of the three callbacks runs.
  virtual void LoginWithAppleId(std::function<void(const std::string& idToken)> success,
                                std::function<void(const std::string& error)> failure,
                                std::function<void()> cancelled) = 0;
  // Once per frame while the game runs.
  virtual void Update() = 0;
};

// Main thread, at start-up (tests: before and after each case). Null uninstalls.
void SetGamesSignIn(std::shared_ptr<IGamesSignIn> backend);
std::shared_ptr<IGamesSignIn> GamesSignIn();
void SetAppleSignIn(std::shared_ptr<IAppleSignIn> backend);
std::shared_ptr<IAppleSignIn> AppleSignIn();

}  // namespace Zr::SignIn
