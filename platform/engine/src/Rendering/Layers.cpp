/*
 * Maps the 32 layer numbers to names and back, over one table shared by the whole process, and
 * builds bit masks from names.
 */
#include "Engine/Layers.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <array>

namespace Zr::Engine {

namespace {
// Slots without a name here, such as 3, stay empty until SetLayerName fills them.
std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
  // Without this, an empty name would match the first unnamed slot.
  if (name.empty()) return -1;
  auto& names = Names();
  for (int i = 0; i < 32; ++i)
    if (names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return {};
  return Names()[static_cast<std::size_t>(layer)];
}

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer > 31)
    throw Zr::ArgumentOutOfRangeException(fmt::format("Layer {0} is not between 0 and 31", layer));
  Names()[static_cast<std::size_t>(layer)] = std::move(name);
}

// Unknown names are skipped. With the initial names, "Default" and "Water" give 1 | 16 = 17.
std::uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  std::uint32_t mask = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
  return mask;
}

}  // namespace Zr::Engine
