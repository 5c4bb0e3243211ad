/*
 * Reduces a value to its 32-bit pattern through Bits and answers each flag question with masks on
 * that pattern. No state is kept, and the functions are constexpr, so they can run at compile
 * time.
 */
#pragma once
// Flag tests shared by every 32-bit enumeration and the kit's 16-bit query options.

#include <cstdint>
#include <type_traits>

namespace ZibbleRaiders::Simulation {

struct EnumUtil {
  template <typename E>
  static constexpr std::uint32_t Bits(E value) {
    // The branch must be if constexpr: underlying_type_t has no type for a plain integer, so the
    // enumeration cast may not be instantiated for one.
    if constexpr (std::is_enum_v<E>)
      return static_cast<std::uint32_t>(static_cast<std::underlying_type_t<E>>(value));
    else
      return static_cast<std::uint32_t>(value);
  }

  template <typename E>
  static constexpr bool HasFlag(E value, E flag) {
    // One shared bit is enough: value 1 with flag 3 gives true here and false in HasAllFlags.
    return (Bits(value) & Bits(flag)) != 0;
  }
  template <typename E>
  static constexpr bool HasAnyFlags(E value, E flags) {
    return (Bits(value) & Bits(flags)) != 0;
  }
  template <typename E>
  static constexpr bool HasAllFlags(E value, E flags) {
    // Empty flags give true here but false in HasAnyFlags, which is why CheckFlags tests for an
    // empty `any` itself.
    return (Bits(value) & Bits(flags)) == Bits(flags);
  }
  // All of `all`, any of `any` (when given) and none of `none`.
  template <typename E>
  static constexpr bool CheckFlags(E value, E all, E any, E none) {
    return HasAllFlags(value, all) && (Bits(any) == 0 || HasAnyFlags(value, any)) &&
           (Bits(value) & Bits(none)) == 0;
  }
  template <typename E>
  static constexpr E EnableFlags(E value, E flags, bool enable) {
    const std::uint32_t v = enable ? (Bits(value) | Bits(flags)) : (Bits(value) & ~Bits(flags));
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(v));
  }
  template <typename E>
  static constexpr std::int32_t EnumToInt(E value) {
    return static_cast<std::int32_t>(value);
  }
  template <typename E>
  static constexpr E IntToEnum(std::int32_t value) {
    return static_cast<E>(value);
  }
};

}  // namespace ZibbleRaiders::Simulation
