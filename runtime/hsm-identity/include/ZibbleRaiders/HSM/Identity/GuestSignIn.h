#pragma once
// The first-run road of every new player: register a guest, keep its id in "guest.dat" and sign
// in with it; later runs sign in with the stored id.
#include <filesystem>
#include <memory>
#include <string>

#include "ZibbleRaiders/HSM/Identity/IdentityStates.h"

namespace ZibbleRaiders::HSM::Identity::Guest {

class GuestSignIn final : public IdentityStateBase {
 public:
  // The persistent data folder joined with "guest.dat".
  static std::filesystem::path GuestCredentialsPath();
  // Deletes the file when it exists.
  static void DeleteGuestCredentials();
  // The stored guest id; false (and an empty id) without a file or with an empty one.
  static bool TryGetGuestCredentials(std::string& guid);
  // Replaces the file whole; readable by the owner only, since the id alone signs in.
  static void SaveGuestCredentials(const std::string& guid);

  static void Reflect(Zr::ClassBuilder<GuestSignIn>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  void Register();
  void SignIn(const std::string& guid);
  void Fail(const std::string& header, const std::string& message);

  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success;
  std::shared_ptr<IExitPoint> m_successDeletionCancelled;
  std::shared_ptr<IExitPoint> m_error;
  std::shared_ptr<IIdentityService> m_identityService;
  std::shared_ptr<IMessagePopupContext> m_messagePopupContext;
};

}  // namespace ZibbleRaiders::HSM::Identity::Guest
