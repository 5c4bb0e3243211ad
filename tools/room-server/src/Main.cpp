// zr-room-server: the local realtime room server as its own process, so that several clients
// can meet in one room. Prints "PORT <n>" once it listens, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "TokenVerifiers.h"
#include "room-server/RoomServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: zr-room-server [--port N] [--app-id ID] [--region CODE]... [--match-seconds S]\n"
               "                      [--identity-key FILE] [--test-token TOKEN=USERID]...\n"
               "                      [--items-service URL --match-result-key-file FILE]\n"
               "                      [--loss PERCENT] [--jitter MS] [--seed N] [--auth-timeout-ms MS]\n");
  return 2;
}

// The key the items service expects from the room server, from a file so that it is never on
// a command line; surrounding white space is dropped.
bool ReadKey(const char* path, std::string& key) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  key = text.str();
  const auto first = key.find_first_not_of(" \t\r\n");
  const auto last = key.find_last_not_of(" \t\r\n");
  key = first == std::string::npos ? std::string() : key.substr(first, last - first + 1);
  return !key.empty();
}

bool ToInt(const char* text, long min, long max, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= min && out <= max;
}
}  // namespace

int main(int argc, char** argv) {
  LocalServices::RoomServerOptions options;
  LocalServices::TokenVerifierOptions tokens;
  bool regionGiven = false;
  std::string itemsService, matchResultKey;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    if (v == nullptr) return Usage();
    if (a == "--port" && ToInt(v, 0, 65535, n))
      options.Port = static_cast<uint16_t>(n);
    else if (a == "--app-id")
      options.AppId = v;
    else if (a == "--region") {
      if (!regionGiven) options.Regions.clear();
      regionGiven = true;
      options.Regions.push_back(v);
    } else if (a == "--match-seconds" && ToInt(v, 1, 86400, n))
      options.MatchSeconds = static_cast<int32_t>(n);
    else if (a == "--loss" && ToInt(v, 0, 100, n))
      options.Transport.LossPercent = static_cast<int32_t>(n);
    else if (a == "--jitter" && ToInt(v, 0, 10000, n))
      options.Transport.JitterMs = static_cast<int32_t>(n);
    else if (a == "--seed" && ToInt(v, 1, 1L << 30, n))
      options.Transport.Seed = static_cast<uint32_t>(n);
    else if (a == "--auth-timeout-ms" && ToInt(v, 100, 600000, n))
      options.AuthenticationTimeoutMs = static_cast<int32_t>(n);
    else if (a == "--identity-key") {
      std::ifstream in(v, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "zr-room-server: cannot read the identity key file\n");
        return 2;
      }
      tokens.IdentityPublicKey.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (a == "--test-token") {
      const char* eq = std::strchr(v, '=');
      if (eq == nullptr || eq == v || eq[1] == '\0') return Usage();
      tokens.TestTokens.emplace_back(std::string(v, eq), std::string(eq + 1));
    } else if (a == "--items-service") {
      itemsService = v;
    } else if (a == "--match-result-key-file") {
      if (!ReadKey(v, matchResultKey)) {
        std::fprintf(stderr, "zr-room-server: cannot read a key from %s\n", v);
        return 2;
      }
    } else
      return Usage();
    ++i;
  }
  if (itemsService.empty() != matchResultKey.empty()) return Usage();
  try {
    options.Verifier = LocalServices::MakeTokenVerifier(tokens);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr-room-server: %s\n", e.what());
    return 2;
  }
  if (!options.Verifier)
    std::fprintf(stderr, "zr-room-server: no token verifier configured; every connection is refused\n");
  if (itemsService.empty())
    std::fprintf(stderr, "zr-room-server: no items service configured; match results grant nothing\n");
  try {
    if (!itemsService.empty())
      options.MatchRewards = LocalServices::MakeItemsServiceMatchRewards(itemsService, matchResultKey);
    LocalServices::RoomServer server(options);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("PORT %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    while (g_stop == 0) server.Service(5);
    server.DisconnectAll("Server shutting down");
    for (int i = 0; i < 10; ++i) server.Service(5);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr-room-server: %s\n", e.what());
    return 1;
  }
  return 0;
}
