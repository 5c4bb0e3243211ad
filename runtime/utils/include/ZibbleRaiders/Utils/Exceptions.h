#pragma once
// The client's two error types; they are the shared kinds of the base layer.
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Exceptions {

// Raised by every failed assertion of the client.
using AssertionFailedException = Zr::AssertionFailedException;
// Raised when an authored component that a part requires is missing.
using RequiredComponentMissingException = Zr::RequiredComponentMissingException;

}  // namespace ZibbleRaiders::Exceptions
