#pragma once
// All of the kit's fixed-point maths.
#include "simkit/FP.h"
#include "simkit/FPMath.h"
#include "simkit/FPQuaternion.h"
#include "simkit/FPVector2.h"
#include "simkit/FPVector3.h"
#include "simkit/Int2.h"
