// A stand-in kernel for front-end tests: a loopback listener whose thread takes connections in
// turn and runs one conversation on each, written as plain blocking reads and sends, so the
// front end's blocking reads in the main thread have someone to talk to.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

// A bound on every wait of the stand-in kernel, so a test that goes wrong fails instead of hanging.
inline constexpr int kPeerWaitMs = 20000;

// The test's go-ahead for the next step of a conversation: what the kernel says on its own
// comes only once the client is in the state the test has set up.
class PeerCue {
public:
  void give() { go.release(); }
  // False when no go-ahead came within the wait bound.
  bool await() { return go.try_acquire_for(std::chrono::milliseconds(kPeerWaitMs)); }

private:
  std::counting_semaphore<> go{0};
};

class PeerLink {
public:
  explicit PeerLink(int fd) : fd(fd) {}
  // One line without its CR LF; empty when the client closed or nothing came in time.
  std::string readLine() {
    std::string line;
    char c = 0;
    while (readByte(c) && c != '\n') line += c;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  std::string readBytes(size_t n) {
    std::string bytes;
    char c = 0;
    while (bytes.size() < n && readByte(c)) bytes += c;
    return bytes;
  }
  void send(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void sendLines(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) send(l + "\r\n");
  }
  // Waits until the client closes its end (or the wait bound passes).
  void waitForClose() {
    char c = 0;
    while (readByte(c)) {
    }
  }

private:
  bool readByte(char& c) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPeerWaitMs) <= 0) return false;
    return ::recv(fd, &c, 1, 0) == 1;
  }
  int fd;
};

class ScriptedPeer {
public:
  using Conversation = std::function<void(PeerLink&)>;

  // One conversation per connection, in the order the connections come.
  explicit ScriptedPeer(std::vector<Conversation> conversations) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 8);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    portNumber = ntohs(a.sin_port);
    worker = std::thread([this, conversations] {
      // Each conversation has a thread of its own: a job connection stays open while the
      // client makes its short requests.
      for (const Conversation& talk : conversations) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, kPeerWaitMs) <= 0) break;
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) break;
        talks.emplace_back([this, c, talk] {
          PeerLink link(c);
          talk(link);
          ::close(c);
          std::lock_guard<std::mutex> lock(mutex);
          ++finished;
        });
      }
    });
  }
  ~ScriptedPeer() {
    worker.join();
    for (std::thread& t : talks) t.join();
    ::close(listener);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return portNumber; }
  int conversationsFinished() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }

private:
  int listener = -1;
  int portNumber = 0;
  std::thread worker;
  std::vector<std::thread> talks;  // only the worker adds to it; read after it is joined
  std::mutex mutex;
  int finished = 0;
};
