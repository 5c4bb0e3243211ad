// Two clients and the room server in processes of their own over loopback, with datagram loss
// and delivery jitter in the transport; a third client joins late. Every client reaches the same
// verified checksums and gets the match result through event 123: what the items service granted
// for the server's result.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <ZibbleRaiders/LocalServices/Items/ItemsService.h>
#include <Zr/Services/Tokens.h>

extern char** environ;

namespace {

class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_out = fds[0];
  }
  ~Process() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  bool Started() const { return m_pid > 0; }
  // The next line of output, or none after the time-out or at the end of the output.
  std::optional<std::string> ReadLine(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) return std::nullopt;
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(m_out, chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  std::vector<std::string> ReadAll(int timeoutMs) {
    std::vector<std::string> lines;
    while (auto l = ReadLine(timeoutMs)) lines.push_back(*l);
    return lines;
  }
  int Wait() {
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_exited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Terminate() {
    if (m_pid > 0 && !m_exited) kill(m_pid, SIGTERM);
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  bool m_exited = false;
  std::string m_buffer;
};

std::map<int32_t, uint64_t> ReadChecksums(const std::string& path) {
  std::map<int32_t, uint64_t> sums;
  std::ifstream in(path);
  int32_t frame = 0;
  uint64_t sum = 0;
  while (in >> frame >> sum) sums[frame] = sum;
  return sums;
}

}  // namespace

TEST(MultiProcess, ThreeClientsAgreeOnEveryVerifiedFrameUnderLossAndJitterAndGetTheResult) {
  const std::string dir = "/tmp/zr_match_" + std::to_string(getpid());
  // The items service the room server's plugin hands the result to, with the key it presents.
  LocalServices::Items::ItemsServiceOptions itemsOptions;
  itemsOptions.DataDirectory = dir + "_items";
  itemsOptions.IdentityPublicKey = Zr::Services::RsaKey::Generate(2048).PublicKey();
  itemsOptions.MatchResultKey = "room-server-key";
  LocalServices::Items::ItemsService items(itemsOptions);
  items.Start();
  const std::string keyFile = dir + "_key.txt";
  std::ofstream(keyFile) << "room-server-key\n";
  Process server({ZR_ROOM_SERVER, "--app-id", "zr", "--match-seconds", "8", "--loss", "5", "--jitter", "100",
                  "--test-token", "tok-a=1001", "--test-token", "tok-b=1002", "--test-token", "tok-c=1003",
                  "--items-service", items.BaseAddress(), "--match-result-key-file", keyFile});
  ASSERT_TRUE(server.Started());
  auto portLine = server.ReadLine(5000);
  ASSERT_TRUE(portLine && portLine->rfind("PORT ", 0) == 0);
  const std::string port = portLine->substr(5);

  auto peer = [&](const char* token, const char* name) {
    return std::make_unique<Process>(std::vector<std::string>{
        ZR_MATCH_PEER, port, token, dir + "_" + name + ".txt", ZR_CONTENT_DIR, "5", "100", "20"});
  };
  auto a = peer("tok-a", "a");
  auto b = peer("tok-b", "b");
  ASSERT_EQ(a->ReadLine(5000), std::optional<std::string>("JOINED"));
  ASSERT_EQ(b->ReadLine(5000), std::optional<std::string>("JOINED"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto c = peer("tok-c", "c");
  ASSERT_EQ(c->ReadLine(5000), std::optional<std::string>("JOINED"));

  std::map<std::string, std::vector<std::string>> output;
  for (auto& [name, p] :
       std::vector<std::pair<std::string, Process*>>{{"a", a.get()}, {"b", b.get()}, {"c", c.get()}}) {
    output[name] = p->ReadAll(20000);
    EXPECT_EQ(p->Wait(), 0) << name;
  }
  server.Terminate();
  server.Wait();

  for (const auto& [name, lines] : output) {
    ASSERT_FALSE(lines.empty()) << name;
    EXPECT_EQ(lines.back(), "RESULT 25") << name;
    for (const auto& l : lines) EXPECT_EQ(l.rfind("DESYNC", 0), std::string::npos) << name << ": " << l;
  }
  const auto sa = ReadChecksums(dir + "_a.txt"), sb = ReadChecksums(dir + "_b.txt"),
             sc = ReadChecksums(dir + "_c.txt");
  // The match runs 8 s (480 verified frames) before the result; the first two saw all of it.
  // The late one joins some 2 s in, later on a loaded machine: the long match leaves it room.
  ASSERT_GE(sa.size(), 470u);
  ASSERT_GE(sb.size(), 470u);
  ASSERT_GE(sc.size(), 60u) << "the late client verified from frame "
                            << (sc.empty() ? -1 : sc.begin()->first);
  // Whichever of the first two started the game saw frame 1; the other may have joined a
  // frame or two later.
  EXPECT_EQ(std::min(sa.begin()->first, sb.begin()->first), 1);
  EXPECT_LE(std::max(sa.begin()->first, sb.begin()->first), 30);
  EXPECT_GT(sc.begin()->first, 30);  // the late one, from its snapshot on
  int compared = 0;
  for (const auto& [frame, sum] : sb)
    if (auto it = sc.find(frame); it != sc.end()) {
      EXPECT_EQ(it->second, sum) << "frame " << frame << " b/c";
      ++compared;
    }
  for (const auto& [frame, sum] : sa) {
    if (auto it = sb.find(frame); it != sb.end()) {
      EXPECT_EQ(it->second, sum) << "frame " << frame << " a/b";
      ++compared;
    }
    if (auto it = sc.find(frame); it != sc.end()) {
      EXPECT_EQ(it->second, sum) << "frame " << frame << " a/c";
      ++compared;
    }
  }
  EXPECT_GT(compared, 470 + 2 * 60);
  // Each client was told what the service granted it.
  for (std::uint64_t user : {1001u, 1002u, 1003u}) {
    std::int64_t medals = 0;
    for (const auto& item : items.InventoryOf(user))
      if (item.DefId == "item.currency.battlebond") medals += item.GetQuantity();
    EXPECT_EQ(medals, 250 + 25) << user;
  }
  items.Stop();
  for (const char* n : {"a", "b", "c"}) std::remove((dir + "_" + n + ".txt").c_str());
  std::remove(keyFile.c_str());
  std::filesystem::remove_all(dir + "_items");
}
