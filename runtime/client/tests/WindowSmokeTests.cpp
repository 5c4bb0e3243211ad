// The client program in a real window (run under a virtual X display with Mesa's software GL):
// it reaches the menu, and what the window shows there is saved as a PNG and is a picture, not one
// flat colour.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

}  // namespace

TEST(WindowedClient, ReachesTheMenuAndDrawsIt) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const fs::path shot = fs::path(ZR_SCREENSHOT_DIR) / "client-menu.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  {
    // A device that has played its practice match starts at the menu.
    Client headless({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "120"}, {});
    ASSERT_EQ(headless.Wait(), 0) << headless.Output();
  }
  Client window({"--data", data.string()}, {"ZR_SCREENSHOT=" + shot.string()});
  const bool drawn = window.WaitFor("screenshot: ", std::chrono::seconds(120));
  window.Signal(SIGTERM);
  const int status = window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(window.Lines.front().find("no window"), std::string::npos);
  EXPECT_NE(window.Output().find("state: Menu"), std::string::npos);
  // The window opened the sound device (SDL's dummy driver here).
  EXPECT_NE(window.Output().find("sound: "), std::string::npos);
  // Closed from outside: not a success, and no crash either.
  EXPECT_EQ(status, 130);
  EXPECT_EQ(window.Lines.back(), "interrupted");

  const Zr::Engine::Platform::Image image = Zr::Engine::Platform::ReadPng(shot);
  ASSERT_GT(image.Width, 0);
  ASSERT_GT(image.Height, 0);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
    colours.insert(image.Rgba[i] | image.Rgba[i + 1] << 8 | image.Rgba[i + 2] << 16);
  EXPECT_GT(colours.size(), 16u) << "the window shows " << colours.size() << " colours";
}

// A click on a menu button goes through SDL's event queue to the button, whose pressed look plays
// the interface sound: SDL's disk driver writes what the device was given, and that holds the
// click, centred (interface sounds play at the listener).
TEST(WindowedClient, AClickOnAMenuButtonIsHeard) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-click-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const fs::path mixed = fs::path(ZR_SCREENSHOT_DIR) / "client-click.f32";
  fs::create_directories(mixed.parent_path());
  fs::remove(mixed);
  {
    Client headless({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "120"}, {});
    ASSERT_EQ(headless.Wait(), 0) << headless.Output();
  }
  Client window({"--data", data.string()},
                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + mixed.string(), "ZR_CLICK=Practice"});
  const bool clicked = window.WaitFor("click: Practice at", std::chrono::seconds(120));
  // The sound is 50 ms long; the device takes what is queued at its own pace.
  window.WaitFor("the end of the output", std::chrono::seconds(2));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(clicked);
  ASSERT_NE(window.Output().find("sound: "), std::string::npos);

  // Stereo 32-bit floats, as the client opens the device.
  std::ifstream in(mixed, std::ios::binary);
  std::vector<float> samples;
  for (float pair[2]; in.read(reinterpret_cast<char*>(pair), sizeof pair);)
    samples.insert(samples.end(), pair, pair + 2);
  ASSERT_GT(samples.size(), 48000u) << "less than half a second was mixed";
  float peak = 0;
  double left = 0, right = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    peak = std::max({peak, std::fabs(samples[i]), std::fabs(samples[i + 1])});
    left += samples[i] * samples[i];
    right += samples[i + 1] * samples[i + 1];
  }
  EXPECT_GT(peak, 0.02f) << "nothing was heard";
  EXPECT_NEAR(left, right, 0.05 * (left + right) + 1e-9) << "the click is not centred";
}

namespace {

// A quarter of the size, each pixel the average of a 4 x 4 block: the reference stays small.
Zr::Engine::Platform::Image Quarter(const Zr::Engine::Platform::Image& in) {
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

// The practice map a few seconds into its bot match, from the match scene's fixed camera.
TEST(WindowedClient, ShowsThePracticeMatchTerrainPropsAndCharacters) {
  const fs::path data = fs::temp_directory_path() / ("zr-window-match-" + std::to_string(::getpid()));
  fs::remove_all(data);
  const fs::path shot = fs::path(ZR_SCREENSHOT_DIR) / "client-practice-match.png";
  const fs::path reference = fs::path(ZR_REFERENCE_DIR) / "client-practice-match.png";
  fs::create_directories(shot.parent_path());
  fs::remove(shot);
  // A new device plays the practice match first; its short phases bring the bots in at once.
  Client window({"--data", data.string(), "--match-seconds", "2"},
                {"ZR_MATCH_SCREENSHOT=" + shot.string(), "ZR_MATCH_SCREENSHOT_FRAME=420"});
  const bool drawn = window.WaitFor("screenshot: ", std::chrono::seconds(180));
  window.Signal(SIGTERM);
  window.Wait();
  SCOPED_TRACE(window.Output());
  fs::remove_all(data);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(window.Output().find("[error]"), std::string::npos);
  EXPECT_EQ(window.Output().find("[fatal]"), std::string::npos);
  const auto image = Quarter(Zr::Engine::Platform::ReadPng(shot));
  if (const char* update = std::getenv("ZR_UPDATE_SCREENSHOTS");
      update != nullptr && std::string(update) == "1") {
    Zr::Engine::Platform::WritePng(reference, image);
    return;
  }
  const auto expected = Zr::Engine::Platform::ReadPng(reference);
  const auto c = Zr::Engine::Platform::Compare(image, expected, 24);
  ASSERT_TRUE(c.SameSize) << image.Width << " x " << image.Height;
  // The bots' seed is the match's own, so a few of their pixels may differ from run to run.
  EXPECT_LE(c.PixelsOverTolerance, image.Width * image.Height / 100)
      << "see " << shot.string() << " against " << reference.string();
}

}  // namespace
