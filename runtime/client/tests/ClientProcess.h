#pragma once
// The client program run as a child process by the windowed tests: its standard output read line
// by line, and the first-run answers stored before it starts.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Engine/Platform/Image.h>
#include <Engine/Preferences.h>

namespace ZibbleRaiders::Client::Testing {

namespace fs = std::filesystem;

// The client's standard output (with `withLog`, its log on standard error too), line by line,
// with its exit status once it has ended.
class Client {
 public:
  Client(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
         bool withLog = false) {
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      if (withLog) ::dup2(out[1], STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      for (const std::string& e : environment) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(ZR_CLIENT_EXE)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(ZR_CLIENT_EXE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    m_out = out[0];
  }
  ~Client() {
    if (m_pid > 0 && !m_ended) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_out >= 0) ::close(m_out);
  }
  // Reads until a line contains `text`; false at the end of the output or after `limit`.
  bool WaitFor(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (; m_checked < Lines.size(); ++m_checked)
        if (Lines[m_checked].find(text) != std::string::npos) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }
  void Signal(int signal) const { ::kill(m_pid, signal); }
  int Wait() {
    while (ReadSome(10000)) {}
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Output() const {
    std::string all;
    for (const std::string& l : Lines) all += l + "\n";
    return all + m_partial;
  }
  std::vector<std::string> Lines;

 private:
  bool ReadSome(int milliseconds) {
    if (m_out < 0) return false;
    pollfd p{m_out, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_partial.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = m_partial.find('\n')) != std::string::npos; m_partial.erase(0, at + 1))
      Lines.push_back(m_partial.substr(0, at));
    return true;
  }
  pid_t m_pid = -1;
  int m_out = -1;
  bool m_ended = false;
  std::size_t m_checked = 0;
  std::string m_partial;
};

// The first-run answers a person gives on its screens, stored as those screens store them, so that
// a window on a new device goes on to the practice match it plays first.
inline void AnswerTheFirstRun(const fs::path& data) {
  fs::create_directories(data);
  Zr::Engine::SqlitePreferences preferences(data / Zr::Engine::SqlitePreferences::FileName);
  preferences.SetInt("TermsOfServiceAccepted_v3", 1);
  preferences.SetInt("PlayerAge", 18);
  preferences.SetInt("GoogleAdsConsentRequested", 1);
  preferences.Save();
}

// The steps of an input script that skip a new device's tutorial through its skip button, pressed
// once it shows, as a person would.
inline std::string SkipTheTutorialSteps() { return "wait state: Tutorial\nclick SkipTutorialButton\n"; }

// An input script for a new device's window that only skips the tutorial.
inline fs::path SkipTheTutorialScript(const fs::path& data) {
  fs::create_directories(data);
  const fs::path script = data / "skip-tutorial.txt";
  std::ofstream(script) << SkipTheTutorialSteps();
  return script;
}

// How many colours a picture has: a window that drew nothing, or only its clear colour, has few.
inline std::size_t DistinctColours(const Zr::Engine::Platform::Image& image) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
    colours.insert(image.Rgba[i] | image.Rgba[i + 1] << 8 | image.Rgba[i + 2] << 16);
  return colours.size();
}
inline std::size_t DistinctColours(const fs::path& file) {
  return DistinctColours(Zr::Engine::Platform::ReadPng(file));
}

// A quarter of the size, each pixel the average of a 4 x 4 block: a reference stays small, and a
// loose comparison with it overlooks a few pixels' shift.
inline Zr::Engine::Platform::Image Quarter(const Zr::Engine::Platform::Image& in) {
  Zr::Engine::Platform::Image out;
  out.Width = in.Width / 4;
  out.Height = in.Height / 4;
  out.Rgba.resize(static_cast<std::size_t>(out.Width) * out.Height * 4);
  for (int y = 0; y < out.Height; ++y)
    for (int x = 0; x < out.Width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx)
            sum += in.Rgba[((static_cast<std::size_t>(y) * 4 + dy) * in.Width + x * 4 + dx) * 4 + c];
        out.Rgba[(static_cast<std::size_t>(y) * out.Width + x) * 4 + c] = static_cast<std::uint8_t>(sum / 16);
      }
  return out;
}

// A window's picture compared loosely with its reference, both at a quarter of the size: at most
// `maxFraction` of the pixels may differ by more than 24 levels in a channel. With
// ZR_UPDATE_SCREENSHOTS=1 the picture becomes the reference instead.
inline void ExpectLikeReference(const fs::path& shot, const fs::path& reference, double maxFraction) {
  SCOPED_TRACE(reference.filename().string());
  const auto image = Quarter(Zr::Engine::Platform::ReadPng(shot));
  if (const char* update = std::getenv("ZR_UPDATE_SCREENSHOTS");
      update != nullptr && std::string(update) == "1") {
    Zr::Engine::Platform::WritePng(reference, image);
    return;
  }
  const auto c = Zr::Engine::Platform::Compare(image, Zr::Engine::Platform::ReadPng(reference), 24);
  ASSERT_TRUE(c.SameSize) << image.Width << " x " << image.Height;
  EXPECT_LE(c.PixelsOverTolerance, static_cast<int>(maxFraction * image.Width * image.Height))
      << "see " << shot.string() << " against " << reference.string();
}

}  // namespace ZibbleRaiders::Client::Testing
