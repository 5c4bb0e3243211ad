#pragma once
// Signal interfaces of the kit. A signal is an interface that systems implement; raising it
// (Frame::Signal) calls every enabled system of the schedule that implements it, in schedule
// order, synchronously.
#include "simkit/EntityRef.h"

namespace Simkit {

class Frame;

template <class T>
class ISignalOnComponentAdded {
 public:
  virtual ~ISignalOnComponentAdded() = default;
  virtual void OnAdded(Frame& frame, EntityRef entity, T* component) = 0;
};

// Raised before the component is removed, while it can still be read.
template <class T>
class ISignalOnComponentRemoved {
 public:
  virtual ~ISignalOnComponentRemoved() = default;
  virtual void OnRemoved(Frame& frame, EntityRef entity, T* component) = 0;
};

class ISignalOnPlayerConnected {
 public:
  virtual ~ISignalOnPlayerConnected() = default;
  virtual void OnPlayerConnected(Frame& frame, PlayerRef player) = 0;
};

class ISignalOnPlayerDisconnected {
 public:
  virtual ~ISignalOnPlayerDisconnected() = default;
  virtual void OnPlayerDisconnected(Frame& frame, PlayerRef player) = 0;
};

}  // namespace Simkit
