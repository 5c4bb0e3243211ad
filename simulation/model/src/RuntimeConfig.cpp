/*
 * Prints the runtime configuration's seed and asset ids as text, and passes a player's user data
 * through a bit stream.
 */
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation {

void RuntimeConfig::Serialize(BitStream& /*stream*/) const {}

std::vector<std::uint8_t> RuntimeConfig::ToByteArray() const { throw NotImplementedError(); }

RuntimeConfig RuntimeConfig::FromByteArray(const std::vector<std::uint8_t>& /*data*/) {
  throw NotImplementedError();
}

// Ids are printed as decimal numbers, and the text opens with a newline so that the first entry
// starts on a line of its own.
std::string RuntimeConfig::Dump() const {
  std::string text = "\n";
  text += "Seed: " + std::to_string(Seed) + "\n";
  text += "Map.Guid: " + std::to_string(Map.Id) + "\n";
  text += "SimulationConfig.Guid: " + std::to_string(SimulationConfig.Id) + " \n";
  return text;
}

void RuntimePlayer::Serialize(BitStream& /*stream*/) const {}

std::vector<std::uint8_t> RuntimePlayer::ToByteArray() const { throw NotImplementedError(); }

RuntimePlayer RuntimePlayer::FromByteArray(const std::vector<std::uint8_t>& /*data*/) {
  throw NotImplementedError();
}

// The order of the calls is the layout on the wire, so UserId must stay ahead of Username for both
// writing and reading.
void RuntimePlayer::SerializeUserData(BitStream& stream) {
  stream.Serialize(UserId);
  // Present text on the wire; an absent one reads back as empty.
  stream.Serialize(Username);
}

}  // namespace ZibbleRaiders::Simulation
