#pragma once
// The identity client's public interfaces (the part other libraries call so far; the client
// itself and the rest of the family, sign-in and account providers among them, come with it).
#include <cstdint>

#include <Zr/Reflection.h>

#include "Kelvora/Identity/Client/Abstractions/Models/Identity.h"

namespace Kelvora::Identity::Client::Abstractions {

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

class IStatus {
public:
    virtual ~IStatus() = default;
    virtual Status ServiceStatus() const = 0;
    static void Reflect(Zr::ClassBuilder<IStatus>& c) { c.Name("Kelvora.Identity.Client.Abstractions.IStatus").Interface(); }
};

class IIdentity {
public:
    virtual ~IIdentity() = default;
    virtual LoginType GetLoginType() const = 0;
    virtual Models::Identity GetIdentity() const = 0;
    // When the token already expired by server time this restarts the refresh and still
    // returns the old token.
    virtual Models::AccessToken GetAccessToken() = 0;
    static void Reflect(Zr::ClassBuilder<IIdentity>& c) { c.Name("Kelvora.Identity.Client.Abstractions.IIdentity").Interface(); }
};

// The identity client's main interface, resolved from the root provider.
class IIdentityService : public virtual IStatus, public virtual IIdentity {
public:
    virtual void EnsureServiceIsRunning() = 0;
    static void Reflect(Zr::ClassBuilder<IIdentityService>& c) {
        c.Name("Kelvora.Identity.Client.Abstractions.IIdentityService").Interface().Base<IStatus>().Base<IIdentity>();
    }
};

} // namespace Kelvora::Identity::Client::Abstractions
