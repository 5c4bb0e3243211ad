/*
 * Runs HTTP requests on one worker thread around a libcurl multi handle. Start and Cancel only
 * queue work under a mutex and wake the worker, which moves a request from the queue into the
 * active map, drives it, and hands the response to its callback. Callbacks therefore run on the
 * worker, except that Start answers on the caller's thread once the transport is stopping. The map
 * is keyed by request id, so ids must be distinct among requests in flight.
 */
#include "Zr/Services/CurlHttpTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "CurlGlobal.h"
#include "Zr/Exceptions.h"

namespace Zr::Services {

namespace {

// libcurl holds raw pointers to this object, its error buffer and its request body, so its address
// must not change while the request runs. Passing it around by unique_ptr keeps it fixed.
struct Transfer {
  RequestId Id = 0;
  HttpRequest Request;
  std::function<void(HttpResponse)> Done;
  CURL* Easy = nullptr;
  curl_slist* Headers = nullptr;
  HttpResponse Response;
  char Error[CURL_ERROR_SIZE] = {};
  bool MalformedHeader = false;

  ~Transfer() {
    curl_slist_free_all(Headers);
    if (Easy) curl_easy_cleanup(Easy);
  }
};

// Called once per piece, so pieces of 10 and 5 bytes leave a 15-byte body. Returning any other
// count would make libcurl abort the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->Response.Body.append(data, size * count);
  return size * count;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  auto& response = t.Response;
  std::string_view line(data, size * count);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // A CR that ends no line is where a peer or a proxy would see a line end of its own: the answer
  // is refused whole (returning less than given stops the transfer).
  if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
    // libcurl will report only a write error for this, so the flag tells Finish the real cause.
    t.MalformedHeader = true;
    return 0;
  }
  if (line.starts_with("HTTP/")) {
    response.Headers = {};  // a new response begins (after an interim one)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    // Only the first colon splits the line: "Date: 10:20:30" gives the value "10:20:30". Lines
    // without a colon, such as the blank one that ends the headers, are skipped.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    response.Headers.Add(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

// Worker state. The worker thread keeps its own reference, so the last owner may let go of the
// transport from inside a completion on that very thread.
struct CurlWorker {
  CurlTransportOptions options;
  CURLM* multi = nullptr;
  // Guards incoming, cancels and stopping. The options and the multi handle are set before the
  // thread starts.
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;
  std::vector<RequestId> cancels;
  bool stopping = false;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> active;  // worker only

  // On false the caller just drops the transfer: its destructor frees whatever was created so far.
  bool Configure(Transfer& t) {
    CURL* e = t.Easy = curl_easy_init();
    if (!e) return false;
    const HttpRequest& r = t.Request;
    // libcurl takes 0 as no time limit, so zero or less becomes 1 ms.
    const long timeout = static_cast<long>(std::max<std::int64_t>(1, r.Timeout.count()));
    // Connecting may not outlast the request: a timeout of 5000 ms with a connect limit of 10000
    // ms gives 5000.
    const long connect =
        std::min(timeout, static_cast<long>(std::max<std::int64_t>(1, options.ConnectTimeout.count())));
    // Redirects are not followed, so the caller receives the 3xx answer itself. CURLOPT_PRIVATE
    // stores the pointer that Finish uses to get from the handle back to its transfer.
    bool ok = curl_easy_setopt(e, CURLOPT_URL, r.Url.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connect) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.Error) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PRIVATE, &t) == CURLE_OK;
    if (!ok) return false;
    // POST, PUT and PATCH count as carrying a body even when it is empty, so that a length of 0 is
    // set explicitly.
    const bool carriesBody =
        !r.Body.empty() || r.Method == "POST" || r.Method == "PUT" || r.Method == "PATCH";
    if (r.Method == "GET") {
      ok = curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else if (r.Method == "HEAD") {
      ok = curl_easy_setopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else {
      if (r.Method == "POST")
        ok = curl_easy_setopt(e, CURLOPT_POST, 1L) == CURLE_OK;
      else
        ok = curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.Method.c_str()) == CURLE_OK;
    }
    // libcurl does not copy these bytes, so Request.Body must stay untouched until the transfer
    // ends. The explicit size lets a body contain zero bytes.
    if (ok && carriesBody)
      ok = curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size())) ==
               CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.Body.data()) == CURLE_OK;
    if (!ok) return false;
    // No "Expect: 100-continue" wait, and no form content type that the caller did not ask for.
    std::vector<std::string> lines{"Expect:"};
    if (carriesBody && !r.Headers.Has("Content-Type")) lines.emplace_back("Content-Type:");
    // libcurl reads "Name:" as an order to leave the header out; "Name;" sends it with an empty
    // value.
    for (const auto& [name, value] : r.Headers.Fields())
      lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    for (const std::string& line : lines) {
      // A failed append returns null and leaves the old list intact, so t.Headers is replaced only
      // on success and the destructor can still free it.
      curl_slist* next = curl_slist_append(t.Headers, line.c_str());
      if (!next) return false;
      t.Headers = next;
    }
    return curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.Headers) == CURLE_OK;
  }

  void Begin(std::unique_ptr<Transfer> t) {
    if (!Configure(*t) || curl_multi_add_handle(multi, t->Easy) != CURLM_OK) {
      t->Done(HttpResponse::NoAnswer(HttpFailure::Transport, "Cannot start the request"));
      return;
    }
    const RequestId id = t->Id;
    active.emplace(id, std::move(t));
  }

  // An id that is no longer active is ignored, so a cancel that arrives after completion causes no
  // second callback.
  void End(RequestId id, HttpResponse response) {
    auto it = active.find(id);
    if (it == active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    // The handle must leave the multi handle before the transfer's destructor cleans it up, which
    // happens once the callback has returned.
    curl_multi_remove_handle(multi, t->Easy);
    t->Done(std::move(response));
  }

  void Finish(CURL* easy, CURLcode result) {
    Transfer* t = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
    if (!t) return;
    HttpResponse response;
    long status = 0;
    // On failure the status stays 0 and is not looked at.
    if (result == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->MalformedHeader) {
      response = HttpResponse::NoAnswer(HttpFailure::Transport, "Invalid response header field");
    } else if (result == CURLE_OK && (status < 100 || status > 599)) {
      // Callers read the status as an HTTP one; anything else is no answer.
      response =
          HttpResponse::NoAnswer(HttpFailure::Transport, "Invalid response status " + std::to_string(status));
    } else if (result == CURLE_OK) {
      response = std::move(t->Response);
      response.Status = static_cast<int>(status);
      response.Failure = HttpFailure::None;
    } else {
      // A partial answer is no answer: its body and headers are dropped.
      response = HttpResponse::NoAnswer(
          result == CURLE_OPERATION_TIMEDOUT ? HttpFailure::TimedOut : HttpFailure::Transport,
          t->Error[0] ? std::string(t->Error) : std::string(curl_easy_strerror(result)));
    }
    // End destroys the transfer, so t must not be used after this.
    End(t->Id, std::move(response));
  }

  void Run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> starting;
      std::vector<RequestId> cancelling;
      {
        // Held only for the swaps. Callbacks run without it, so they may call Start or Cancel
        // without deadlock.
        std::lock_guard lock(mutex);
        if (stopping) break;
        starting.swap(incoming);
        cancelling.swap(cancels);
      }
      // Starts come before cancels, so a request started and cancelled within one pass is found in
      // the active map and answered as cancelled.
      for (auto& t : starting) Begin(std::move(t));
      for (RequestId id : cancelling)
        End(id, HttpResponse::NoAnswer(HttpFailure::Cancelled, "Request was cancelled"));
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      // Finish removes the handle, which invalidates msg, so both values are read out as arguments
      // first.
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
      // Sleeps for at most a second. A wakeup sent before the poll begins still ends it at once,
      // so work queued since the swap does not wait.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // End erases from the map, so the ids are copied first rather than erased during iteration.
    std::vector<RequestId> ids;
    for (auto& [id, t] : active) ids.push_back(id);
    for (RequestId id : ids)
      End(id, HttpResponse::NoAnswer(HttpFailure::Shutdown, "HTTP transport was shut down"));
    // Start queues nothing once stopping is set, so this swap takes the last of the queue.
    std::vector<std::unique_ptr<Transfer>> unstarted;
    {
      std::lock_guard lock(mutex);
      unstarted.swap(incoming);
    }
    for (auto& t : unstarted)
      t->Done(HttpResponse::NoAnswer(HttpFailure::Shutdown, "HTTP transport was shut down"));
  }

  ~CurlWorker() {
    if (multi) curl_multi_cleanup(multi);
  }
};

