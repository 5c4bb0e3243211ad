// The client's own practice match in its window (a display is needed: run under `xvfb-run -a`
// with Mesa's software GL): the real scene with its terrain, props, the practice line-up, the HUD
// and the touch controls, at 1280 x 720. The input script steps the engine's clock by 1/64 s a
// frame, so that 180 verified frames (60 a second) are 192 drawn frames; the wall time between the
// pictures at verified frames 240 and 420, over those frames, is the whole frame's time (the
// simulation, views, HUD and drawing, plus one picture's saving). Trend only: the GL is software.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the client to its end; the times at which the lines holding `first` and `second` came.
bool RunClient(const std::string& arguments, const std::string& first, const std::string& second,
               double& seconds) {
  const std::string command = std::string("exec '") + ZR_CLIENT_EXE + "' " + arguments + " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return false;
  Clock::time_point a{}, b{};
  bool seenA = false, seenB = false;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    const std::string line(buffer);
    if (!seenA && line.find(first) != std::string::npos) {
      seenA = true;
      a = Clock::now();
    } else if (seenA && !seenB && line.find(second) != std::string::npos) {
      seenB = true;
      b = Clock::now();
    }
  }
  const int status = ::pclose(out);
  seconds = std::chrono::duration<double>(b - a).count();
  return status == 0 && seenB;
}

void BM_ClientPracticeMatchFrame(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const fs::path dir = fs::temp_directory_path() / ("zr-bench-client-scene-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string data = "--data '" + (dir / "data").string() + "'";
  double unused = 0;
  // The device has played its practice match: the menu's Practice button starts the next one.
  RunClient("--headless " + data + " --match-seconds 1 --timeout 60", "exit: 0", "exit: 0", unused);
  const fs::path script = dir / "scene.txt";
  std::ofstream(script) << "fixed-clock\nclick MainMenu/Practice\nuntil-frame 240\nscreenshot "
                        << (dir / "a.png").string() << "\nuntil-frame 420\nscreenshot "
                        << (dir / "b.png").string() << "\nquit\n";
  constexpr double DrawnFrames = (420 - 240) * 64.0 / 60.0;
  for (auto _ : state) {
    double seconds = 0;
    if (!RunClient(data + " --match-seconds 2 --input-script '" + script.string() + "'", "a.png", "b.png",
                   seconds)) {
      state.SkipWithError("the practice match was not drawn to its frame 420");
      break;
    }
    state.SetIterationTime(seconds / DrawnFrames);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ClientPracticeMatchFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
