#pragma once
// The system clipboard. The desktop keeps the text in the process; a window backend installs its
// own writer (SDL's clipboard) with SetClipboardBackend.
#include <functional>
#include <string>

namespace Zr::Services {

void SetClipboardText(std::string text);
std::string GetClipboardText();
// Replaces where SetClipboardText writes (and GetClipboardText reads); empty functions restore the
// in-process clipboard. Main thread, at start-up.
void SetClipboardBackend(std::function<void(const std::string&)> write, std::function<std::string()> read);

}  // namespace Zr::Services
