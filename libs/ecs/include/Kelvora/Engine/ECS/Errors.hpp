#pragma once
// Error kinds raised by the entity store and its collections: the shared platform error types,
// plus the one kind the shared set does not have.
#include <Zr/Exceptions.h>

namespace Kelvora::Engine::ECS {

using Exception = Zr::Exception;
using ArgumentException = Zr::ArgumentException;
using ArgumentNullException = Zr::ArgumentNullException;
// A negative index, an index beyond an array, or a write past the room made.
using ArgumentOutOfRangeException = Zr::ArgumentOutOfRangeException;
using InvalidCastException = Zr::InvalidCastException;
using InvalidOperationException = Zr::InvalidOperationException;
using NotSupportedException = Zr::NotSupportedException;
using KeyNotFoundException = Zr::KeyNotFoundException;

// Operations of the dictionary contracts that are deliberately left out.
ZR_DECLARE_EXCEPTION(NotImplementedException, Exception)

} // namespace Kelvora::Engine::ECS
