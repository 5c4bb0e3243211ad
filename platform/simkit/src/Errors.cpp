/*
 * Turns the three simulation error types into plain functions, so callers can throw without
 * constructing the exception themselves.
 */
#include "simkit/Errors.h"

namespace Simkit {

void ThrowDivideByZero() { throw DivideByZeroError(); }
void ThrowArgumentOutOfRange(const char* paramName, const char* message) {
  throw ArgumentOutOfRangeError(paramName, message);
}
void ThrowInvalidOperation(const std::string& message) { throw InvalidOperationError(message); }

}  // namespace Simkit
