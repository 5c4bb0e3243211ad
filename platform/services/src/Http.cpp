/*
 * Sends HTTP requests through a pluggable transport and hands the outcome to a completion by way
 * of the poster given to the constructor. Send checks and resolves a request, files its completion
 * under a new id and starts the transport; the answer, a cancel or shutdown then removes that
 * entry, and whichever removes it delivers. Transport callbacks hold State weakly, so answers
 * arriving after the client is gone are dropped. The mutex in State guards the base address, the
 * pending map and the closed flag, and is released before the transport is called.
 */
#include "Zr/Services/Http.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <mutex>

#include "CurlGlobal.h"
#include "Zr/Exceptions.h"

namespace Zr::Services {

namespace detail {
// May be called many times and from several threads; libcurl's global set-up runs once, before the
// caller goes on to use the library.
void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace detail

namespace {

// Header names compare without regard to ASCII case, independent of the locale: "Content-Type"
// equals "content-type".
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// RFC 7230 token characters: what a method or a header name may hold.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A value with a line break would start a header of its own.
bool IsFieldValue(std::string_view s) {
  // The explicit length of 3 keeps the NUL in the set; without it the view would end after the
  // line feed.
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Owns a libcurl URL handle and frees it, so it must not be copied. The handle is null when
// allocation failed; Set then returns false.
struct Url {
  CURLU* handle = curl_url();
  ~Url() { curl_url_cleanup(handle); }
  bool Set(std::string_view text) {
    return handle && curl_url_set(handle, CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
  }
  std::string Get(CURLUPart part) const {
    char* out = nullptr;
    if (curl_url_get(handle, part, &out, 0) != CURLUE_OK) return {};
    std::string text(out);
    curl_free(out);
    return text;
  }
  bool IsHttp() const {
    const std::string scheme = Get(CURLUPART_SCHEME);
    return scheme == "http" || scheme == "https";
  }
};

// Shared by the clients in the process, so two clients on one transport do not hand it the same
// id.
std::atomic<RequestId> g_nextId{1};

}  // namespace

void HttpHeaders::Set(std::string name, std::string value) {
  Remove(name);
  Add(std::move(name), std::move(value));
}

void HttpHeaders::Remove(std::string_view name) {
  std::erase_if(m_fields, [&](const auto& field) { return SameName(field.first, name); });
}

std::optional<std::string> HttpHeaders::Get(std::string_view name) const {
  for (const auto& [n, v] : m_fields)
    if (SameName(n, name)) return v;
  return std::nullopt;
}

std::string HttpClient::ResolveUrl(std::string_view base, std::string_view reference) {
  detail::EnsureCurl();
  Url url;
  if (!base.empty() && (!url.Set(base) || !url.IsHttp())) return {};
  // On a handle that holds a URL, a relative one is resolved against it.
  if (!url.Set(reference) || !url.IsHttp()) return {};
  return url.Get(CURLUPART_URL);
}

struct HttpClient::State : std::enable_shared_from_this<State> {
  std::shared_ptr<IHttpTransport> transport;
  MainThreadPost post;
  HttpClientOptions options;
  mutable std::mutex mutex;
  std::string base;
  std::map<RequestId, HttpCompletion> pending;  // in start order
  bool closed = false;

  // Hands the completion to post instead of calling it here, so it runs wherever post puts it. An
  // empty completion means the outcome is dropped.
  void Deliver(HttpCompletion done, HttpResponse response) {
    if (!done) return;
    post([done = std::move(done), response = std::move(response)]() mutable { done(std::move(response)); });
  }

  // The first ending of a request wins; later ones (a cancel racing the answer) are dropped.
  void Complete(RequestId id, HttpResponse response) {
    HttpCompletion done;
    {
      std::lock_guard lock(mutex);
      auto it = pending.find(id);
      if (it == pending.end()) return;
      done = std::move(it->second);
      pending.erase(it);
    }
    Deliver(std::move(done), std::move(response));
  }

  void EndAll(HttpFailure failure, const std::string& error, bool close) {
    std::map<RequestId, HttpCompletion> ending;
    {
      std::lock_guard lock(mutex);
      // Emptying the map first makes each request end here: when transport->Cancel calls back,
      // Complete finds no entry. The lock must be gone by then, because Complete takes the same
      // mutex.
      ending.swap(pending);
      if (close) closed = true;
    }
    for (auto& [id, done] : ending) {
      Deliver(std::move(done), HttpResponse::NoAnswer(failure, error));
      transport->Cancel(id);
    }
  }
};

HttpClient::HttpClient(std::shared_ptr<IHttpTransport> transport, MainThreadPost post,
                       HttpClientOptions options)
    : m_state(std::make_shared<State>()) {
  if (!transport) throw ArgumentNullException("transport");
  if (!post) throw ArgumentNullException("post");
  if (options.DefaultTimeout <= std::chrono::milliseconds::zero())
    throw ArgumentOutOfRangeException("DefaultTimeout must be positive");
  m_state->transport = std::move(transport);
  m_state->post = std::move(post);
  m_state->options = options;
}

HttpClient::~HttpClient() { m_state->EndAll(HttpFailure::Shutdown, "HTTP client was shut down", true); }

void HttpClient::SetBaseAddress(std::string_view address) {
  detail::EnsureCurl();
  Url url;
  if (!url.Set(address) || !url.IsHttp())
    throw ArgumentException("BaseAddress must be an absolute http or https address");
  std::lock_guard lock(m_state->mutex);
  m_state->base = url.Get(CURLUPART_URL);
}

std::string HttpClient::BaseAddress() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->base;
}

// Returns an id even when the request is refused; the refusal reaches the completion like an
// answer does, and the transport is not started.
RequestId HttpClient::Send(HttpRequest request, HttpCompletion done) {
  State& s = *m_state;
  const RequestId id = g_nextId.fetch_add(1);
  if (request.Timeout <= std::chrono::milliseconds::zero()) request.Timeout = s.options.DefaultTimeout;
  std::string base;
  {
    std::lock_guard lock(s.mutex);
    if (s.closed) {
      s.Deliver(std::move(done), HttpResponse::NoAnswer(HttpFailure::Shutdown, "HTTP client was shut down"));
      return id;
    }
    base = s.base;
  }
  std::string url = ResolveUrl(base, request.Url);
  if (url.empty()) {
    s.Deliver(std::move(done), HttpResponse::NoAnswer(HttpFailure::Transport, "Invalid request URL"));
    return id;
  }
  request.Url = std::move(url);
  if (!IsToken(request.Method)) {
    s.Deliver(std::move(done), HttpResponse::NoAnswer(HttpFailure::Transport, "Invalid request method"));
    return id;
  }
  for (const auto& [name, value] : request.Headers.Fields())
    if (!IsToken(name) || !IsFieldValue(value)) {
      s.Deliver(std::move(done),
                HttpResponse::NoAnswer(HttpFailure::Transport, "Invalid request header field"));
      return id;
    }
  {
    std::lock_guard lock(s.mutex);
    // Filed before Start, because a transport may answer within that call, as the fake one does;
    // without the entry Complete would drop the answer.
    s.pending.emplace(id, std::move(done));
  }
  std::weak_ptr<State> weak = m_state;
  s.transport->Start(id, std::move(request), [weak, id](HttpResponse response) {
    if (auto state = weak.lock()) state->Complete(id, std::move(response));
  });
  return id;
}

RequestId HttpClient::Get(std::string url, HttpCompletion done, HttpHeaders headers) {
  HttpRequest r;
  r.Url = std::move(url);
  r.Headers = std::move(headers);
  return Send(std::move(r), std::move(done));
}

RequestId HttpClient::Post(std::string url, std::string body, std::string contentType, HttpCompletion done,
                           HttpHeaders headers) {
  HttpRequest r;
  r.Method = "POST";
  r.Url = std::move(url);
  r.Headers = std::move(headers);
  // A given content type replaces one in the headers; an empty one leaves them as passed.
  if (!contentType.empty()) r.Headers.Set("Content-Type", std::move(contentType));
  r.Body = std::move(body);
  return Send(std::move(r), std::move(done));
}

void HttpClient::Cancel(RequestId id) {
  State& s = *m_state;
  HttpCompletion done;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.pending.find(id);
    if (it == s.pending.end()) return;
    done = std::move(it->second);
    // Removed before the transport hears of it, so the transport's own cancel answer finds no
    // entry and the completion is delivered once.
    s.pending.erase(it);
  }
  s.Deliver(std::move(done), HttpResponse::NoAnswer(HttpFailure::Cancelled, "Request was cancelled"));
  s.transport->Cancel(id);
}

void HttpClient::CancelAll() { m_state->EndAll(HttpFailure::Cancelled, "Request was cancelled", false); }

std::size_t HttpClient::PendingCount() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->pending.size();
}

// Percent-encodes every byte outside the unreserved set, so UTF-8 text is encoded byte by byte: "a
// b" becomes "a%20b".
std::string EscapeDataString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Byte 0xC3 gives index 12, then 3, hence "%C3". As a signed char it would be negative, and so
    // would the first index.
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                            b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace Zr::Services
