/*
 * Talks to the items service over HTTP and caches the player's inventory and deals. Each request
 * collects its headers, is sent, and finishes in a completion that checks the status, decodes the
 * body, updates the cache, raises the matching event and only then calls the caller's success
 * callback. A step that fails reports through the failure callback and ends the chain. The cache,
 * events and provider sit in a shared State that completions hold only weakly, so an answer
 * arriving after the client is gone becomes a failure. Failures found on the client side carry
 * status 0, while refusals by the server carry its own status and body.
 */
#include "ZibbleRaiders/Items/Client/ItemsServiceClient.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Items/Shared/RequestBodies.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Items::Client {

using namespace Shared::Models;
using namespace Shared::ResponseBodies;
using Shared::RequestBodies::PurchaseDealRequestBody;
using Zr::Services::HttpResponse;

namespace {

constexpr const char* kDeserializeFailed = "Failed to deserialize response body.";
constexpr const char* kNoUpdatedInventory = "Failed to get updated inventory.";
constexpr const char* kJson = "application/json";

// Exceptions of the library's own type are shown with their kind in front of the message; others
// give just what().
std::string Describe(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Zr::Exception*>(&e))
    return fmt::format("{0}: {1}", own->KindName(), own->Message());
  return e.what();
}

// Status, then body: false (after reporting) unless the answer is a 2xx.
bool IsUsable(const HttpResponse& response, const Abstractions::Failure& onFailure) {
  // Status 0 means that no HTTP answer arrived, so there is no body to pass on and the transport's
  // error text is used, or a fixed sentence when that is empty.
  if (response.Status == 0) {
    onFailure(0, response.Error.empty() ? std::string("The items service did not answer") : response.Error);
    return false;
  }
  if (!response.IsSuccess()) {
    onFailure(response.Status, response.Body);
    return false;
  }
  return true;
}

// The body as a T; null (after reporting) when it cannot be read. The reading error names the
// member, never its value.
template <class T>
std::shared_ptr<T> Decode(const std::string& body, const Abstractions::Failure& onFailure) {
  std::shared_ptr<T> record;
  std::string error;
  try {
    record = Zr::Json::FromText<T>(body, Shared::HttpEncoding());
    // A null result without an exception also counts as a failure, so a caller that gets null
    // knows the failure has already been reported and must not report it again.
    if (!record) error = kDeserializeFailed;
  } catch (const Zr::FormatException& e) {
    // Only format errors are turned into a failure report here; other exceptions leave the
    // function.
    error = fmt::format("{0} {1}", kDeserializeFailed, e.Message());
  }
  if (!error.empty()) onFailure(0, error);
  return record;
}

// An inventory the caches can take: every entry names its item and its instance. Empty when it
// does; otherwise what is wrong.
std::string CheckInventory(const std::vector<ClientItem>& items, const char* member) {
  // Stops at the first bad entry. If the third item lacks its DefId and member is "items", the
  // text ends in "Entry items[2] has no def_id."
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].DefId.empty())
      return fmt::format("{0} Entry {1}[{2}] has no def_id.", kDeserializeFailed, member, i);
    if (items[i].ItemInstanceId.IsEmpty())
      return fmt::format("{0} Entry {1}[{2}] has no item_instance_id.", kDeserializeFailed, member, i);
  }
  return {};
}

}  // namespace

// ---- HttpClientProvider ----

HttpClientProvider::HttpClientProvider(std::shared_ptr<Zr::Services::HttpClient> httpClient)
    : m_httpClient(std::move(httpClient)) {
  if (!m_httpClient) throw Zr::ArgumentNullException("httpClient");
}

// An empty delegate is refused; going back to requests without a token is done through Reset().
void HttpClientProvider::SetAccessTokenProvider(Abstractions::GetAccessToken getAccessToken) {
  if (!getAccessToken) throw Zr::ArgumentNullException("getAccessToken");
  m_getAccessToken = std::move(getAccessToken);
}

