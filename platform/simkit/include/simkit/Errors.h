#pragma once
// Error types raised by the simulation kit. The simulation raises, it never returns error codes.
#include <stdexcept>
#include <string>

namespace Simkit {

// Base of every kit error; a failure inside a frame update stops that update.
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DivideByZeroError : public SimulationError {
 public:
  DivideByZeroError() : SimulationError("Attempted to divide by zero.") {}
};

class ArgumentOutOfRangeError : public SimulationError {
 public:
  ArgumentOutOfRangeError(std::string paramName, const std::string& message)
      : SimulationError(message + " (Parameter '" + paramName + "')"), m_paramName(std::move(paramName)) {}
  const std::string& ParamName() const noexcept { return m_paramName; }

 private:
  std::string m_paramName;
};

class InvalidOperationError : public SimulationError {
 public:
  using SimulationError::SimulationError;
};

// Malformed authored text or serialised data.
class FormatError : public SimulationError {
 public:
  using SimulationError::SimulationError;
};

[[noreturn]] void ThrowDivideByZero();
[[noreturn]] void ThrowArgumentOutOfRange(const char* paramName, const char* message);
[[noreturn]] void ThrowInvalidOperation(const std::string& message);

}  // namespace Simkit
