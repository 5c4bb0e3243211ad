/*
 * Declares a logger interface with one call for each severity, describes it to the class registry
 * as abstract, and offers the accessor for the module it is registered in.
 */
#pragma once
#include <string>

#include "Zr/Reflection.h"

namespace Kelvora::Logging::Abstractions {

// The minimal logging base that libraries accept.
class Logger {
 public:
  // Virtual, so that an implementation can be deleted through a Logger pointer.
  virtual ~Logger() = default;
  virtual void Info(const std::string& message) = 0;
  virtual void Warning(const std::string& message) = 0;
  virtual void Error(const std::string& message) = 0;
  virtual void Fatal(const std::string& message) = 0;
  virtual void Debug(const std::string& message) = 0;

  static void Reflect(Zr::ClassBuilder<Logger>& c) {
    c.Name("Kelvora.Logging.Abstractions.Logger").Abstract();
  }
};

// The module "Kelvora.Logging.Abstractions".
const Zr::Module& Module();

}  // namespace Kelvora::Logging::Abstractions
