#pragma once
// The base of the two input contexts' logic and the input manager's face that they see belong to
// the match session's input manager, which owns the contexts, tells them when they start, become
// current, stop being current and end, and updates the current one every frame.
#include <ZibbleRaiders/Match/InputActionContext.h>
