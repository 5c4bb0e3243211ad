/*
 * Turns a fatal signal or an uncaught exception into a small text file and reads that file back on
 * a later start. Install fixes the path in static buffers and hooks both the signals and
 * std::terminate; OnFatalSignal and OnTerminate then go through Claim, which lets one of them
 * write. OnTerminate ends in abort, which comes back as SIGABRT on the same thread, finds the
 * record claimed and goes straight to Die. TakePendingRecord parses the lines that WriteRecord
 * writes, so the two must change together.
 */
#include "Kelvora/CrashReporting/NativeCrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

#include "Zr/Exceptions.h"
#include "Zr/Services/Platform/Redaction.h"

namespace Kelvora::CrashReporting {

namespace {

// Everything the handler touches is reserved here, before any crash.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
char g_path[4096];
// The spare bytes hold the suffix: the longest accepted path has 4095 characters, which with
// ".tmp" and the terminator takes 4100 of the 4104 bytes.
char g_tempPath[4096 + 8];
char g_message[2048];
void* g_frames[128];
alignas(16) char g_stack[64 * 1024];
// Shares its index with kSignals: Install fills entry i and Uninstall puts it back.
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_installed{false};
std::atomic<int> g_claimed{0};
std::atomic<long> g_claimer{0};

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

void WriteAll(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked for, so the loop moves on by n. An interrupted call is
    // repeated; any other failure drops the rest of the text.
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}
void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }
void WriteHex(int fd, std::uintptr_t value) {
  char digits[2 + 2 * sizeof value + 1];
  // Digits come out lowest first, so the buffer is filled from its end: 0x1f stores 'f', '1', 'x',
  // '0'. The loop body runs once even for zero, which gives "0x0".
  char* p = digits + sizeof digits - 1;
  *p = '\0';
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  *--p = 'x';
  *--p = '0';
  WriteText(fd, p);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
  }
  return "SIGNAL";
}
const char* SignalText(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGBUS:
      return "Bus error";
    case SIGILL:
      return "Illegal instruction";
    case SIGFPE:
      return "Floating-point exception";
    case SIGABRT:
      return "Aborted";
  }
  return "Fatal signal";
}

// Async-signal-safe: open, write, fsync, close, rename; backtrace was loaded at installation.
void WriteRecord(const char* kind, const char* message, bool fault, const void* address) {
  // The text is built under the temporary name and renamed when complete, so a half-written record
  // does not appear under g_path.
  const int fd = ::open(g_tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteText(fd, "ZR-CRASH 1\nkind: ");
  WriteText(fd, kind);
  WriteText(fd, "\nmessage: ");
  WriteText(fd, message);
  if (fault) {
    WriteText(fd, " at ");
    WriteHex(fd, reinterpret_cast<std::uintptr_t>(address));
  }
  WriteText(fd, "\nbacktrace:\n");
  const int frames = ::backtrace(g_frames, static_cast<int>(sizeof g_frames / sizeof g_frames[0]));
  ::backtrace_symbols_fd(g_frames, frames, fd);
  ::fsync(fd);
  ::close(fd);
  ::rename(g_tempPath, g_path);
}

// True for the thread that may write; another thread that crashes meanwhile waits for the end.
bool Claim() {
  int expected = 0;
  if (g_claimed.compare_exchange_strong(expected, 1)) {
    g_claimer.store(ThreadId());
    return true;
  }
  // A losing thread must not return: it would go on to Die and end the process before the winner
  // had finished writing.
  if (g_claimer.load() != ThreadId())
    for (;;) ::pause();
  return false;  // the same thread again: the record is written (or being written) already
}

// With the default action back in place, raise ends the process by the same signal, which is what
// its parent sees. The _exit is a fallback for a raise that returns.
void Die(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  // The signal is blocked while its handler runs.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

extern "C" void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (Claim()) WriteRecord(SignalName(sig), SignalText(sig), sig != SIGABRT, info->si_addr);
  Die(sig);
}

// Not a signal handler: ordinary code may run here, before the abort that follows.
void OnTerminate() {
  std::string text = "Uncaught exception";
  if (std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const Zr::Exception& e) {
      text = std::string(e.KindName()) + ": " + e.Message();
    } catch (const std::exception& e) {
      text = std::string("std::exception: ") + e.what();
    } catch (...) {
      text = "Uncaught exception of an unknown type";
    }
  } else {
    text = "std::terminate";
  }
  // Redaction runs before the cut to buffer size, so a secret is matched whole and not as a
  // truncated piece.
  text = Zr::Services::RedactSecrets(text);
  // The last byte is not written and is zero from static initialisation, so a longer text is cut
  // at 2047 characters and stays terminated.
  std::strncpy(g_message, text.c_str(), sizeof g_message - 1);
  // The reader takes the message from a single line, so a newline would cut it short.
  for (char* p = g_message; *p; ++p)
    if (*p == '\n') *p = ' ';
  if (Claim()) WriteRecord("Exception", g_message, false, nullptr);
  std::abort();
}

}  // namespace

void NativeCrashHandler::Install(const std::filesystem::path& recordFile) {
  const std::string path = recordFile.string();
  if (path.empty() || path.size() >= sizeof g_path)
    throw Zr::ArgumentException("The crash record path is empty or too long");
  std::error_code ec;
  if (recordFile.has_parent_path()) std::filesystem::create_directories(recordFile.parent_path(), ec);
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  std::memcpy(g_tempPath, path.c_str(), path.size());
  std::memcpy(g_tempPath + path.size(), ".tmp", 5);
  // The paths are already copied here, so a second Install redirects the record without hooking
  // again. Hooking twice would save OnFatalSignal itself in g_previous.
  if (g_installed.exchange(true)) return;

  // The first backtrace loads the unwinder; it must not happen inside the handler.
  ::backtrace(g_frames, 1);
  // After a stack overflow the normal stack has no room for a handler, so SA_ONSTACK moves it to
  // this one. The setting belongs to the thread that calls Install.
  stack_t stack{};
  stack.ss_sp = g_stack;
  stack.ss_size = sizeof g_stack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  g_previousTerminate = std::set_terminate(&OnTerminate);
}

void NativeCrashHandler::Uninstall() {
  if (!g_installed.exchange(false)) return;
  for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  std::set_terminate(g_previousTerminate);
}

bool NativeCrashHandler::IsInstalled() { return g_installed.load(); }

std::optional<Abstractions::CrashRecord> NativeCrashHandler::TakePendingRecord(
    const std::filesystem::path& recordFile) {
  std::ifstream in(recordFile);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ec;
  std::filesystem::remove(recordFile, ec);

  Abstractions::CrashRecord record;
  std::string line;
  bool backtrace = false;
  while (std::getline(text, line)) {
    // Tested first, so that after the "backtrace:" line everything counts as stack text, even a
    // line that begins with "kind: ".
    if (backtrace) {
      record.StackTrace += line + "\n";
    } else if (line.rfind("kind: ", 0) == 0) {
      record.Kind = line.substr(6);
    } else if (line.rfind("message: ", 0) == 0) {
      record.Message = line.substr(9);
    } else if (line == "backtrace:") {
      backtrace = true;
    }
  }
  if (record.Kind.empty()) {
    // A record cut short or damaged: keep what it says rather than lose the crash.
    record.Kind = "Unknown";
    record.Message = "Damaged crash record";
    // str() returns the whole buffer, including the lines the loop has already read.
    record.StackTrace = text.str();
  }
  return record;
}

}  // namespace Kelvora::CrashReporting
