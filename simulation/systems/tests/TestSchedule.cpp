// The schedule of this suite's worlds when a test names none.
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation::Testing {

void BuildDefaultSchedule(Simkit::SystemSchedule& schedule) { BuildSchedule(schedule); }

}  // namespace ZibbleRaiders::Simulation::Testing
