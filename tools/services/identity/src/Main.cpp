// zr-identity-service [--port N] [--data DIR] [--test-routes]: the local identity service as its own
// process; the test routes (the sign-in stand-in, the control route) only with --test-routes.
#include <cstdio>
#include <exception>

#include "LocalServices/Identity/IdentityServer.h"

int main(int argc, char** argv) {
  try {
    const Zr::Services::ServiceArguments arguments = Zr::Services::ParseServiceArguments(argc, argv);
    LocalServices::Identity::IdentityServerOptions options;
    options.DataDirectory = arguments.DataDirectory.empty() ? "identity-data" : arguments.DataDirectory;
    LocalServices::Identity::IdentityServer server(options);
    std::printf("identity public key: %s\n", (options.DataDirectory / "identity-public-key.xml").c_str());
    return Zr::Services::RunServiceMain(server.Host(), arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr-identity-service: %s\n", e.what());
    return 1;
  }
}
