/*
 * Implements the account-check states and the rename request of the identity state machine. A
 * check state leaves as soon as it is entered: the shared base reads the current identity, asks
 * the subclass's Check and takes the true or the false exit. The rename request reads the wanted
 * name from a context looked up at initialization, refuses an empty or unchanged name on the spot
 * and otherwise hands it to the identity service. Its outcomes are written into that context
 * before the state is left.
 */
#include "ZibbleRaiders/HSM/Identity/Profile/ProfileStates.h"

#include <algorithm>

#include <Kelvora/HSM/Runtime/Attributes/ConnectionPointAttribute.h>

namespace ZibbleRaiders::HSM {

namespace Points = ::Kelvora::HSM::Attributes;

::Kelvora::HSM::ProvidedContextList NameChangeContext::ProvidedContext() {
  return {{Zr::TypeOf<INameChangeContext>(), ::Kelvora::HSM::ContextOf<INameChangeContext>(this)}};
}

// --- checks -------------------------------------------------------------------------------------

void AccountCheckState::Reflect(Zr::ClassBuilder<AccountCheckState>& c) {
  c.Name("ZibbleRaiders.HSM.AccountCheckState")
      .Base<Identity::IdentityStateBase>()
      .Inject<&AccountCheckState::m_identity>("m_identity")
      .Abstract();
}

// The answer is a snapshot: the identity is read once per entry, so a later change counts only
// when the state is entered again.
void AccountCheckState::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  Exit(Check(m_identity->GetIdentity()) ? m_true : m_false);
}

// The points are registered by the concrete classes, because the member pointers are formed
// through Class. Graph texts refer to the strings "Entry", "True" and "False", so changing one
// breaks the graphs that use it.
#define ZR_CHECK_STATE_POINTS(Class)                                    \
  .Point<&Class::m_entry>("m_entry", Points::StateInPoint, {"Entry"})   \
      .Point<&Class::m_true>("m_true", Points::StateOutPoint, {"True"}) \
      .Point<&Class::m_false>("m_false", Points::StateOutPoint, {"False"})

void CheckAccountLinks::Reflect(Zr::ClassBuilder<CheckAccountLinks>& c) {
  c.Name("ZibbleRaiders.HSM.CheckAccountLinks")
      .Base<AccountCheckState>() ZR_CHECK_STATE_POINTS(CheckAccountLinks);
}
void CheckGoogleAccountLink::Reflect(Zr::ClassBuilder<CheckGoogleAccountLink>& c) {
  c.Name("ZibbleRaiders.HSM.CheckGoogleAccountLink")
      .Base<AccountCheckState>() ZR_CHECK_STATE_POINTS(CheckGoogleAccountLink);
}
void CheckHasDefaultName::Reflect(Zr::ClassBuilder<CheckHasDefaultName>& c) {
  c.Name("ZibbleRaiders.HSM.CheckHasDefaultName")
      .Base<AccountCheckState>() ZR_CHECK_STATE_POINTS(CheckHasDefaultName);
}
#undef ZR_CHECK_STATE_POINTS

bool CheckHasDefaultName::Check(
    const ::Kelvora::Identity::Client::Abstractions::Models::Identity& identity) const {
  // The post-fix goes first, so "Guest#4711" is compared as "guest".
  std::string name = WithoutPostFix(identity.Username);
  // Lowers A to Z by arithmetic, so the locale has no influence and bytes outside that range pass
  // unchanged.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
  return name == "guest";
}

// --- name change --------------------------------------------------------------------------------

void RequestNameChange::Reflect(Zr::ClassBuilder<RequestNameChange>& c) {
  c.Name("ZibbleRaiders.HSM.RequestNameChange")
      .Base<Identity::IdentityStateBase>()
      .Inject<&RequestNameChange::m_identity>("m_identity")
      .Inject<&RequestNameChange::m_localization>("m_localization")
      .Point<&RequestNameChange::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&RequestNameChange::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&RequestNameChange::m_error>("m_error", Points::StateOutPoint, {"Error"});
}

void RequestNameChange::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  // Looked up once here; Finish and OnStateEnter then use the pointer without a check, so the
  // assertion has to come first.
  m_context = FindContext<INameChangeContext>();
  Zr::Assert(m_context != nullptr, "Unable to retrieve INameChangeContext");
}

std::string RequestNameChange::Localized(const char* key) const {
  return m_localization->GetLocalizedString("General", key);
}

void RequestNameChange::Finish(std::string message, bool success) {
  // The message is stored before Exit, since the state entered next may read it. Success passes an
  // empty text, which replaces the message of an earlier refusal.
  m_context->SetResultMessage(std::move(message));
  Exit(success ? m_success : m_error);
}

void RequestNameChange::OnStateEnter(::Kelvora::HSM::IEntryPoint*) {
  const std::string username = m_context->NewName();
  if (username.empty()) return Finish(Localized("NameEmptyError"), false);
  // The comparison is case-sensitive: "NEO" against "Neo#0001" counts as a new name and is sent.
  if (username == WithoutPostFix(m_identity->GetIdentity().Username))
    return Finish(Localized("NameSameError"), false);
  // The callbacks capture this and can run long after this method has returned, which is why each
  // one is wrapped in WhileEntered.
  m_identity->ChangeUsername(username, WhileEntered([this] { Finish({}, true); }),
                             WhileEntered([this] { Finish(Localized("NameProfanityError"), false); }),
                             WhileEntered([this](std::int64_t status, const std::string& error) {
                               // This refusal is recognised by its text and not by its status;
                               // other errors show the status number in a general message.
                               if (error.find("Special characters are not allowed") != std::string::npos)
                                 return Finish(Localized("NameSpecialCharError"), false);
                               Finish(m_localization->Format("General", "SomethingWentWrongWithCode", status),
                                      false);
                             }));
}

}  // namespace ZibbleRaiders::HSM
