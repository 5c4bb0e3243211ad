#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room-server/RoomServer.h"

namespace LocalServices {

struct TokenVerifierOptions {
  // --test-token TOKEN=USERID
  std::vector<std::pair<std::string, std::string>> TestTokens;
};

std::shared_ptr<const ITokenVerifier> MakeTokenVerifier(const TokenVerifierOptions& options);

}  // namespace LocalServices
