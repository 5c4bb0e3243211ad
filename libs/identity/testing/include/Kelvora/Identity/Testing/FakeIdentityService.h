/*
 * Answers the session getters straight from public fields, so a test assigns a field and the code
 * under test sees it at its next call. Nothing links the fields to the events: handlers are
 * dropped on subscription, and changing CurrentStatus raises no signal. Lookups and account
 * operations drop their callbacks, the failure ones too, so code that waits for an answer would
 * wait forever. The fields are plain and unlocked; set them before other threads read them.
 */
#pragma once
// A signed-in identity for tests of code that only reads the session: who is signed in, how,
// and with which access token. Everything else does nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>

namespace Kelvora::Identity::Testing {

class FakeIdentityService : public Client::Abstractions::IIdentityService {
 public:
  using Status = Client::Abstractions::Status;
  using LoginType = Client::Abstractions::LoginType;

  // Independent of the three fields below: setting it to SignedOut leaves the identity and the
  // token in place.
  Status CurrentStatus = Status::SignedIn;
  LoginType Login = LoginType::Guest;
  Client::Abstractions::Models::Identity Who{1001, "Alpha#123"};
  std::string Token = "token-a";

  Status ServiceStatus() const override { return CurrentStatus; }
  LoginType GetLoginType() const override { return Login; }
  Client::Abstractions::Models::Identity GetIdentity() const override { return Who; }
  // Built from Token at each call, so assigning the field rotates the token. The second part is
  // value-initialised and has no field to set it.
  Client::Abstractions::Models::AccessToken GetAccessToken() override { return {Token, {}}; }
  void EnsureServiceIsRunning() override {}

  void SubscribeAccountMarkedToBeDeleted(const Client::Abstractions::DateTimeHandler&) override {}
  void UnsubscribeAccountMarkedToBeDeleted(const Client::Abstractions::DateTimeHandler&) override {}
  void ChangeUsername(const std::string&, Client::Abstractions::Callback, Client::Abstractions::Callback,
                      Client::Abstractions::ErrorCallback) override {}
  void DeleteAccount(std::function<void(Client::Abstractions::UtcTime)>,
                     Client::Abstractions::ErrorCallback) override {}
  void SubscribeSignedIn(const Client::Abstractions::EventHandler&) override {}
  void UnsubscribeSignedIn(const Client::Abstractions::EventHandler&) override {}
  void SubscribeSignInFailed(const Client::Abstractions::SignInFailedHandler&) override {}
  void UnsubscribeSignInFailed(const Client::Abstractions::SignInFailedHandler&) override {}
  void SubscribeSignedOut(const Client::Abstractions::EventHandler&) override {}
  void UnsubscribeSignedOut(const Client::Abstractions::EventHandler&) override {}
  // Changes no field, so ServiceStatus gives the same value afterwards; a test that needs the
  // signed-out state assigns CurrentStatus itself.
  void SignOut() override {}
  void GetUsername(
      std::uint64_t, std::function<void(const std::string&)>,
      std::function<void(std::shared_ptr<Client::Abstractions::Providers::IUsernameFailureProvider>)>,
      bool) override {}
  void GetUsernames(
      const std::vector<std::uint64_t>&, std::function<void(const std::map<std::uint64_t, std::string>&)>,
      std::function<void(std::shared_ptr<Client::Abstractions::Providers::IUsernamesFailureProvider>)>,
      bool) override {}
  void ClearUsernameCache(const std::vector<std::uint64_t>&) override {}
  void GetUserId(
      const std::string&, std::function<void(std::uint64_t)>,
      std::function<void(std::shared_ptr<Client::Abstractions::Providers::IUserIdFailureProvider>)>)
      override {}
  void GetUserIds(
      const std::vector<std::string>&, std::function<void(const std::map<std::string, std::uint64_t>&)>,
      std::function<void(std::shared_ptr<Client::Abstractions::Providers::IUserIdsFailureProvider>)>)
      override {}
  // This and the three provider getters below return null, so a chained call such as
  // Guest()->SignIn(...) would dereference a null pointer.
  std::shared_ptr<Client::Abstractions::AccountProviders::Guest::IGuestAccount> Guest() override {
    return nullptr;
  }
  std::shared_ptr<Client::Abstractions::AccountProviders::Kelvora::IKelvoraAccount> Kelvora() override {
    return nullptr;
  }
  std::shared_ptr<Client::Abstractions::AccountProviders::Google::IGoogleAccount> Google() override {
    return nullptr;
  }
  std::shared_ptr<Client::Abstractions::AccountProviders::Apple::IAppleAccount> Apple() override {
    return nullptr;
  }
};

}  // namespace Kelvora::Identity::Testing
