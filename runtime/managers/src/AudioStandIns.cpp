#include "ZibbleRaiders/Managers/AudioStandIns.h"
