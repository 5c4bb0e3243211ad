/*
 * Answers update and review requests on a platform with no store behind it, using a fixed
 * availability value and a flag; nothing is installed or displayed. Each answer goes through the
 * injected post function, so whoever supplies it decides when and on which thread callbacks run. A
 * review must be requested before it is launched.
 */
#include "Zr/Services/Platform/AppStore.h"

#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace Zr::Services {

DesktopAppStore::DesktopAppStore(std::function<void(std::function<void()>)> post,
                                 UpdateAvailability availability)
    : m_post(std::move(post)), m_availability(availability) {
  if (!m_post) throw ArgumentNullException("post");
}

void DesktopAppStore::GetAppUpdateInfo(std::function<void(AppUpdateInfo)> done) {
  AppUpdateInfo info{AppUpdateErrorCode::NoError, m_availability};
  // The callback is moved into the task because it must outlive this call; an empty one is
  // skipped.
  m_post([done = std::move(done), info] {
    if (done) done(info);
  });
}

void DesktopAppStore::StartUpdate(const AppUpdateOptions&, std::function<void(AppUpdateErrorCode)> done) {
  Zr::LogInfo("App store: no update can be installed on this platform");
  m_post([done = std::move(done)] {
    if (done) done(AppUpdateErrorCode::ErrorApiNotAvailable);
  });
}

void DesktopAppStore::RequestReview(std::function<void(bool, std::string)> done) {
  m_reviewPrepared = true;
  m_post([done = std::move(done)] {
    if (done) done(true, {});
  });
}

void DesktopAppStore::LaunchReview(std::function<void(bool, std::string)> done) {
  const bool prepared = m_reviewPrepared;
  // One request covers one launch: a second launch without a new request reports false.
  m_reviewPrepared = false;
  if (prepared) Zr::LogInfo("App store: review shown");
  m_post([done = std::move(done), prepared] {
    if (done) done(prepared, prepared ? std::string() : std::string("No review was requested"));
  });
}

}  // namespace Zr::Services
