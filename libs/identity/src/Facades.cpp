/*
 * Wires the facade objects to the events of the parts they are built from. Identities listens to
 * the session handler, and IdentityService listens to the sign-in and to Identities, so it does
 * not subscribe to the session handler here itself. Each constructor checks its parts, then
 * subscribes; each destructor removes exactly those subscriptions. The handlers are bound to the
 * bare object address, so the pairs must stay matched.
 */
#include "Kelvora/Identity/Client/Identities.h"
#include "Kelvora/Identity/Client/IdentityService.h"

namespace Kelvora::Identity::Client {

Identities::Identities(std::shared_ptr<Usernames> usernames, std::shared_ptr<UserIds> userIds,
                       std::shared_ptr<SessionHandler> sessionHandler, std::shared_ptr<UserCache> userCache)
    : m_usernames(std::move(usernames)),
      m_userIds(std::move(userIds)),
      m_sessionHandler(std::move(sessionHandler)),
      m_userCache(std::move(userCache)) {
  // The checks look at the members, since the parameters have been moved from. They come before
  // the subscription because a constructor that throws gets no destructor call, and a handler
  // bound by then would point to a dead object.
  if (!m_usernames) throw Zr::ArgumentNullException("usernames");
  if (!m_userIds) throw Zr::ArgumentNullException("userIds");
  if (!m_sessionHandler) throw Zr::ArgumentNullException("sessionHandler");
  if (!m_userCache) throw Zr::ArgumentNullException("userCache");
  // The handler holds `this` without owning it, so the subscription does not keep this object
  // alive.
  m_sessionHandler->SubscribeAccountMarkedToBeDeleted(
      Abstractions::DateTimeHandler::Bind<&Identities::OnAccountMarkedToBeDeleted>(this));
}

Identities::~Identities() {
  // Binding the same method and object again names the subscription to remove. The session handler
  // is still valid here, because members are destroyed only after the destructor's body.
  m_sessionHandler->UnsubscribeAccountMarkedToBeDeleted(
      Abstractions::DateTimeHandler::Bind<&Identities::OnAccountMarkedToBeDeleted>(this));
}

IdentityService::IdentityService(std::shared_ptr<Status> status, std::shared_ptr<Client::SignIn> signIn,
                                 std::shared_ptr<Identities> identities, std::shared_ptr<GuestAccount> guest,
                                 std::shared_ptr<KelvoraAccount> kelvora,
                                 std::shared_ptr<GoogleAccount> google, std::shared_ptr<AppleAccount> apple,
                                 std::shared_ptr<UserCache> userCache,
                                 std::shared_ptr<SessionHandler> sessionHandler)
    : m_status(std::move(status)),
      m_signIn(std::move(signIn)),
      m_identities(std::move(identities)),
      m_guest(std::move(guest)),
      m_kelvora(std::move(kelvora)),
      m_google(std::move(google)),
      m_apple(std::move(apple)),
      m_userCache(std::move(userCache)),
      m_sessionHandler(std::move(sessionHandler)) {
  // All nine parts are required, including those not used in this constructor, and all are checked
  // before the first subscription.
  if (!m_status) throw Zr::ArgumentNullException("status");
  if (!m_identities) throw Zr::ArgumentNullException("identities");
  if (!m_userCache) throw Zr::ArgumentNullException("userCache");
  if (!m_sessionHandler) throw Zr::ArgumentNullException("sessionHandler");
  if (!m_guest) throw Zr::ArgumentNullException("guest");
  if (!m_kelvora) throw Zr::ArgumentNullException("kelvora");
  if (!m_google) throw Zr::ArgumentNullException("google");
  if (!m_apple) throw Zr::ArgumentNullException("apple");
  if (!m_signIn) throw Zr::ArgumentNullException("signIn");
  m_signIn->SubscribeSignedIn(Abstractions::EventHandler::Bind<&IdentityService::OnSignedIn>(this));
  m_signIn->SubscribeSignedOut(Abstractions::EventHandler::Bind<&IdentityService::OnSignedOut>(this));
  m_signIn->SubscribeSignInFailed(
      Abstractions::SignInFailedHandler::Bind<&IdentityService::OnSignInFailed>(this));
  // Taken from Identities and not from m_sessionHandler, although both are at hand.
  m_identities->SubscribeAccountMarkedToBeDeleted(
      Abstractions::DateTimeHandler::Bind<&IdentityService::OnAccountMarkedToBeDeleted>(this));
}

// Mirrors the constructor's four subscriptions; one added there needs its counterpart here. The
// shared pointers keep the sign-in and Identities alive until this body has finished.
IdentityService::~IdentityService() {
  m_signIn->UnsubscribeSignedIn(Abstractions::EventHandler::Bind<&IdentityService::OnSignedIn>(this));
  m_signIn->UnsubscribeSignedOut(Abstractions::EventHandler::Bind<&IdentityService::OnSignedOut>(this));
  m_signIn->UnsubscribeSignInFailed(
      Abstractions::SignInFailedHandler::Bind<&IdentityService::OnSignInFailed>(this));
  m_identities->UnsubscribeAccountMarkedToBeDeleted(
      Abstractions::DateTimeHandler::Bind<&IdentityService::OnAccountMarkedToBeDeleted>(this));
}

}  // namespace Kelvora::Identity::Client
