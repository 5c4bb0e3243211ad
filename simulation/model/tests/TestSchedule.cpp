// The schedule of this suite's worlds when a test names none.
#include <physics/Physics3D.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation::Testing {

void BuildDefaultSchedule(Simkit::SystemSchedule& schedule) {
  schedule.Add<Simkit::Physics::PhysicsSystem3D>();
}

}  // namespace ZibbleRaiders::Simulation::Testing
