#pragma once
// The identity service's bodies in the class registry, shared by the client and the local service.
#include <Zr/Reflection.h>
#include <Zr/ReflectionJson.h>

namespace Kelvora::Identity::Requests {

// The module "Kelvora.Identity.Requests": every body type, the containers they hold and the user
// id claim's form (a number or a string of digits).
const Zr::Module& Module();

// The wire form of these bodies: each member under its declared JSON name (exact, then ignoring
// case), null as absent, enumerations as numbers.
const Zr::Json::Options& WireOptions();

}  // namespace Kelvora::Identity::Requests
