#pragma once
// Error types shared by every layer. Messages are formatted by the thrower with fmt, where the
// authored "{0}" placeholders are fmt positional arguments:
//   throw Zr::InvalidOperationException(fmt::format("Failed to resolve '{0}'", type.FullName()));
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace Zr {

// General error; every other kind derives from it so one catch handles them all.
class Exception : public std::runtime_error {
 public:
  Exception() : Exception(std::string{}) {}
  explicit Exception(std::string message) : std::runtime_error(message), m_message(std::move(message)) {}
  Exception(std::string message, std::exception_ptr inner)
      : std::runtime_error(message), m_message(std::move(message)), m_inner(std::move(inner)) {}

  const std::string& Message() const noexcept { return m_message; }
  // The error that caused this one, or null.
  const std::exception_ptr& InnerException() const noexcept { return m_inner; }
  // Short kind name for logs ("InvalidOperationException").
  virtual const char* KindName() const noexcept { return "Exception"; }

 private:
  std::string m_message;
  std::exception_ptr m_inner;
};

#define ZR_DECLARE_EXCEPTION(Name, Base)                             \
  class Name : public Base {                                         \
   public:                                                           \
    using Base::Base;                                                \
    Name() : Base(std::string{}) {}                                  \
    const char* KindName() const noexcept override { return #Name; } \
  };

ZR_DECLARE_EXCEPTION(InvalidOperationException, Exception)
ZR_DECLARE_EXCEPTION(InvalidCastException, Exception)
ZR_DECLARE_EXCEPTION(NotSupportedException, Exception)
ZR_DECLARE_EXCEPTION(FormatException, Exception)
ZR_DECLARE_EXCEPTION(KeyNotFoundException, Exception)
ZR_DECLARE_EXCEPTION(ArgumentException, Exception)
ZR_DECLARE_EXCEPTION(IndexOutOfRangeException, Exception)
ZR_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
// A failed assertion; the crash handling treats it as a crash.
ZR_DECLARE_EXCEPTION(AssertionFailedException, Exception)
// An authored component that a part requires is missing.
ZR_DECLARE_EXCEPTION(RequiredComponentMissingException, Exception)

// A required argument was missing (null / empty). Carries the parameter's name.
class ArgumentNullException : public ArgumentException {
 public:
  ArgumentNullException() : ArgumentException(std::string{}) {}
  explicit ArgumentNullException(std::string paramName)
      : ArgumentException("Value cannot be null. (Parameter '" + paramName + "')"),
        m_paramName(std::move(paramName)) {}
  ArgumentNullException(std::string paramName, std::string message)
      : ArgumentException(std::move(message)), m_paramName(std::move(paramName)) {}
  const std::string& ParamName() const noexcept { return m_paramName; }
  const char* KindName() const noexcept override { return "ArgumentNullException"; }

 private:
  std::string m_paramName;
};

// Throws AssertionFailedException with `message` when `condition` is false. A view, so that a
// passing check builds no string.
inline void Assert(bool condition, std::string_view message) {
  if (!condition) throw AssertionFailedException(std::string(message));
}

}  // namespace Zr
