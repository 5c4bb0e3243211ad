#pragma once
// What the application asks of the device outside its own window.
#include <functional>
#include <string>

namespace Zr::Engine::Application {

// Opens a web address in the device's browser. The platform backend (or a test) installs the
// handler; without one the request is logged, since a headless run has no browser.
using UrlHandler = std::function<void(const std::string& url)>;
void SetOpenUrlHandler(UrlHandler handler);
void OpenURL(const std::string& url);

}  // namespace Zr::Engine::Application
