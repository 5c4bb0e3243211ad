#pragma once
// Names of the 32 object layers and masks of them. Cameras draw the layers of their culling mask.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Zr::Engine {

struct LayerMask {
  // Layers named by default: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI".
  // -1 for a name no layer has.
  static int NameToLayer(std::string_view name);
  // The empty text for an unnamed layer or one outside 0..31.
  static std::string LayerToName(int layer);
  // Names a layer (main thread, at start-up). Throws Zr::ArgumentOutOfRangeException outside 0..31.
  static void SetLayerName(int layer, std::string name);
  // The mask of the named layers; unknown names add nothing.
  static std::uint32_t GetMask(std::initializer_list<std::string_view> names);

  static constexpr std::uint32_t Everything = 0xFFFFFFFFu;
  static constexpr bool Contains(std::uint32_t mask, int layer) noexcept {
    return layer >= 0 && layer < 32 && (mask & (1u << layer)) != 0;
  }
};

}  // namespace Zr::Engine
