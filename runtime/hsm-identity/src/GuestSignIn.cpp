/*
 * Gets a guest player signed in and reports the outcome through an exit of the state. Entry leaves
 * at once when the client is already signed in; otherwise the stored id goes straight to sign-in,
 * and without one a registration supplies the id, which is saved and then takes the same sign-in
 * path. Failures end in the error exit with a header and message left in the popup context. An id
 * refused as invalid is deleted, so a later entry registers afresh.
 */
#include "ZibbleRaiders/HSM/Identity/GuestSignIn.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include <Engine/DataFolder.h>
#include <Zr/Files.h>

namespace ZibbleRaiders::HSM::Identity::Guest {

using ::Kelvora::Identity::Client::Abstractions::Status;
using ::Kelvora::Identity::Client::Abstractions::Providers::ISignInFailureProvider;

namespace {

// The popup's "{status}: {reason}". Without an answer (status 0) the reason is the transport's
// own text (a libcurl message with addresses and timings): a player gets what happened instead.
std::string FailureMessage(std::int64_t status, const std::string& error) {
  if (status == 0) {
    std::string lower = error;
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
    // non-ASCII text can give where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
    // Tested before the list below, because a text can match both: "Connection timed out" contains
    // "connect" too, yet should give the timeout message.
    if (has("timed out")) return "0: The sign-in service did not answer in time. Please try again.";
    for (const char* transport :
         {"connect", "resolve", "reply", "recv failure", "send failure", "transfer closed", "peer",
          "returned nothing", "ssl", "shut down", "cancelled"})
      if (has(transport))
        return "0: Could not reach the sign-in service. Check your connection and try again.";
  }
  // Also reached with status 0 when no listed word matches, so an unfamiliar error keeps its own
  // text. For example, 503 with "Busy" gives "503: Busy".
  return fmt::format("{0}: {1}", status, error);
}

}  // namespace

std::filesystem::path GuestSignIn::GuestCredentialsPath() {
  return Zr::Engine::PersistentDataPath() / "guest.dat";
}

void GuestSignIn::DeleteGuestCredentials() {
  std::error_code ec;
  std::filesystem::remove(GuestCredentialsPath(), ec);
  // A file that is already missing leaves ec clear, so only a real failure to delete throws.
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
  // Throwing here keeps an existing but unreadable file from passing as "no id", which would make
  // OnStateEnter register a new guest and replace the stored one.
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
  // The popup context is not among the injected members; OnStateEnter looks it up.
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
  // Must precede both paths below, since their callbacks write to the context.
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
                                         // Saved before signing in, so if that sign-in fails for a
                                         // passing reason, the next entry reuses this guest
                                         // instead of registering another.
                                         SaveGuestCredentials(guid);
                                         SignIn(guid);
                                       }),
                                       WhileEntered([this](std::int64_t status, const std::string& error) {
                                         Fail("SignInFail", FailureMessage(status, error));
                                       }));
}

void GuestSignIn::SignIn(const std::string& guid) {
  m_identityService->Guest()->SignIn(
      guid, WhileEntered([this](bool accountDeletionCancelled) {
        if (!accountDeletionCancelled) return Exit(m_success);
        // Still a successful sign-in, but with its own exit and a notice for the popup; the texts
        // are set before Exit hands control on.
        m_messagePopupContext->SetHeader("AccountDeletionCancel");
        m_messagePopupContext->SetMessage("AccountDeletionCancelNotice");
        Exit(m_successDeletionCancelled);
      }),
      WhileEntered([this](const std::shared_ptr<ISignInFailureProvider>& failure) {
        failure->ProvideFailure(
            [this] {
              // Without the deletion, each later entry would read the same refused id and never
              // reach Register.
              DeleteGuestCredentials();
              Fail("SignInFail!", "InvalidCredentials");
            },
            [] { throw Zr::InvalidOperationException("Unexpected state: verification required"); },
            [](const std::string&) {
              throw Zr::InvalidOperationException("Unexpected state: verification received");
            },
            [this](std::int64_t status, const std::string& error) {
              // The file stays here: an unreachable service says nothing about the id, so the next
              // attempt uses it again.
              Fail("SignInFail", FailureMessage(status, error));
            });
      }));
}

}  // namespace ZibbleRaiders::HSM::Identity::Guest
