// The client program as a player starts it, headless, with the embedded services:
//   BM_StartToMenu         wall time from process start to the menu state (a device that has
//                          played its practice match: start-up, sign-in, the menu), goal <= 1 s;
//   BM_PracticeMatchMemory a first run through the practice match to the menu; the counter
//                          peak_rss_mb is the process's peak resident memory, goal <= 200 MB;
//   BM_WindowedStartToInteractiveMenu  in a window, to a menu whose buttons can be pressed,
//                          goal <= 1.5 s under software GL;
//   BM_WindowedPracticeMatchMemory     a first run in a window through the practice match,
//                          peak_rss_mb goal <= 300 MB.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Outcome {
  double SecondsToLine = -1;  // until the awaited trace line, -1 when it never came
  int Status = -1;
  long PeakRssKb = 0;
};

// Starts the client, reads its trace until `line` appears (noting the time), waits for it to end.
Outcome RunClient(const std::vector<std::string>& arguments, const std::string& line) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> all{ZR_CLIENT_EXE};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, ZR_CLIENT_EXE, &actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Outcome outcome;
  FILE* out = ::fdopen(pipeFds[0], "r");
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr)
    if (outcome.SecondsToLine < 0 && std::string(buffer).find(line) != std::string::npos)
      outcome.SecondsToLine = std::chrono::duration<double>(Clock::now() - start).count();
  std::fclose(out);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.PeakRssKb = usage.ru_maxrss;
  return outcome;
}

fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("zr-bench-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_StartToMenu(benchmark::State& state) {
  const fs::path data = Scratch("menu");
  // The device has played its practice match once.
  RunClient({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "60"}, "exit: 0");
  for (auto _ : state) {
    const Outcome o = RunClient({"--headless", "--data", data.string(), "--timeout", "30"}, "state: Menu");
    if (o.Status != 0 || o.SecondsToLine < 0) {
      state.SkipWithError("the client did not reach the menu");
      break;
    }
    state.SetIterationTime(o.SecondsToLine);
  }
  fs::remove_all(data);
}
BENCHMARK(BM_StartToMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PracticeMatchMemory(benchmark::State& state) {
  long peak = 0;
  for (auto _ : state) {
    const fs::path data = Scratch("match");
    const Outcome o = RunClient(
        {"--headless", "--data", data.string(), "--match-seconds", "3", "--timeout", "60"}, "state: Menu");
    fs::remove_all(data);
    if (o.Status != 0 || o.SecondsToLine < 0) {
      state.SkipWithError("the client did not come back to the menu");
      break;
    }
    state.SetIterationTime(o.SecondsToLine);
    peak = std::max(peak, o.PeakRssKb);
  }
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_PracticeMatchMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The windowed runs need a display (the benchmark run under `xvfb-run -a` with Mesa's software GL)
// and run silently (SDL's dummy sound driver unless one is set).
bool HasDisplay(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return true;
  state.SkipWithError("no display: run under xvfb-run -a");
  return false;
}

fs::path WriteScript(const fs::path& dir, const std::string& text) {
  const fs::path file = dir / "script.txt";
  std::ofstream(file) << text;
  return file;
}

// A window on a device that has played its practice match, until the menu can be used: its
// Options button shown and pressable (the script's click on it is the line), then closed.
void BM_WindowedStartToInteractiveMenu(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const fs::path data = Scratch("window-menu");
  RunClient({"--headless", "--data", data.string(), "--match-seconds", "1", "--timeout", "60"}, "exit: 0");
  const fs::path script = WriteScript(data, "click MainMenu/Entries/Options\nquit\n");
  for (auto _ : state) {
    const Outcome o = RunClient({"--data", data.string(), "--input-script", script.string()},
                                "input script: click MainMenu/Entries/Options");
    if (o.Status != 0 || o.SecondsToLine < 0) {
      state.SkipWithError("the window did not reach an interactive menu");
      break;
    }
    state.SetIterationTime(o.SecondsToLine);
  }
  fs::remove_all(data);
}
BENCHMARK(BM_WindowedStartToInteractiveMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A new device in a window: the first-run screens answered by clicks, the practice match (phases
// cut to 3 s) played to its result, then closed; `peak_rss_mb` is the process's peak.
void BM_WindowedPracticeMatchMemory(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  long peak = 0;
  for (auto _ : state) {
    const fs::path data = Scratch("window-match");
    const fs::path script = WriteScript(data,
                                        "click FirstRun/Terms/Accept\n"
                                        "drag FirstRun/Age/AgeSlider 60 0\n"
                                        "click FirstRun/Age/Confirm\n"
                                        "wait match event: local character created\n"
                                        "key w down\n"
                                        "sleep 1\n"
                                        "key w up\n"
                                        "wait match result: \n"
                                        "quit\n");
    const Outcome o = RunClient(
        {"--data", (data / "device").string(), "--match-seconds", "3", "--input-script", script.string()},
        "match result: ");
    fs::remove_all(data);
    if (o.Status != 0 || o.SecondsToLine < 0) {
      state.SkipWithError("the windowed practice match did not come to its result");
      break;
    }
    state.SetIterationTime(o.SecondsToLine);
    peak = std::max(peak, o.PeakRssKb);
  }
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_WindowedPracticeMatchMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
