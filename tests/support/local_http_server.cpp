/*
 * Answers HTTP requests on a loopback port with replies set by path. One thread accepts
 * connections and gives each a thread of its own, which reads one request, counts it and picks its
 * reply under the mutex, then writes without the lock and closes. The stop flag ends the accept
 * loop and the silent replies, which look at it between polls of 50 ms. The destructor sets it,
 * joins the threads and only then closes the listener they poll.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace oxby::testing {

namespace {

int listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

void sendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a client that hung up an error return here instead of a SIGPIPE that
    // would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The request's path, once its header has come (empty after five seconds).
std::string requestPath(int fd) {
  std::string request;
  char buffer[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // The short timeout brings the loop back to its deadline even when the client sends nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t start = request.find(' ');
  // "GET /a?b HTTP/1.1" has its spaces at 3 and 8, which gives "/a?b".
  const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
  return end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
}

std::string statusLine(int status) {
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 503 ? "Service Unavailable"
                                                              : status == 429 ? "Too Many Requests" : "Other";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

}  // namespace

LocalHttpServer::LocalHttpServer() : listener_(listenOnLoopback(port_)), acceptor_([this] { acceptLoop(); }) {}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  // Only the acceptor adds to clients_, so once it is joined the vector can be walked without a
  // lock.
  acceptor_.join();
  for (std::thread& client : clients_) client.join();
  ::close(listener_);
}

void LocalHttpServer::serve(const std::string& path, Reply reply) {
  const std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string LocalHttpServer::address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LocalHttpServer::requests(const std::string& path) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = requests_.find(path);
  return found == requests_.end() ? 0 : found->second;
}

std::string LocalHttpServer::refusedAddress(const std::string& path) {
  int port = 0;
  ::close(listenOnLoopback(port));  // the port is free again, and nothing listens on it
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LocalHttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) clients_.emplace_back([this, client] { answer(client); });
  }
}

void LocalHttpServer::answer(int client) {
  const std::string path = requestPath(client);
  Reply reply;
  int count = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the reply goes out, so a client that has its answer finds the request in
    // requests().
    count = ++requests_[path];
    const auto found = replies_.find(path);
    reply = found == replies_.end() ? Reply{404, "not here\n"} : found->second;
  }
  // With busyTimes 2, requests 1 and 2 get the 503 and the third the stored reply. The whole reply
  // is replaced, its way too, so even a silent path answers while busy.
  if (count <= reply.busyTimes) reply = Reply{503, "busy\n", "Retry-After: 1\r\n"};
  if (reply.way == Reply::Way::Silent) {
    // Holds the connection without a word until the client gives up or the test ends.
    char byte = 0;
    while (!stopping_) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && ::recv(client, &byte, 1, 0) <= 0) break;
    }
  } else {
    // The length is that of the full body even when CutShort sends half: 10 bytes promised, 5
    // sent, then the close.
    const std::string head = statusLine(reply.status) + "Content-Length: " + std::to_string(reply.body.size()) +
                             "\r\nConnection: close\r\n" + reply.headers + "\r\n";
    sendAll(client, head + (reply.way == Reply::Way::CutShort ? reply.body.substr(0, reply.body.size() / 2)
                                                              : reply.body));
  }
  ::close(client);
}

}  // namespace oxby::testing
