/*
 * Defines the platform services module through the registry, naming the service interfaces and
 * their desktop implementations and passing BaseModule along with them. A service added to this
 * folder has to be listed here as well to become part of the module.
 */
#include "Zr/Services/Platform/Module.h"

#include "Zr/Services/Platform/AppStore.h"
#include "Zr/Services/Platform/Attribution.h"
#include "Zr/Services/Platform/CloudServices.h"
#include "Zr/Services/Platform/Consent.h"
#include "Zr/Services/Platform/CrashReportingService.h"
#include "Zr/Services/Platform/CustomerSupport.h"
#include "Zr/Services/Platform/LocalNotifications.h"

namespace Zr::Services {

const Zr::Module& PlatformModule() {
  return Zr::Registry::Instance().DefineModule(
      "Zr.Services.Platform", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Class<IConsentInformation>().Class<DesktopConsentInformation>();
        m.Class<ICloudServices>().Class<DesktopCloudServices>();
        m.Class<ICrashReportingService>().Class<DesktopCrashReportingService>();
        m.Class<IAttributionService>().Class<DesktopAttributionService>();
        m.Class<ICustomerSupportService>().Class<DesktopCustomerSupportService>();
        // DesktopAppStore handles both updates and reviews, so both interfaces precede it in one
        // chain.
        m.Class<IAppUpdateService>().Class<IStoreReviewService>().Class<DesktopAppStore>();
        m.Class<INotificationCenter>().Class<DesktopNotificationCenter>();
      });
}

}  // namespace Zr::Services
