#pragma once

#include <cstddef>
#include <string>

namespace oxby {

// Getting one file from a web server: HTTPS or HTTP, redirects followed, a time
// limit on a server that does not answer, and a bounded wait and a few more tries
// when the server says it is busy.

struct HttpOptions {
  long timeoutSeconds = 30;  // for the connection, and for any stretch without a byte;
                             // twenty times as long for the whole transfer
  int attempts = 3;          // tries in all while the server says it is busy
  long longestPause = 60;    // seconds, whatever the server asks for
  std::size_t maxBytes = std::size_t{64} << 20;
};

struct HttpResponse {
  std::string body;
  std::string contentType;  // as the server names it, may be empty
  std::string address;      // where the body came from, after any redirect
};

// What went wrong, in words for the user ("could not reach HOST: ...").
struct HttpError {
  std::string message;
};

// The body of a 2xx answer, whole. Throws HttpError for a server that cannot be
// reached or does not answer in time, an answer other than success (after the
// tries a busy server is given), a transfer cut short or larger than maxBytes.
HttpResponse httpGet(const std::string& address, const HttpOptions& options);

// The host an address names ("fred.stlouisfed.org").
std::string hostOf(const std::string& address);

}  // namespace oxby
