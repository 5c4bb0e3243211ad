// zr-telemetry-service [--port N] [--data DIR] [--country XX] [--test-routes]: the local telemetry service
// with the country route beside it (the client asks both at one base address). Events are kept in
// DIR/telemetry.db, or in memory without --data.
#include <cstdio>

#include "LocalServices/TelemetryService.h"

int main(int argc, char** argv) {
  try {
    std::string country = "US";
    LocalServices::TakeCountryArgument(argc, argv, country);
    const auto arguments = Zr::Services::ParseServiceArguments(argc, argv);
    const std::filesystem::path database =
        arguments.DataDirectory.empty() ? std::filesystem::path(":memory:")
                                        : std::filesystem::path(arguments.DataDirectory) / "telemetry.db";
    LocalServices::LocalTelemetryServer server(database, country);
    server.Telemetry.AddQueryRoute(server.Host);
    return Zr::Services::RunServiceMain(server.Host, arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr-telemetry-service: %s\n", e.what());
    return 2;
  }
}
