#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oxby::testing {

// A web server on 127.0.0.1 for the tests of downloading: it serves the replies it
// is given by path (the query included) and stops with the test. Nothing leaves the
// machine.
class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string headers{};  // extra header lines, each ending in CR LF
    enum class Way { Whole, CutShort, Silent } way = Way::Whole;
    // The first `busyTimes` requests are answered 503 with "Retry-After: 1".
    int busyTimes = 0;
  };

  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void serve(const std::string& path, Reply reply);
  // "http://127.0.0.1:PORT" + path.
  std::string address(const std::string& path) const;
  int requests(const std::string& path) const;

  // An address where nothing listens: a connection there is refused.
  static std::string refusedAddress(const std::string& path);

 private:
  void acceptLoop();
  void answer(int client);

  int port_ = 0;  // set when the listener is made, so declared first
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> requests_;
  std::vector<std::thread> clients_;
  std::thread acceptor_;
};

}  // namespace oxby::testing
