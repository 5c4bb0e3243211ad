/*
 * Holds the groundwork the identity client rests on: text for enum values, status codes and
 * exceptions, the default public key, the HTTP client holder and two cancellable waits.
 * HttpClientProvider keeps transport and dispatcher so that it can rebuild its client when the
 * timeout changes, and it can also turn a callback-based request into a blocking call. The waits
 * sleep through a scheduler that is handed in, not on a clock of their own.
 */
#include <exception>

#include <fmt/format.h>

#include "Internal.h"
#include "Kelvora/Identity/Client/Abstractions/IIdentityService.h"
#include "Kelvora/Identity/Client/HttpClientProvider.h"
#include "Kelvora/Identity/Client/ITokenStorage.h"
#include "Kelvora/Identity/Client/Waitable/Waitable.h"
#include "Kelvora/Identity/Requests/Requests.h"

namespace Kelvora::Identity::Client {

namespace Abstractions {
// The switch has no default, so compilers that check enum switches can point out a status added
// without a name. A value outside the list falls through to its number, for example "42".
std::string ToString(Status status) {
  switch (status) {
    case Status::Uninitialized:
      return "Uninitialized";
    case Status::SynchronizingTime:
      return "SynchronizingTime";
    case Status::TimeSynchronized:
      return "TimeSynchronized";
    case Status::UnableToConnect:
      return "UnableToConnect";
    case Status::RefreshingAccessToken:
      return "RefreshingAccessToken";
    case Status::SignedOut:
      return "SignedOut";
    case Status::SignedIn:
      return "SignedIn";
  }
  return std::to_string(static_cast<std::int32_t>(status));
}

// Works like the Status overload: a name for each listed value and the plain number for anything
// else.
std::string ToString(LoginType loginType) {
  switch (loginType) {
    case LoginType::None:
      return "None";
    case LoginType::Guest:
      return "Guest";
    case LoginType::Google:
      return "Google";
    case LoginType::Kelvora:
      return "Kelvora";
    case LoginType::Apple:
      return "Apple";
  }
  return std::to_string(static_cast<std::int32_t>(loginType));
}
}  // namespace Abstractions

namespace detail {
// Names common 4xx and 5xx codes and gives any other as digits: 404 becomes "NotFound", while 418
// and 200 become "418" and "200".
std::string StatusCodeName(int status) {
  switch (status) {
    case 400:
      return "BadRequest";
    case 401:
      return "Unauthorized";
    case 402:
      return "PaymentRequired";
    case 403:
      return "Forbidden";
    case 404:
      return "NotFound";
    case 405:
      return "MethodNotAllowed";
    case 406:
      return "NotAcceptable";
    case 408:
      return "RequestTimeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "RequestEntityTooLarge";
    case 415:
      return "UnsupportedMediaType";
    case 422:
      return "UnprocessableEntity";
    case 429:
      return "TooManyRequests";
    case 500:
      return "InternalServerError";
    case 501:
      return "NotImplemented";
    case 502:
      return "BadGateway";
    case 503:
      return "ServiceUnavailable";
    case 504:
      return "GatewayTimeout";
    default:
      return std::to_string(status);
  }
}

// Must be called while an exception is being handled, that is from a catch block: the bare throw
// raises the current exception again to find its type, and with none active it would end the
// program. Zr exceptions give "Kind: message", other standard ones just their what() text.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const Zr::Exception& e) {
    return fmt::format("{0}: {1}", e.KindName(), e.Message());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}
}  // namespace detail

// The adjacent pieces join into one string literal with static lifetime, so the pointer stays
// valid and must not be freed.
const char* Tokens::DefaultPublicKey() {
  // The deployment's identity service key (4096-bit). Deployments whose service signs with another
  // key pass theirs to UseIdentity.
  return "<RSAKeyValue><Modulus>nc9DQP2zv40lxtnnYPfHs379at2Li6dDDUEEbWr2sguBp5uIeeFaPoK7Dw4dwwokBoOEu+bQY5"
         "MD5byHqU515YfgscLsbObCp0/phRtaP/SEPV37rw64x82InL0F4KqAqrtQ2Zkwxet3yJXMXaW3Pe/vGkRDHqnDT80coPO5x4"
         "Ui+IU3VCMACztXkrFxWGS0F5Hyy+N362592zCzhFh+lpjHkL+fa626UF9ab6EYP37fX+Ti3VBRJruNMdf8AmLznsb2L93tOO"
         "1PPJSOw+5jYO0fXgUP1K4Cuh+VYsZZVcy4TyqnMSWBCZd4WnbHkGLUZ/t3jFr+mKnSEKw7m7PGmuaU21/b4xI2e7dTHHsedl"
         "MgQQQ461Y3iKOIHzm0fJbV+er7ffs2DMT4ZhZKhosYs7oePpK9l2QPRPYLbavDJpG3xUCMbEtlgN2lLB6FT3LJZSBntbyTFQ"
         "M5qMTO0b7iFU+/jJQroptqWnvEdozaHm0QUIxTYUd4hRKr+YlrdRaMUUDIEFEHzOY6le24FG1SJ8q0fe1BdkKL3d+DksbxX7"
         "N/7DXSgcCfF/RwSI3uGYj7P2E/C9yJw3uyyRJxuXQq6I2o71D+lmMuSAr2Ljo57vKMpLp48pPyY5WJrsZp8/6uehTF8Rxo7a"
         "apq8r/Pa/L4r9rrjScb9qAdLCXSfffGtc=</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>";
}

