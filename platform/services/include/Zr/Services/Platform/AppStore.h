#pragma once
// The store's in-app update and in-app review flows. Each operation completes once, through its
// callback, on the main thread or later (never on the caller's stack for the desktop).
#include <functional>
#include <memory>
#include <string>

#include <Zr/Reflection.h>

namespace Zr::Services {

enum class UpdateAvailability {
  Unknown = 0,
  UpdateNotAvailable = 1,
  UpdateAvailable = 2,
  DeveloperTriggeredUpdateInProgress = 3
};
enum class AppUpdateErrorCode {
  NoError = 0,
  ErrorUnknown = 1,
  ErrorApiNotAvailable = 2,
  ErrorInstallNotAllowed = 3
};

struct AppUpdateInfo {
  AppUpdateErrorCode Error = AppUpdateErrorCode::NoError;
  UpdateAvailability Availability = UpdateAvailability::Unknown;
};

struct AppUpdateOptions {
  bool Immediate = true;
  bool AllowAssetPackDeletion = false;
};

class IAppUpdateService {
 public:
  static void Reflect(Zr::ClassBuilder<IAppUpdateService>& c) {
    c.Name("Zr.Services.IAppUpdateService").Interface();
  }
  virtual ~IAppUpdateService() = default;
  virtual void GetAppUpdateInfo(std::function<void(AppUpdateInfo)> done) = 0;
  // Completes only when the update did not take the application over.
  virtual void StartUpdate(const AppUpdateOptions& options, std::function<void(AppUpdateErrorCode)> done) = 0;
};

class IStoreReviewService {
 public:
  static void Reflect(Zr::ClassBuilder<IStoreReviewService>& c) {
    c.Name("Zr.Services.IStoreReviewService").Interface();
  }
  virtual ~IStoreReviewService() = default;
  // Asks whether a review can be requested now and prepares it; true when it can.
  virtual void RequestReview(std::function<void(bool ok, std::string error)> done) = 0;
  // Shows the prepared review.
  virtual void LaunchReview(std::function<void(bool ok, std::string error)> done) = 0;
};

// The desktop has no store: an update is never available, and a review request logs a line and
// succeeds. Completions are queued through `post` (the main-thread dispatcher).
class DesktopAppStore final : public IAppUpdateService, public IStoreReviewService {
 public:
  static void Reflect(Zr::ClassBuilder<DesktopAppStore>& c) {
    c.Name("Zr.Services.DesktopAppStore")
        .Base<IAppUpdateService>()
        .Base<IStoreReviewService>()
        .NoConstructor();
  }
  explicit DesktopAppStore(std::function<void(std::function<void()>)> post,
                           UpdateAvailability availability = UpdateAvailability::UpdateNotAvailable);

  void GetAppUpdateInfo(std::function<void(AppUpdateInfo)> done) override;
  void StartUpdate(const AppUpdateOptions& options, std::function<void(AppUpdateErrorCode)> done) override;
  void RequestReview(std::function<void(bool ok, std::string error)> done) override;
  void LaunchReview(std::function<void(bool ok, std::string error)> done) override;

 private:
  std::function<void(std::function<void()>)> m_post;
  UpdateAvailability m_availability;
  bool m_reviewPrepared = false;
};

}  // namespace Zr::Services