class CurlHttpTransport final : public IHttpTransport {
 public:
  explicit CurlHttpTransport(CurlTransportOptions options) : m_state(std::make_shared<CurlWorker>()) {
    detail::EnsureCurl();
    m_state->options = options;
    m_state->multi = curl_multi_init();
    if (!m_state->multi) throw InvalidOperationException("Cannot create the HTTP transport");
    // The thread captures the shared state and not this, so it can outlive the transport object.
    m_worker = std::thread([state = m_state] { state->Run(); });
  }

  ~CurlHttpTransport() override {
    {
      std::lock_guard lock(m_state->mutex);
      m_state->stopping = true;
    }
    curl_multi_wakeup(m_state->multi);
    // A callback may release the last reference to the transport on the worker itself, and a
    // thread cannot join itself. On any other thread, join means the outstanding callbacks have
    // returned before the destructor does.
    if (m_worker.get_id() == std::this_thread::get_id())
      m_worker.detach();  // the loop ends on its own
    else
      m_worker.join();
  }

  void Start(RequestId id, HttpRequest request, std::function<void(HttpResponse)> done) override {
    auto t = std::make_unique<Transfer>();
    t->Id = id;
    t->Request = std::move(request);
    t->Done = std::move(done);
    {
      std::lock_guard lock(m_state->mutex);
      if (!m_state->stopping) {
        m_state->incoming.push_back(std::move(t));
        t = nullptr;
      }
    }
    // Still set only when the request was refused. The callback runs after the lock is released.
    if (t) {
      t->Done(HttpResponse::NoAnswer(HttpFailure::Shutdown, "HTTP transport was shut down"));
      return;
    }
    curl_multi_wakeup(m_state->multi);
  }

  void Cancel(RequestId id) override {
    {
      std::lock_guard lock(m_state->mutex);
      // Nothing to queue: the shutdown path answers whatever is still waiting.
      if (m_state->stopping) return;
      m_state->cancels.push_back(id);
    }
    curl_multi_wakeup(m_state->multi);
  }

 private:
  std::shared_ptr<CurlWorker> m_state;
  std::thread m_worker;
};

}  // namespace

std::shared_ptr<IHttpTransport> CreateCurlTransport(CurlTransportOptions options) {
  return std::make_shared<CurlHttpTransport>(options);
}

}  // namespace Zr::Services
