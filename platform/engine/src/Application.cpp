/*
 * Passes URLs to one process-wide, replaceable handler, or logs them while none is set, so callers
 * need no check of their own.
 */
#include "Engine/Application.h"

#include <Zr/Log.h>

namespace Zr::Engine::Application {

namespace {
UrlHandler& Handler() {
  static UrlHandler handler;
  return handler;
}
}  // namespace

void SetOpenUrlHandler(UrlHandler handler) { Handler() = std::move(handler); }

void OpenURL(const std::string& url) {
  if (Handler())
    Handler()(url);
  else
    Zr::LogInfo("Open URL (no browser in this run): " + url);
}

}  // namespace Zr::Engine::Application
