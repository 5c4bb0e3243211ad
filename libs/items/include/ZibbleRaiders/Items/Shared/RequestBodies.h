#pragma once
// Request bodies of the items service.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Shared/Models.h"

namespace ZibbleRaiders::Items::Shared::RequestBodies {

struct PurchaseDealRequestBody {
  std::uint16_t NumberOfTimes = 0;
  // The deal as the client holds it, written with the fields of its own kind.
  std::shared_ptr<Models::ShopDeal> Deal;
  std::string PriceName;
  bool UseSubstitutePrice = false;
  std::shared_ptr<Models::IapReceipt> IapReceipt;  // may be absent
  static void Reflect(Zr::ClassBuilder<PurchaseDealRequestBody>& c);
};

// Service side: the scores of a finished match.
struct ClassScore {
  std::string DefId;
  std::vector<Models::Item> ItemStats;
  ClassScore() = default;
  explicit ClassScore(std::string defId) : DefId(std::move(defId)) {}
  static void Reflect(Zr::ClassBuilder<ClassScore>& c);
};

struct UserScore {
  std::uint32_t UserId = 0;
  std::uint32_t PodiumPlacement = 0;
  std::vector<ClassScore> ClassScores;
  UserScore() = default;
  UserScore(std::vector<ClassScore> classScores, std::uint32_t userId, std::uint32_t podiumPlacement)
      : UserId(userId), PodiumPlacement(podiumPlacement), ClassScores(std::move(classScores)) {}
  static void Reflect(Zr::ClassBuilder<UserScore>& c);
};

struct MatchResultRequestBody {
  std::vector<UserScore> UserScores;
  MatchResultRequestBody() = default;
  explicit MatchResultRequestBody(std::vector<UserScore> userScores) : UserScores(std::move(userScores)) {}
  static void Reflect(Zr::ClassBuilder<MatchResultRequestBody>& c);
};

}  // namespace ZibbleRaiders::Items::Shared::RequestBodies
