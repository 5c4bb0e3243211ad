// The game's reporter: what reaches the crash-reporting service from the error screen's crash,
// from the previous run's record, and from the client's breadcrumbs.
#include <gtest/gtest.h>

#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/CrashReporting/ExceptionHandler.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"

using ZibbleRaiders::CrashCloud::CrashCloudCrashReporter;

namespace {

// Drives one service through the whole path: an exception written to the world's log, then a
// previous-run record and a caught error given to the reporter directly. Reports accumulate, so
// the later checks depend on the order of the steps.
TEST(CrashCloud, TheCrashReachesTheServiceWithItsStackTraceCut) {
  auto service = std::make_shared<Zr::Services::DesktopCrashReportingService>();
  // Makes the uncaught exception count as fatal, which reports[0] is checked for below.
  service->SetReportUncaughtExceptionsAsFatal(true);
  CrashCloudCrashReporter::SetService(service);
  Zr::Engine::EngineModule();
  ZibbleRaiders::CrashCloud::Module();
  Zr::Engine::World world;
  world.Assets().SetContentRoot(ZR_CONTENT_DIR);
  Kelvora::DependencyInjection::ServiceCollection services;
  auto& handler = Kelvora::CrashReporting::Extension::AddCrashReporting(
      services, Kelvora::CrashReporting::Scope::AllThreads, world);
  // No reporter is passed in above; the one expected here comes from the modules defined before
  // the call.
  ASSERT_EQ(handler.CrashReporters().size(), 1u);

  CrashCloudCrashReporter::SetCustomKey("AppState", "Menu");
  CrashCloudCrashReporter::Log("MenuNavigationEvent: Store");
  const std::string context(1500, 'x');
  world.Log().Write({Zr::Engine::LogType::Exception, {}, "InvalidOperationException: boom", context});

  const auto crumbs = service->Breadcrumbs();
  // The menu breadcrumb plus the two from HandleLog; the custom key adds none.
  ASSERT_EQ(crumbs.size(), 3u);
  EXPECT_EQ(crumbs[1], "Crash log: InvalidOperationException: boom");
  // The trace arrives with "at " in front of the context, so the 1024 characters kept are those 3
  // and 1021 of the 1500 x's.
  EXPECT_EQ(crumbs[2], "Crash stacktrace: at " + std::string(1021, 'x'));
  const auto reports = service->Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].Fatal);
  EXPECT_EQ(reports[0].CustomKeys.at("AppState"), "Menu");
  handler.Dispose();

  // A fresh instance reaches the same service, because the pointer is shared by the whole process.
  CrashCloudCrashReporter reporter;
  reporter.HandlePreviousCrash({"SIGSEGV", "Segmentation fault at 0x0", "frame 1\n"});
  ASSERT_EQ(service->Reports().size(), 2u);
  EXPECT_EQ(service->Reports()[1].Kind, "SIGSEGV");

  CrashCloudCrashReporter::RecordNonFatal(std::make_exception_ptr(Zr::FormatException("bad")),
                                          "Update of 'Store'");
  EXPECT_EQ(service->Reports()[2].Kind, "FormatException");
  // Stays non-fatal although uncaught exceptions are set to be fatal.
  EXPECT_FALSE(service->Reports()[2].Fatal);

  // Clears the shared pointer so that the service does not outlive this test there, and lets the
  // next call take the path without a service.
  CrashCloudCrashReporter::SetService(nullptr);
  CrashCloudCrashReporter::Log("nothing to forward to");  // never fails
}

}  // namespace
