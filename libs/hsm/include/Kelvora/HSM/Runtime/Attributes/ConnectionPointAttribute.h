#pragma once
// Point kinds for a leaf state's point fields, declared in its Reflect:
//   .Point<&HSMWait::m_exit>("m_exit", Attributes::StateOutPoint, {"Exit"})
// The field is a std::shared_ptr<IEntryPoint>, <IExitPoint> or <ISignalPoint>; the name given is
// the point's name in the authored graph. A field preset by the constructor keeps its object.
namespace Kelvora::HSM::Attributes {

inline constexpr const char* StateInPoint = "StateInPoint";
inline constexpr const char* StateOutPoint = "StateOutPoint";
inline constexpr const char* StateSignalPoint = "StateSignalPoint";

}  // namespace Kelvora::HSM::Attributes