Zr::Services::HttpHeaders HttpClientProvider::RequestHeaders() const {
  Zr::Services::HttpHeaders headers;
  // The delegate is asked again for each request, so a renewed token is used from the next request
  // on. Without a delegate the request goes out with no Authorization header. Errors thrown by the
  // delegate pass through here and are caught in TryHeaders.
  if (m_getAccessToken) headers.Add("Authorization", "Bearer " + m_getAccessToken());
  return headers;
}

void HttpClientProvider::Reset() {
  m_httpClient->CancelAll();
  m_getAccessToken = nullptr;
}

// ---- ItemsServiceClient ----

struct ItemsServiceClient::State {
  explicit State(std::shared_ptr<Zr::Services::HttpClient> http) : Provider(std::move(http)) {}
  Zr::MulticastDelegate<void(const std::shared_ptr<Shared::Models::Inventory>&)> InventoryUpdated;
  Zr::MulticastDelegate<void()> DealsUpdated;
  std::uint32_t UserId = 0;
  // Never null: it starts as an empty inventory, and later answers refill this same object. Anyone
  // holding the pointer therefore sees the new contents without asking again.
  std::shared_ptr<Shared::Models::Inventory> Inventory = std::make_shared<Shared::Models::Inventory>();
  // Null until the first successful deals request. Unlike the inventory, the whole map is swapped,
  // so a copy of the old pointer keeps the old deals.
  std::shared_ptr<std::map<std::string, ShopDeal>> Deals;
  HttpClientProvider Provider;

  // Raises InventoryUpdated; a handler's error is logged and reported as the call's failure.
  bool RaiseInventoryUpdated(const Abstractions::Failure& onFailure) {
    try {
      // The cache has already been changed when handlers run, and an error in a handler does not
      // undo it. The false result tells the caller to stop, because the failure has been reported
      // and success must not follow.
      InventoryUpdated.Invoke(Inventory);
      return true;
    } catch (const std::exception& e) {
      const std::string text = Describe(e);
      Zr::LogError("InventoryUpdated handler failed: " + text);
      onFailure(0, text);
      return false;
    }
  }
  static void RequestDeals(const std::shared_ptr<State>& state, Abstractions::GetDealsSuccess onSuccess,
                           Abstractions::Failure onFailure);
  // The answer of a request that returns the whole inventory (purchase, bonus claim): the
  // inventory is replaced and announced before the caller hears of it.
  template <class Response, class Success>
  void CompleteWithInventory(const HttpResponse& response, const Abstractions::Failure& fail,
                             const Success& onSuccess) {
    if (!IsUsable(response, fail)) return;
    auto body = Decode<Response>(response.Body, fail);
    if (!body) return;
    if (!body->UpdatedInventory) return fail(0, kNoUpdatedInventory);
    // The check comes before the assignment, so an answer with one bad entry leaves the cached
    // inventory as it was.
    if (std::string bad = CheckInventory(*body->UpdatedInventory, "updated_inventory"); !bad.empty())
      return fail(0, bad);
    // Copied, not moved, because the caller's success callback receives the same body and may
    // still read UpdatedInventory from it.
    Inventory->Items = *body->UpdatedInventory;
    if (!RaiseInventoryUpdated(fail)) return;
    if (onSuccess) onSuccess(body);
  }
  bool RaiseDealsUpdated(const Abstractions::Failure& onFailure) {
    try {
      DealsUpdated.Invoke();
      return true;
    } catch (const std::exception& e) {
      const std::string text = Describe(e);
      Zr::LogError("DealsUpdated handler failed: " + text);
      onFailure(0, text);
      return false;
    }
  }
};

