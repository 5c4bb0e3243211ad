// The client program as a player starts it, headless, with the embedded services:
//   BM_StartToMenu         wall time from process start to the menu state (a device that has
//                          played its practice match: start-up, sign-in, the menu), goal <= 1 s;
//   BM_PracticeMatchMemory a first run through the practice match to the menu; the counter
//                          peak_rss_mb is the process's peak resident memory, goal <= 200 MB.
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
#include <filesystem>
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

}  // namespace

BENCHMARK_MAIN();
