// zr_match_peer: one client of a match in a process of its own, for the multi-process test. It
// joins a random room of the room server, plays scripted input, writes the checksum of every
// verified frame to a file and ends when the match result (event 123) arrives.
//   zr_match_peer PORT TOKEN CHECKSUM_FILE CONTENT_DIR LOSS_PERCENT JITTER_MS SECONDS
// Prints "JOINED", "RESULT <medals>", "DESYNC <frame>" or "DISCONNECTED <error>" lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <ZibbleRaiders/Events/SessionEvents.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <Zr/Log.h>
#include <simkit/Session.h>

#include "ManagersSupport.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Match/GameplayManager.h"
#include "ZibbleRaiders/Match/ServerManager.h"

using namespace ManagersSupport;
using namespace ZibbleRaiders::Managers;

namespace {
// Negative while the match runs. The handlers set 0 for a result, 3 for a disconnect with an error
// and 4 for a failed join, and the first of these ends the loop in main.
int g_exit = -1;
std::string g_error;
void OnDisconnected(ZibbleRaiders::Events::EventSimGameDisconnected& e) {
  // An empty error means an ordinary leave. Without this return the LeaveGame after the result
  // could turn exit code 0 into 3.
  if (e.Error.empty()) return;
  g_error = e.Error;
  g_exit = 3;
}

// Scripted input: the stick turns with the tick, buttons now and then.
void PollInput(int32_t slot, int32_t tick, std::byte* record) {
  auto* in = reinterpret_cast<ZibbleRaiders::Simulation::Input*>(record);
  // The remainder is 0 to 199, so the stick runs from -100 to 99 and fits an int8_t. Slot 1 at
  // tick 10 gives 81 - 100 = -19.
  in->MoveX = static_cast<int8_t>((tick * 5 + slot * 31) % 200 - 100);
  in->MoveY = static_cast<int8_t>((tick / 7 + slot) % 100);
  // The cast wraps at 65536, so the angle keeps turning: slot 1 at tick 200 gives 69000, stored as
  // 3464.
  in->RotX = static_cast<uint16_t>(tick * 300 + slot * 9000);
  // Held for 11 ticks out of 55; slot 0 presses during ticks 0 to 10 and again from 55.
  in->Jump.Update(tick, ((tick / 11 + slot) % 5) == 0);
  // Held for 3 ticks out of 12; slot 0 presses during ticks 3 to 5. The slot shifts the phase, so
  // the clients do not act in step.
  in->Shoot.Update(tick, ((tick / 3 + slot) % 4) == 1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: zr_match_peer PORT TOKEN CHECKSUM_FILE CONTENT_DIR LOSS JITTER SECONDS\n");
    return 2;
  }
  const std::string port = argv[1], token = argv[2], out = argv[3], content = argv[4];
  Realtime::TransportFaults faults;
  faults.LossPercent = std::atoi(argv[5]);
  faults.JitterMs = std::atoi(argv[6]);
  // Seeding from the token gives clients with different tokens their own pattern of loss and
  // jitter.
  faults.Seed = static_cast<uint32_t>(std::hash<std::string>{}(token));
  const int seconds = std::atoi(argv[7]);
  // Only what goes wrong reaches the test's output.
  Zr::SetLogHandler([](Zr::LogLevel level, std::string_view text) {
    if (level != Zr::LogLevel::Info && level != Zr::LogLevel::Debug)
      std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  });

  auto identity = std::make_shared<FakeIdentity>();
  identity->Token = token;
  auto services = std::make_shared<FakeServices>(content);
  auto gameplay = std::make_shared<GameplayManager>(identity, std::make_shared<FakeInput>());
  FakeViews views;
  ServerManagerOptions o;
  o.RealtimeSettings.AppIdRealtime = "zr";
  o.RealtimeSettings.AppVersion = "0.1.0";
  o.RealtimeSettings.Server = "127.0.0.1:" + port;
  o.Faults = faults;
  // Called for its side effect: the first call loads the content and gives AppConfig its source,
  // which the join below reads.
  services->SimulationAssets();
  ServerManager manager(identity, services, gameplay, o);
  manager.Init();
  gameplay->Init(&views);
  using H =
      Kelvora::Events::Abstractions::EventHandlers<ZibbleRaiders::Events::EventSimGameDisconnected>::Handler;
  EventManager::RegisterHandler<ZibbleRaiders::Events::EventSimGameDisconnected>(H::Bind<&OnDisconnected>());

  std::ofstream sums(out);
  // Stays null until the room is joined. The callback below captures it by reference and writes
  // nothing before it is set.
  Simkit::SessionRunner* runner = nullptr;
  auto checksums =
      Simkit::SessionCallbacks::SubscribeSimulateFinished([&](Simkit::SessionRunner& r, Simkit::Frame& f) {
        // Predicted frames can be rolled back and simulated again, so only verified ones have a
        // checksum that clients can compare.
        if (&r == runner && f.IsVerified()) sums << f.Number() << " " << f.CalculateChecksum() << "\n";
      });
  auto desync = Simkit::SessionCallbacks::SubscribeChecksumError([](Simkit::SessionRunner&, int32_t frame) {
    std::printf("DESYNC %d\n", frame);
    // Output to a pipe is buffered in blocks; without the flush the parent would wait for a line
    // that is still held here.
    std::fflush(stdout);
  });
  struct ResultListener {
    ServerManager* M;
    void On() {
      std::printf("RESULT %d\n", M->GetMatchResult()->MayhemMedalReward);
      std::fflush(stdout);
      g_exit = 0;
    }
  } result{&manager};
  manager.MatchResultHandled() += Zr::Delegate<void()>::Bind<&ResultListener::On>(&result);

  manager.JoinRandomRoom(
      ZibbleRaiders::Settings::AppConfig::Instance()->NewbieGameMode,
      [&] {
        std::printf("JOINED\n");
        std::fflush(stdout);
        runner = manager.StartSimGame();
        runner->SetPollInput(PollInput);
      },
      [&](const std::string& error) {
        g_error = error;
        g_exit = 4;
      });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (g_exit < 0 && std::chrono::steady_clock::now() < end) {
    manager.UpdateAlways();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (g_exit == 0 && runner != nullptr) {
    sums.flush();
    const auto& st = runner->Stats();
    std::fprintf(stderr, "%s: verified %d, rollbacks %d, resimulated %d, ping %d ms\n", token.c_str(),
                 st.VerifiedFrame, st.Rollbacks, st.ResimulatedFrames, st.PingMs);
    manager.LeaveGame(LeaveGameType::MatchEnded);
  }
  // Codes 3 and 4 only. Running out of time leaves g_exit at -1, prints no line and exits with 5.
  if (g_exit > 0) std::printf("DISCONNECTED %s\n", g_error.c_str());
  std::fflush(stdout);
  EventManager::UnregisterHandler<ZibbleRaiders::Events::EventSimGameDisconnected>(
      H::Bind<&OnDisconnected>());
  gameplay->Destroy();
  manager.Destroy();
  return g_exit < 0 ? 5 : g_exit;
}
