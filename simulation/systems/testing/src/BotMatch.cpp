/*
 * Builds a match of bots on one map and steps it by hand. The constructor loads the content,
 * rewriting the match time on the way if asked, then fills Runtime, checks both and builds
 * Schedule from them. MakeFrame makes a frame over those three members, and Step advances it tick
 * by tick. The frame's context holds pointers to the members, so the BotMatch must outlive its
 * frames.
 */
#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>

#include <functional>
#include <string>

#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include "MatchContent.h"

namespace ZibbleRaiders::Simulation::Testing {

namespace {

// The content text with every game mode's match time replaced.
std::string WithMatchTime(std::string text, std::int32_t seconds) {
  static const std::string member = "\"MatchTimeLimit\":";
  const std::string value = " " + std::to_string(seconds);
  for (std::size_t at = text.find(member); at != std::string::npos; at = text.find(member, at + 1)) {
    // The value runs up to the next comma or closing brace, which stays: with 30 seconds,
    // "MatchTimeLimit": 600, becomes "MatchTimeLimit": 30, in the text.
    const std::size_t start = at + member.size();
    const std::size_t end = text.find_first_of(",}", start);
    text.replace(start, end - start, value);
  }
  return text;
}

}  // namespace

BotMatch::BotMatch(const std::string& contentDir, std::uint64_t map, std::int32_t bots,
                   std::int32_t matchSeconds) {
  RegisterGameTypes();
  std::function<std::string(const std::string&)> edit;
  if (matchSeconds > 0)
    edit = [matchSeconds](const std::string& text) { return WithMatchTime(text, matchSeconds); };
  // Ids other than these two fall through to the quarry file, which serves both Quarry maps.
  const char* file = map == Practice         ? "practice-meadow.json"
                     : map == ProvingGrounds ? "proving-grounds.json"
                                             : "quarry.json";
  LoadMatchContent(contentDir, file, Assets, edit);

  Runtime.Seed = 11;
  Runtime.Map = AssetRef<ZRMap>{map};
  Runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
  Runtime.BotMatchConfig = AssetRef<BotMatchConfig>{1900};
  Runtime.MinPlayerCount = bots;
  Runtime.MaxPlayerCount = bots;
  Runtime.PlayerDamageTakenMultiplier = FP::One;
  Runtime.DownedTimer = FP::FromInt(10);
  ValidateMatchContent(Assets, Runtime);
  BuildMatchSchedule(Schedule, Assets, Runtime);
}

std::unique_ptr<Frame> BotMatch::MakeFrame() {
  Simkit::FrameContext context;
  context.Schedule = &Schedule;
  context.Assets = &Assets;
  context.RuntimeConfig = &Runtime;
  auto frame = std::make_unique<Frame>(MakeFrameConfig(), context);
  frame->SetNumber(0);
  frame->SetVerified(true);
  frame->SetDeltaTime(FP::One / 60);
  frame->RNG().Reset(Runtime.Seed);
  // Init runs as frame 0, so the first Update is tick 1.
  Schedule.Init(*frame);
  frame->SetNumber(1);
  return frame;
}

void BotMatch::Step(Frame& frame) {
  Schedule.Update(frame);
  // Events are dropped within the step, so a caller finds none left after it.
  frame.Events().Clear();
  frame.ClearPlayerCommands();
  frame.SetNumber(frame.Number() + 1);
}

}  // namespace ZibbleRaiders::Simulation::Testing