namespace {
constexpr const char* kDisposed = "The items service client was disposed";

// Runs `complete` with the client's state, or reports the call as failed when the client is gone.
template <class S, class F>
Zr::Services::HttpCompletion WithState(const std::shared_ptr<S>& state, Abstractions::Failure onFailure,
                                       F complete) {
  // The completion holds a weak pointer so that a pending request does not keep the client's state
  // alive. Once locked, the state stays alive until complete returns, even if a callback destroys
  // the client.
  return [weak = std::weak_ptr<S>(state), onFailure = std::move(onFailure),
          complete = std::move(complete)](HttpResponse response) {
    auto locked = weak.lock();
    if (!locked) {
      // When the client is gone, a transport error is still passed on as it is; any other answer,
      // even a successful one, is reported as disposed.
      onFailure(0, response.Status == 0 && !response.Error.empty() ? response.Error : std::string(kDisposed));
      return;
    }
    complete(locked, std::move(response), onFailure);
  };
}

// Headers of the next request, or the failure (reported) when the token delegate failed.
bool TryHeaders(const HttpClientProvider& provider, Zr::Services::HttpHeaders& headers,
                const Abstractions::Failure& onFailure) {
  // The token delegate is the caller's code and may throw. The error is reported through the
  // callback, and the request is then not sent.
  try {
    headers = provider.RequestHeaders();
    return true;
  } catch (const std::exception& e) {
    onFailure(0, Describe(e));
    return false;
  }
}

// Ignores an empty failure callback the way the callers of the engine service may pass none.
Abstractions::Failure OrNothing(Abstractions::Failure onFailure) {
  // The other helpers call onFailure without testing it, so each public request passes its
  // callback through here before doing anything else.
  if (onFailure) return onFailure;
  return [](std::int32_t, const std::string&) {};
}
}  // namespace

ItemsServiceClient::ItemsServiceClient(std::shared_ptr<Zr::Services::HttpClient> httpClient) {
  if (!httpClient) throw Zr::ArgumentNullException("httpClient");
  // Requests use paths such as "/api/inventory/", so a client without a base address is refused at
  // once instead of at the first call.
  if (httpClient->BaseAddress().empty()) throw Zr::ArgumentNullException("BaseAddress");
  m_state = std::make_shared<State>(std::move(httpClient));
}

void ItemsServiceClient::SetAccessToken(Abstractions::GetAccessToken accessToken) {
  m_state->Provider.SetAccessTokenProvider(std::move(accessToken));
}

void ItemsServiceClient::SubscribeInventoryUpdated(const Abstractions::InventoryUpdatedHandler& handler) {
  m_state->InventoryUpdated += handler;
}
void ItemsServiceClient::UnsubscribeInventoryUpdated(const Abstractions::InventoryUpdatedHandler& handler) {
  m_state->InventoryUpdated -= handler;
}
void ItemsServiceClient::SubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) {
  m_state->DealsUpdated += handler;
}
void ItemsServiceClient::UnsubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) {
  m_state->DealsUpdated -= handler;
}
std::uint32_t ItemsServiceClient::UserId() const { return m_state->UserId; }
void ItemsServiceClient::SetUserId(std::uint32_t userId) { m_state->UserId = userId; }
const std::shared_ptr<Inventory>& ItemsServiceClient::Inventory() const noexcept {
  return m_state->Inventory;
}
// Returns a reference to the cached pointer itself, which changes with the next deals answer; copy
// the pointer to keep one set of deals.
const std::shared_ptr<std::map<std::string, ShopDeal>>& ItemsServiceClient::Deals() const noexcept {
  return m_state->Deals;
}
HttpClientProvider& ItemsServiceClient::Provider() noexcept { return m_state->Provider; }

void ItemsServiceClient::GetGameData(Abstractions::GetGameDataSuccess onSuccess,
                                     Abstractions::Failure onFailure) {
  onFailure = OrNothing(std::move(onFailure));
  Zr::Services::HttpHeaders headers;
  if (!TryHeaders(m_state->Provider, headers, onFailure)) return;
  m_state->Provider.GetHttpClient().Get(
      "/api/config/gamedata/",
      WithState(m_state, onFailure,
                [onSuccess = std::move(onSuccess)](const std::shared_ptr<State>&, HttpResponse r,
                                                   const Abstractions::Failure& fail) {
                  if (!IsUsable(r, fail)) return;
                  auto body = Decode<GetGameDataResponseBody>(r.Body, fail);
                  // Game data is handed straight to the caller and not cached. A null body has
                  // already been reported by Decode.
                  if (body && onSuccess) onSuccess(body);
                }),
      std::move(headers));
}

