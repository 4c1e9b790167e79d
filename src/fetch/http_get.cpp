/*
 * Gets one address over HTTP or HTTPS with libcurl, or, in a build without it, refuses each
 * request with a message. Each try pairs a Transfer, which collects the body up to a size limit,
 * with a Request, which owns the curl handle and writes into that Transfer through keepBytes. A
 * transfer that breaks ends at once in an HttpError; only a busy answer leads to a pause and
 * another try. Errors name the host alone, as hostOf cuts it from the address, or the host and the
 * address when the server answered with a failure status.
 */
#include "fetch/http_get.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifdef OXBY_HAVE_CURL
#include <curl/curl.h>
#endif

namespace oxby {

std::string hostOf(const std::string& address) {
  std::size_t start = address.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  std::size_t end = address.find_first_of("/?#", start);
  std::string host = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Drops a user name before the host, then the port. A colon with "]" after it belongs to a
  // bracketed IPv6 address: "[::1]:8080" becomes "[::1]", and "[::1]" stays whole.
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  const std::size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) host.erase(colon);
  return host;
}

#ifdef OXBY_HAVE_CURL

namespace {

// The longest a whole transfer may take, in time limits.
constexpr long kWholeTransferTimes = 20;

// An answer that says the server is busy: worth a pause and another try.
bool isBusy(long status) { return status == 429 || status == 503; }

// What the write callback shares with httpGet. tooLarge records why the callback stopped, which
// curl's own result code cannot tell.
struct Transfer {
  std::string body;
  std::size_t maxBytes = 0;
  bool tooLarge = false;
};

// curl calls this for each piece that arrives, and taking fewer bytes than offered makes it abort.
// The limit is tested before appending, so the body never grows beyond maxBytes; a body of exactly
// maxBytes is accepted.
std::size_t keepBytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer->body.size() + n > transfer->maxBytes) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, n);
  return n;
}

// The library's global set-up, once for the process.
void initialiseOnce() {
  // The result is kept for the life of the process, so after a failed set-up each later call
  // throws too.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!done) throw HttpError{"the download library could not start"};
}

// One request handle, freed on every way out.
class Request {
 public:
  // The handle keeps pointers to the Transfer and to error_, so the Transfer must outlive the
  // Request and the object must stay where it is, hence no copying.
  explicit Request(const std::string& address, const HttpOptions& options, Transfer& transfer)
      : curl_(curl_easy_init()) {
    if (!curl_) throw HttpError{"the download library could not start"};
    curl_easy_setopt(curl_, CURLOPT_URL, address.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    // The string options exist from libcurl 7.85.0 (0x075500); older ones take a bit mask.
    // Redirects are limited too, so a server cannot lead the request to another scheme such as
    // file.
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its time limits, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, options.timeoutSeconds);
    // A server that stops sending for the whole time limit has stopped answering.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, options.timeoutSeconds);
    // And one that trickles a byte now and then still ends.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, options.timeoutSeconds * kWholeTransferTimes);
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, "oxby-import/" OXBY_VERSION);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, keepBytes);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &transfer);
  }
  ~Request() { curl_easy_cleanup(curl_); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  CURLcode perform() {
    // Cleared first, so that error() cannot report text left by an earlier transfer.
    error_[0] = '\0';
    return curl_easy_perform(curl_);
  }
  long status() const { return infoLong(CURLINFO_RESPONSE_CODE); }
  std::string text(CURLINFO info) const {
    char* value = nullptr;
    return curl_easy_getinfo(curl_, info, &value) == CURLE_OK && value ? value : "";
  }
  // Gives 0 when the server named no pause, which httpGet takes as leave to choose its own.
  long retryAfter() const {
    curl_off_t seconds = 0;
    return curl_easy_getinfo(curl_, CURLINFO_RETRY_AFTER, &seconds) == CURLE_OK ? static_cast<long>(seconds) : 0;
  }
  // The buffer holds details of this very failure, but curl may leave it empty; the general text
  // for the code then stands in.
  std::string error(CURLcode code) const { return error_[0] != '\0' ? error_ : curl_easy_strerror(code); }

 private:
  long infoLong(CURLINFO info) const {
    long value = 0;
    curl_easy_getinfo(curl_, info, &value);
    return value;
  }

  CURL* curl_;
  char error_[CURL_ERROR_SIZE] = {};
};

[[noreturn]] void refuseTransfer(CURLcode code, const Request& request, const Transfer& transfer,
                                 const std::string& address, const HttpOptions& options) {
  const std::string host = hostOf(address);
  // Tested before the code, because an oversized body reaches curl as a mere write error. The
  // shift turns bytes into MB: 67,108,864 >> 20 is 64.
  if (transfer.tooLarge) {
    throw HttpError{host + " sent more than " + std::to_string(options.maxBytes >> 20) +
                    " MB, far more than a file of monthly data"};
  }
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      throw HttpError{"could not reach " + host + ": no answer within " + std::to_string(options.timeoutSeconds) +
                      " seconds"};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      throw HttpError{"the transfer from " + host + " was cut short (" + std::to_string(transfer.body.size()) +
                      " bytes came): " + request.error(code)};
    default: throw HttpError{"could not reach " + host + ": " + request.error(code)};
  }
}

}  // namespace

HttpResponse httpGet(const std::string& address, const HttpOptions& options) {
  initialiseOnce();
  // The loop has no condition of its own: it is left by the return or by a throw. Transfer and
  // Request are made anew each time, so the body of a busy answer never ends up in front of the
  // real one. Transfer is declared first and so is destroyed last.
  for (int attempt = 1;; ++attempt) {
    Transfer transfer;
    transfer.maxBytes = options.maxBytes;
    Request request(address, options, transfer);
    const CURLcode code = request.perform();
    if (code != CURLE_OK) refuseTransfer(code, request, transfer, address, options);
    const long status = request.status();
    if (status >= 200 && status < 300) {
      return {std::move(transfer.body), request.text(CURLINFO_CONTENT_TYPE), request.text(CURLINFO_EFFECTIVE_URL)};
    }
    const std::string host = hostOf(request.text(CURLINFO_EFFECTIVE_URL).empty() ? address
                                                                                : request.text(CURLINFO_EFFECTIVE_URL));
    // Any status that is not busy fails on the first try. With three attempts, a busy server is
    // asked again twice and the third busy answer throws.
    if (!isBusy(status) || attempt >= options.attempts) {
      throw HttpError{host + " answered " + std::to_string(status) +
                      (status == 404 ? " (not found)" : isBusy(status) ? " (busy) " + std::to_string(attempt) + " times" : "") +
                      " for " + address};
    }
    // The pause the server asks for, else a longer one after each try.
    const long asked = request.retryAfter();
    // Without a request from the server the pauses are 2 and then 4 seconds. A server asking for
    // 120 seconds gets the default longestPause of 60.
    const long pause = std::min(options.longestPause, asked > 0 ? asked : 2L * attempt);
    std::this_thread::sleep_for(std::chrono::seconds(pause));
  }
}

#else

// Keeps the same signature, so callers build unchanged and the user learns the cause when a fetch
// is tried.
HttpResponse httpGet(const std::string&, const HttpOptions&) {
  throw HttpError{"this oxby-import was built without libcurl (Debian package libcurl4-openssl-dev)"};
}

#endif

}  // namespace oxby
