// crash_child <record file> <null | throw | abort>: installs the native crash handler and dies the
// way it is told.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Kelvora/CrashReporting/NativeCrashHandler.h"
#include "Zr/Exceptions.h"

namespace {

// A real fault, not a sanitizer report: the sanitizers would stop at the null store first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void StoreThroughNull(volatile int* target) {
  *target = 42;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_child <record file> <null | throw | abort>\n");
    return 2;
  }
  Kelvora::CrashReporting::NativeCrashHandler::Install(argv[1]);
  if (std::strcmp(argv[2], "null") == 0) {
    volatile int* target = nullptr;
    StoreThroughNull(target);
  } else if (std::strcmp(argv[2], "throw") == 0) {
    throw Zr::InvalidOperationException("Lost the match state of player@example.com");
  } else if (std::strcmp(argv[2], "abort") == 0) {
    std::abort();
  }
  return 0;
}
