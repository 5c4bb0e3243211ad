// The match-result plugin's side of the rewards: the call that hands the server's result to the
// items service, and the result of a player who was granted nothing.
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Items/Shared/RequestBodies.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Services/CurlHttpTransport.h"
#include "Zr/Services/Http.h"
#include "room-server/RoomServer.h"

namespace LocalServices {

namespace Shared = ZibbleRaiders::Items::Shared;

namespace {

// The items service numbers accounts with 32 bits; anything else names no account it knows.
bool ToAccount(const std::string& userId, std::uint32_t& account) {
  // Parses the whole text or nothing: "4294967296" does not fit the 32 bits and gives an error,
  // "12a" leaves `last` short of `end`, and "0" is turned down by the final test.
  const char* end = userId.data() + userId.size();
  auto [last, ec] = std::from_chars(userId.data(), end, account);
  return ec == std::errc() && last == end && account > 0;
}

// Turns a finished match into a single POST to the items service. The answer comes back as a map
// from user id to that player's reward as JSON text, so the caller never sees the service's own
// types.
class ItemsServiceMatchRewards final : public IMatchRewards {
 public:
  ItemsServiceMatchRewards(const std::string& baseAddress, std::string key)
      // The completion only hands the answer over, so it may run on the transport's worker.
      : m_http(std::make_shared<Zr::Services::HttpClient>(Zr::Services::CreateCurlTransport(),
                                                          [](std::function<void()> action) { action(); })),
        m_key(std::move(key)) {
    m_http->SetBaseAddress(baseAddress);
  }

  // `done` receives an empty map when no player has an account or when the request fails. The
  // caller must therefore treat a missing user as "granted nothing", not as an error.
  void GrantMatchRewards(const std::vector<MatchPlayer>& players,
                         std::function<void(Rewards)> done) override {
    Shared::RequestBodies::MatchResultRequestBody body;
    for (const MatchPlayer& player : players) {
      std::uint32_t account = 0;
      if (ToAccount(player.UserId, account))
        body.UserScores.emplace_back(std::vector<Shared::RequestBodies::ClassScore>{}, account,
                                     player.PodiumPlacement);
      else
        Zr::LogWarning(
            fmt::format("Match result: user '{0}' is no items account; nothing is granted", player.UserId));
    }
    // With nobody to grant to, no request is made, and `done` runs on the caller's thread before
    // this method returns.
    if (body.UserScores.empty()) {
      done({});
      return;
    }
    Zr::Services::HttpRequest request;
    request.Method = "POST";
    request.Url = "api/match/result";
    request.Headers.Add("Authorization", "Bearer " + m_key);
    request.Headers.Add("Content-Type", "application/json");
    // The body goes out in the same encoding the answer is read with below; only the per-player
    // texts use the plain one.
    request.Body = Zr::Json::ToText(body, Shared::HttpEncoding());
    // Not retried: a grant whose answer was lost may have happened.
    m_http->Send(std::move(request), [done = std::move(done)](Zr::Services::HttpResponse response) {
      Rewards rewards;
      if (!response.IsSuccess()) {
        // Status 0 is logged with the transport's error text, other failures with the body the
        // service sent.
        Zr::LogError(fmt::format("The items service did not grant the match rewards: {0} {1}",
                                 response.Status, response.Status == 0 ? response.Error : response.Body));
        done(std::move(rewards));
        return;
      }
      // An answer that cannot be read is logged and goes no further: `done` still runs, so the
      // players are not left without a result.
      try {
        auto answer = Zr::Json::FromText<Shared::ResponseBodies::MatchResultResponseBody>(
            response.Body, Shared::HttpEncoding());
        if (answer)
          for (const auto& reward : answer->UserRewards)
            rewards[std::to_string(reward.UserId)] = Zr::Json::ToText(reward, Shared::PlainEncoding());
      } catch (const Zr::Exception& e) {
        Zr::LogError("The items service's match rewards cannot be read: " + e.Message());
      }
      done(std::move(rewards));
    });
  }

 private:
  std::shared_ptr<Zr::Services::HttpClient> m_http;
  std::string m_key;
};

}  // namespace

// The key is moved into the object and sent as the bearer token of its grant request.
std::shared_ptr<IMatchRewards> MakeItemsServiceMatchRewards(const std::string& itemsBaseAddress,
                                                            std::string matchResultKey) {
  Shared::Module();
  return std::make_shared<ItemsServiceMatchRewards>(itemsBaseAddress, std::move(matchResultKey));
}

// Builds a reward that names only the account, in the same plain encoding as a granted one, so the
// receiver reads both in the same way.
std::string NoRewardsJson(const std::string& userId) {
  Shared::Module();
  std::uint32_t account = 0;
  ToAccount(userId, account);
  return Zr::Json::ToText(Shared::ResponseBodies::UserReward(account), Shared::PlainEncoding());
}

}  // namespace LocalServices