void ItemsServiceClient::GetInventory(Abstractions::GetInventorySuccess onSuccess,
                                      Abstractions::Failure onFailure) {
  onFailure = OrNothing(std::move(onFailure));
  Zr::Services::HttpHeaders headers;
  if (!TryHeaders(m_state->Provider, headers, onFailure)) return;
  m_state->Provider.GetHttpClient().Get(
      "/api/inventory/",
      WithState(m_state, onFailure,
                [onSuccess = std::move(onSuccess)](const std::shared_ptr<State>& s, HttpResponse r,
                                                   const Abstractions::Failure& fail) {
                  if (!IsUsable(r, fail)) return;
                  auto body = Decode<GetInventoryResponseBody>(r.Body, fail);
                  if (!body) return;
                  // An answer without items keeps the cached inventory and raises no event, yet
                  // the call still succeeds.
                  if (body->Items) {
                    if (std::string bad = CheckInventory(*body->Items, "items"); !bad.empty())
                      return fail(0, bad);
                    // Moving is fine here because the caller receives the cached inventory, not
                    // the response body.
                    s->Inventory->Items = std::move(*body->Items);
                    if (!s->RaiseInventoryUpdated(fail)) return;
                  }
                  // Set after the event, so InventoryUpdated handlers still see the previous drop
                  // times; the success callback sees the new ones.
                  if (body->NextDropTimes) s->Inventory->NextDropTimes = std::move(*body->NextDropTimes);
                  if (onSuccess) onSuccess(s->Inventory);
                }),
      std::move(headers));
}

void ItemsServiceClient::GetDeals(Abstractions::GetDealsSuccess onSuccess, Abstractions::Failure onFailure) {
  State::RequestDeals(m_state, std::move(onSuccess), OrNothing(std::move(onFailure)));
}

// Static, taking the state instead of the client, so that the purchase completion can start it
// with nothing but the locked state. onFailure must not be empty: GetDeals wraps it and
// PurchaseDeal passes its own lambda.
void ItemsServiceClient::State::RequestDeals(const std::shared_ptr<State>& state,
                                             Abstractions::GetDealsSuccess onSuccess,
                                             Abstractions::Failure onFailure) {
  Zr::Services::HttpHeaders headers;
  if (!TryHeaders(state->Provider, headers, onFailure)) return;
  state->Provider.GetHttpClient().Get(
      "/api/shop/deals",
      WithState(state, onFailure,
                [onSuccess = std::move(onSuccess)](const std::shared_ptr<State>& s, HttpResponse r,
                                                   const Abstractions::Failure& fail) {
                  if (!IsUsable(r, fail)) return;
                  // A deal member that cannot be read is reported and skipped; the rest still counts.
                  Zr::Json::Options lenient = Shared::HttpEncoding();
                  // Set on a local copy, so the shared HttpEncoding() keeps its strict reading for
                  // the other requests.
                  lenient.OnError = [](const std::string& message) { Zr::LogWarning(message); };
                  std::shared_ptr<GetDealsResponseBody> body;
                  try {
                    body = Zr::Json::FromText<GetDealsResponseBody>(r.Body, lenient);
                  } catch (const Zr::FormatException& e) {
                    Zr::LogWarning(e.Message());
                  }
                  // Text that cannot be read at all, or a body without deals, fails here, and the
                  // cached deals stay as they were.
                  if (!body || !body->Deals) return fail(0, kDeserializeFailed);
                  // The cache and the body given to onSuccess share one map, so a change made
                  // through either shows in both.
                  s->Deals = body->Deals;
                  if (!s->RaiseDealsUpdated(fail)) return;
                  if (onSuccess) onSuccess(body);
                }),
      std::move(headers));
}

