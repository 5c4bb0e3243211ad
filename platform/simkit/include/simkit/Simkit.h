#pragma once
// The whole deterministic simulation kit (tick code); the JSON asset loader is in AssetJson.h.
#include "simkit/Assets.h"
#include "simkit/BitStream.h"
#include "simkit/Commands.h"
#include "simkit/Events.h"
#include "simkit/Frame.h"
#include "simkit/Input.h"
#include "simkit/Math.h"
#include "simkit/Profiler.h"
#include "simkit/RNG.h"
#include "simkit/Systems.h"
