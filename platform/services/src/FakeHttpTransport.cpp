/*
 * Answers HTTP requests in memory from handlers registered by method and path, with no network.
 * Start records the request, then either answers it on the calling thread or, while holding is on,
 * queues it until Release, Cancel or the destructor ends it. One mutex guards the routes, the
 * record and the queue; handlers and completions run after it is unlocked, so they may call back
 * into the transport.
 */
#include "Zr/Services/FakeHttpTransport.h"

#include <curl/curl.h>

#include <algorithm>

#include "CurlGlobal.h"

namespace Zr::Services {

namespace {
HttpResponse WithBody(int status, std::string body, const char* contentType) {
  HttpResponse r;
  r.Status = status;
  r.Headers.Add("Content-Type", contentType);
  r.Body = std::move(body);
  return r;
}
}  // namespace

HttpResponse FakeHttpTransport::Json(int status, std::string body) {
  return WithBody(status, std::move(body), "application/json; charset=utf-8");
}

HttpResponse FakeHttpTransport::Text(int status, std::string body) {
  return WithBody(status, std::move(body), "text/plain; charset=utf-8");
}

FakeHttpTransport::~FakeHttpTransport() {
  std::vector<Held> held;
  {
    std::lock_guard lock(m_mutex);
    held.swap(m_held);
  }
  for (Held& h : held) h.Done(HttpResponse::NoAnswer(HttpFailure::Shutdown, "HTTP transport was shut down"));
}

void FakeHttpTransport::On(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(m_mutex);
  // A second registration for the same method and path replaces the first, so Answer finds at most
  // one match.
  std::erase_if(m_routes, [&](const Route& r) { return r.Method == method && r.Path == path; });
  m_routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

void FakeHttpTransport::Hold(bool hold) {
  std::lock_guard lock(m_mutex);
  // Turning holding off does not answer what is already queued; that takes Release.
  m_hold = hold;
}

std::size_t FakeHttpTransport::Release() {
  std::vector<Held> held;
  {
    std::lock_guard lock(m_mutex);
    held.swap(m_held);
  }
  // Answer takes the mutex itself, so the queue is swapped out first and answered unlocked.
  for (Held& h : held) h.Done(Answer(h.Request));
  return held.size();
}

std::vector<HttpRequest> FakeHttpTransport::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::size_t FakeHttpTransport::HeldCount() const {
  std::lock_guard lock(m_mutex);
  return m_held.size();
}

std::string FakeHttpTransport::PathOf(std::string_view url) {
  detail::EnsureCurl();
  CURLU* u = curl_url();
  std::string path;
  char* out = nullptr;
  if (u && curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PATH, &out, 0) == CURLUE_OK) {
    path = out;
    curl_free(out);
  }
  curl_url_cleanup(u);
  return path;
}

HttpResponse FakeHttpTransport::Answer(const HttpRequest& request) const {
  Handler handler;
  {
    std::lock_guard lock(m_mutex);
    const std::string path = PathOf(request.Url);
    for (const Route& r : m_routes)
      if (r.Method == request.Method && r.Path == path) handler = r.Answer;
  }
  HttpResponse response = handler ? handler(request) : Text(404, "Not Found");
  // An answer without a status is no answer: a fake cannot produce an impossible response.
  if (response.Failure == HttpFailure::None && response.Status == 0)
    response.Failure = HttpFailure::Transport;
  // A failed response carries no status, headers or body, whatever the handler put there.
  if (response.Failure != HttpFailure::None) {
    response.Status = 0;
    response.Headers = {};
    response.Body.clear();
  }
  return response;
}

void FakeHttpTransport::Start(RequestId id, HttpRequest request, std::function<void(HttpResponse)> done) {
  {
    std::lock_guard lock(m_mutex);
    // Recorded before the outcome is known, so held and unrouted requests are listed too.
    m_requests.push_back(request);
    if (m_hold) {
      m_held.push_back({id, std::move(request), std::move(done)});
      return;
    }
  }
  done(Answer(request));
}

void FakeHttpTransport::Cancel(RequestId id) {
  std::function<void(HttpResponse)> done;
  {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.Id == id; });
    // An id that was already answered or was not held has nothing left to end.
    if (it == m_held.end()) return;
    done = std::move(it->Done);
    m_held.erase(it);
  }
  done(HttpResponse::NoAnswer(HttpFailure::Cancelled, "Request was cancelled"));
}

}  // namespace Zr::Services