void ItemsServiceClient::PurchaseDeal(std::shared_ptr<ShopDeal> deal, std::uint16_t numberOfTimes,
                                      std::string priceName, bool useSubstitutePrice,
                                      std::shared_ptr<IapReceipt> receipt,
                                      Abstractions::PurchaseDealSuccess onSuccess,
                                      Abstractions::Failure onFailure) {
  onFailure = OrNothing(std::move(onFailure));
  PurchaseDealRequestBody request;
  request.NumberOfTimes = numberOfTimes;
  request.Deal = std::move(deal);
  request.PriceName = std::move(priceName);
  request.UseSubstitutePrice = useSubstitutePrice;
  request.IapReceipt = std::move(receipt);
  // Encoded now: later changes to the caller's deal do not reach the request.
  std::string body = Zr::Json::ToText(request, Shared::HttpEncoding());
  Zr::Services::HttpHeaders headers;
  if (!TryHeaders(m_state->Provider, headers, onFailure)) return;
  m_state->Provider.GetHttpClient().Post(
      "/api/shop/purchase", std::move(body), kJson,
      WithState(m_state, onFailure,
                [onSuccess = std::move(onSuccess)](const std::shared_ptr<State>& s, HttpResponse r,
                                                   const Abstractions::Failure& fail) {
                  // Checked before CompleteWithInventory, which would report the 400 at once. The
                  // order for the caller is: deals replaced, DealsUpdated raised, then the refusal
                  // with the text of the purchase answer. Both callbacks lead to the same report,
                  // so a failed read, a missing token or a failing handler still ends in that one
                  // 400.
                  if (r.Status == 400) {
                    // A refused purchase usually means stale deals: read them again first and
                    // report the refusal whatever that read brings.
                    State::RequestDeals(
                        s, [fail, text = r.Body](const auto&) { fail(400, text); },
                        [fail, text = r.Body](std::int32_t, const std::string&) { fail(400, text); });
                    return;
                  }
                  s->CompleteWithInventory<PurchaseDealResponseBody>(r, fail, onSuccess);
                }),
      std::move(headers));
}

void ItemsServiceClient::ClaimBonusMatchReward(Abstractions::ClaimBonusRewardSuccess onSuccess,
                                               Abstractions::Failure onFailure) {
  onFailure = OrNothing(std::move(onFailure));
  Zr::Services::HttpHeaders headers;
  if (!TryHeaders(m_state->Provider, headers, onFailure)) return;
  m_state->Provider.GetHttpClient().Post(
      "/api/match/bonus/claim", std::string(), kJson,
      WithState(m_state, onFailure,
                [onSuccess = std::move(onSuccess)](const std::shared_ptr<State>& s, HttpResponse r,
                                                   const Abstractions::Failure& fail) {
                  // Shares the purchase path, so the inventory is replaced and InventoryUpdated
                  // raised before onSuccess runs. A 400 gets no special treatment here and does
                  // not reload the deals.
                  s->CompleteWithInventory<ClaimBonusRewardResponseBody>(r, fail, onSuccess);
                }),
      std::move(headers));
}

// Searches only the cached deals and sends no request, so it returns null until deals have been
// loaded. If several deals share the product id, the first in key order wins. The result is a new
// ShopDeal, so assigning to its members does not change the cached entry.
std::shared_ptr<ShopDeal> ItemsServiceClient::GetDealFromIapProductId(const std::string& productId) {
  if (!m_state->Deals) return nullptr;
  for (const auto& [key, deal] : *m_state->Deals)
    if (deal.PriceIapProductId == productId) return std::make_shared<ShopDeal>(deal);
  return nullptr;
}

// Lists the shared module as a dependency, since the client's interface is built on the types
// registered there.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Items.Client", {&Zr::BaseModule(), &Shared::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<Abstractions::IItemService>().Class<ItemsServiceClient>(); });
}

}  // namespace ZibbleRaiders::Items::Client
