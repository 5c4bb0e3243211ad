// The local items service as its own process.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "ZibbleRaiders/LocalServices/Items/ItemsService.h"
#include "Zr/Exceptions.h"

namespace LocalServices::Items {

namespace {
// Opens in binary mode so the bytes arrive unchanged, and throws when the file cannot be opened,
// so a mistyped path stops the start-up.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Zr::ArgumentException("Cannot read '" + path + "'");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The XML tag decides the format: text without it goes to the PEM parser, and that result is
// reduced to its public part.
Zr::Services::RsaKey ReadPublicKey(const std::string& path) {
  const std::string text = ReadFile(path);
  if (text.find("<RSAKeyValue>") != std::string::npos) return Zr::Services::RsaKey::FromXml(text);
  return Zr::Services::RsaKey::FromPem(text).PublicKey();
}
}  // namespace

// Exit codes: 2 when no identity key was named, 1 when a Zr::Exception was caught, otherwise
// whatever the host returns.
int RunItemsServiceMain(int argc, char** argv) {
  try {
    // Our own arguments first; the host reads the rest (--port, --data).
    std::vector<char*> rest{argv[0]};
    std::string keyFile, matchResultKeyFile, storeKeyFile;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // A flag in last place has no value to take, so it drops through to `rest` and the host's
      // parser sees it.
      if ((arg == "--identity-key" || arg == "--match-result-key-file") && i + 1 < argc) {
        (arg == "--identity-key" ? keyFile : matchResultKeyFile) = argv[++i];
      } else if (arg == "--store-key" && i + 1 < argc) {
        // For example `--store-key s.pem --port 0` sets storeKeyFile to s.pem and leaves argv[0],
        // `--port` and `0` for the host.
        storeKeyFile = argv[++i];
      } else {
        rest.push_back(argv[i]);
      }
    }
    if (keyFile.empty()) {
      std::fprintf(
          stderr,
          "usage: zr-items-service --identity-key FILE [--match-result-key-file FILE] [--store-key FILE] "
          "[--port N] [--data DIR] [--test-routes]\n"
          "  --identity-key: the identity service's public key (XML key value or PEM); every "
          "request's token must verify with it\n");
      return 2;
    }
    const Zr::Services::ServiceArguments arguments =
        Zr::Services::ParseServiceArguments(static_cast<int>(rest.size()), rest.data());
    ItemsServiceOptions options;
    options.DataDirectory = arguments.DataDirectory;
    options.IdentityPublicKey = ReadPublicKey(keyFile);
    if (!storeKeyFile.empty()) options.StorePublicKey = ReadPublicKey(storeKeyFile);
    if (!matchResultKeyFile.empty()) {
      options.MatchResultKey = ReadFile(matchResultKeyFile);
      // Text files often end in a line break that is no part of the key: `abc\r\n` becomes `abc`.
      // Breaks inside the key stay.
      while (!options.MatchResultKey.empty() &&
             (options.MatchResultKey.back() == '\n' || options.MatchResultKey.back() == '\r'))
        options.MatchResultKey.pop_back();
    }
    ItemsService service(std::move(options));
    return Zr::Services::RunServiceMain(service.Host(), arguments);
  } catch (const Zr::Exception& e) {
    std::fprintf(stderr, "zr-items-service: %s\n", e.Message().c_str());
    return 1;
  }
}

}  // namespace LocalServices::Items
