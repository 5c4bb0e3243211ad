#include "ZibbleRaiders/HSM/Identity/GuestSignIn.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include <Engine/DataFolder.h>
#include <Zr/Files.h>

namespace ZibbleRaiders::HSM::Identity::Guest {

using ::Kelvora::Identity::Client::Abstractions::Status;
using ::Kelvora::Identity::Client::Abstractions::Providers::ISignInFailureProvider;

std::filesystem::path GuestSignIn::GuestCredentialsPath() {
  return Zr::Engine::PersistentDataPath() / "guest.dat";
}

void GuestSignIn::DeleteGuestCredentials() {
  std::error_code ec;
  std::filesystem::remove(GuestCredentialsPath(), ec);
  if (ec)
    throw Zr::Exception(
        fmt::format("Failed to delete '{0}': {1}", GuestCredentialsPath().string(), ec.message()));
}

bool GuestSignIn::TryGetGuestCredentials(std::string& guid) {
  guid.clear();
  const std::filesystem::path path = GuestCredentialsPath();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Zr::Exception(fmt::format("Failed to read '{0}'", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  guid = std::move(text).str();
  // An empty file holds no id: the player gets a new guest instead of a refused sign-in.
  return !guid.empty();
}

void GuestSignIn::SaveGuestCredentials(const std::string& guid) {
  Zr::Files::WriteAtomically(GuestCredentialsPath(), guid, Zr::Files::OwnerOnly);
}

void GuestSignIn::Reflect(Zr::ClassBuilder<GuestSignIn>& c) {
  c.Name("ZibbleRaiders.HSM.Identity.Guest.GuestSignIn")
      .Base<IdentityStateBase>()
      .Inject<&GuestSignIn::m_identityService>("m_identityService")
      .Point<&GuestSignIn::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&GuestSignIn::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&GuestSignIn::m_successDeletionCancelled>("m_successDeletionCancelled", Points::StateOutPoint,
                                                       {"Success - Account deletion cancelled"})
      .Point<&GuestSignIn::m_error>("m_error", Points::StateOutPoint, {"Error"});
}

void GuestSignIn::OnStateEnter(IEntryPoint*) {
  if (m_identityService->ServiceStatus() == Status::SignedIn) {
    Exit(m_success);
    return;
  }
  m_messagePopupContext = RequireContext<IMessagePopupContext>("IMessagePopupContext");
  std::string guid;
  if (TryGetGuestCredentials(guid))
    SignIn(guid);
  else
    Register();
}

void GuestSignIn::Fail(const std::string& header, const std::string& message) {
  m_messagePopupContext->SetHeader(header);
  m_messagePopupContext->SetMessage(message);
  Exit(m_error);
}

void GuestSignIn::Register() {
  m_identityService->Guest()->Register(WhileEntered([this](const std::string& guid) {
                                         SaveGuestCredentials(guid);
                                         SignIn(guid);
                                       }),
                                       WhileEntered([this](std::int64_t status, const std::string& error) {
                                         Fail("SignInFail", fmt::format("{0}: {1}", status, error));
                                       }));
}

void GuestSignIn::SignIn(const std::string& guid) {
  m_identityService->Guest()->SignIn(
      guid, WhileEntered([this](bool accountDeletionCancelled) {
        if (!accountDeletionCancelled) return Exit(m_success);
        m_messagePopupContext->SetHeader("AccountDeletionCancel");
        m_messagePopupContext->SetMessage("AccountDeletionCancelNotice");
        Exit(m_successDeletionCancelled);
      }),
      WhileEntered([this](const std::shared_ptr<ISignInFailureProvider>& failure) {
        failure->ProvideFailure(
            [this] {
              DeleteGuestCredentials();
              Fail("SignInFail!", "InvalidCredentials");
            },
            [] { throw Zr::InvalidOperationException("Unexpected state: verification required"); },
            [](const std::string&) {
              throw Zr::InvalidOperationException("Unexpected state: verification received");
            },
            [this](std::int64_t status, const std::string& error) {
              Fail("SignInFail", fmt::format("{0}: {1}", status, error));
            });
      }));
}

}  // namespace ZibbleRaiders::HSM::Identity::Guest
