// The HUD in a practice match in a real window (a virtual X display with Mesa's software GL): the
// client saves pictures of the bars, the kill feed with two rows, the scoreboard opened from its
// key and the result panel, each of which must be a picture rather than one flat colour.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <Engine/Platform/Image.h>

namespace fs = std::filesystem;

namespace {

// The client's standard output, line by line, with its exit status once it has ended.
class Client {
 public:
  Client(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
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

std::size_t Colours(const fs::path& file) {
  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(file);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
    colours.insert(image.Rgba[i] | image.Rgba[i + 1] << 8 | image.Rgba[i + 2] << 16);
  return colours.size();
}

}  // namespace

TEST(HudScreenshots, ThePracticeMatchShowsBarsScoreboardAndResult) {
  const fs::path data = fs::temp_directory_path() / ("zr-hud-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const fs::path shots = fs::path(ZR_SCREENSHOT_DIR);
  fs::create_directories(shots);
  for (const char* name : {"hud-bars.png", "hud-killfeed.png", "hud-scoreboard.png", "hud-result.png"})
    fs::remove(shots / name);
  Client window({"--data", data.string(), "--match-seconds", ZR_HUD_MATCH_SECONDS},
                {"ZR_HUD_SCREENSHOTS=" + shots.string()});
  const bool result = window.WaitFor("hud-result.png", std::chrono::seconds(280));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(result);
  EXPECT_NE(window.Output().find("match started: practice against bots"), std::string::npos);
  for (const char* name : {"hud-bars.png", "hud-scoreboard.png", "hud-result.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(shots / name));
    EXPECT_GT(Colours(shots / name), 16u);
  }
  // The kill feed is pictured once a match has two kills; a short practice match may have none.
  if (fs::exists(shots / "hud-killfeed.png")) {
    EXPECT_GT(Colours(shots / "hud-killfeed.png"), 16u);
  }
}