HttpClientProvider::HttpClientProvider(std::shared_ptr<IMainThreadDispatcher> dispatcher,
                                       std::shared_ptr<Zr::Services::IHttpTransport> transport) {
  if (!dispatcher) throw Zr::ArgumentNullException("dispatcher");
  if (!transport) throw Zr::ArgumentNullException("transport");
  // Transport and post function are kept as members because SetRequestTimeout needs them to build
  // another client.
  m_transport = std::move(transport);
  m_post = Zr::Services::PostThrough(std::move(dispatcher));
  m_client = std::make_shared<Zr::Services::HttpClient>(m_transport, m_post);
}

// The timeout is handed over when a client is constructed, so a new client takes the place of the
// old one and its base address is carried across. An empty address means that none was set yet,
// and it is left that way.
void HttpClientProvider::SetRequestTimeout(std::chrono::milliseconds timeout) {
  const std::string base = m_client->BaseAddress();
  m_client = std::make_shared<Zr::Services::HttpClient>(m_transport, m_post,
                                                        Zr::Services::HttpClientOptions{timeout});
  if (!base.empty()) m_client->SetBaseAddress(base);
}

HttpClientProvider& HttpClientProvider::Initialize(std::string_view baseAddress) {
  m_client->SetBaseAddress(baseAddress);
  return *this;
}

void HttpClientProvider::Reset() { m_client->CancelAll(); }

// Sends a request and blocks the calling thread until its callback has delivered the response.
// Error statuses come back as ordinary responses; cancellation leaves by exception.
Zr::Services::HttpResponse HttpClientProvider::SendAndWait(Zr::Services::HttpRequest request,
                                                           const Threading::CancellationToken& token) {
  // Checked first so that a caller who is already canceled sends nothing.
  token.ThrowIfCancellationRequested();
  Threading::TaskCompletionSource<Zr::Services::HttpResponse> answer;
  // The callback holds its own copy of the completion source, so it does not depend on this
  // method's locals if it runs after a canceled wait has left.
  const Zr::Services::RequestId id =
      m_client->Send(std::move(request),
                     [answer](Zr::Services::HttpResponse r) mutable { answer.TrySetResult(std::move(r)); });
  try {
    answer.GetTask().Wait(token);
  } catch (const Threading::OperationCanceledException&) {
    // Stopping the wait alone would leave the request running, so it is canceled by its id before
    // the exception goes on to the caller.
    m_client->Cancel(id);
    throw;
  }
  return answer.GetTask().Result();
}

namespace Waitable {

WaitFor::WaitFor(std::shared_ptr<Threading::IScheduler> scheduler, std::chrono::milliseconds timeSpan)
    : m_scheduler(std::move(scheduler)), m_timeSpan(timeSpan) {
  if (!m_scheduler) throw Zr::ArgumentNullException("scheduler");
}

void WaitFor::Wait(const Threading::CancellationToken& token) { m_scheduler->Delay(m_timeSpan, token); }

WaitUntil::WaitUntil(std::shared_ptr<Threading::IScheduler> scheduler, std::function<bool()> predicate,
                     std::chrono::milliseconds precision)
    : m_scheduler(std::move(scheduler)), m_predicate(std::move(predicate)), m_precision(precision) {
  if (!m_predicate) throw Zr::ArgumentNullException("predicate");
  if (!m_scheduler) throw Zr::ArgumentNullException("scheduler");
}

// Polls the predicate and tests it before the first delay, so a condition that already holds
// returns without sleeping. With a precision of 100 ms, a condition that turns true after 250 ms
// is noticed at about 300 ms. The token is checked before the predicate, so a canceled wait throws
// even if the condition holds.
void WaitUntil::Wait(const Threading::CancellationToken& token) {
  for (;;) {
    token.ThrowIfCancellationRequested();
    if (m_predicate()) return;
    m_scheduler->Delay(m_precision, token);
  }
}

}  // namespace Waitable

}  // namespace Kelvora::Identity::Client
