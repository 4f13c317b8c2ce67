// A TCP relay on 127.0.0.1 (port 0) in front of a server, whose reading of
// what clients send is held to a rate, or stopped for a while: a server that
// reads slowly, or not at all, as a loaded one does. What the server sends
// back goes through as it comes. The relay reads from a client only as fast
// as it lets bytes through, and keeps its receive window small, so what a
// client sends beyond that waits on the client's side, as it would in front
// of the slow server itself.
#ifndef TESTS_SUPPORT_THROTTLED_RELAY_H_
#define TESTS_SUPPORT_THROTTLED_RELAY_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ThrottledRelay {
 public:
  // Relays to 127.0.0.1:`server_port`, letting at most `bytes_per_second`
  // of each client's bytes through (0: no limit).
  ThrottledRelay(uint16_t server_port, size_t bytes_per_second);
  ~ThrottledRelay();
  ThrottledRelay(const ThrottledRelay&) = delete;
  ThrottledRelay& operator=(const ThrottledRelay&) = delete;

  // Listens; false when it cannot.
  [[nodiscard]] bool Start();
  // "127.0.0.1:port", once started.
  std::string address() const;

  // While stopped, nothing more is read from any client.
  void StopReading() { reading_.store(false); }
  void ReadAgain() { reading_.store(true); }

  // Bytes let through to the server so far, from all clients.
  size_t forwarded() const { return forwarded_.load(); }

 private:
  void AcceptLoop();
  // One client: its bytes to the server at the rate, the server's back.
  void Relay(int client);
  void Upstream(int client, int server);

  const uint16_t server_port_;
  const size_t bytes_per_second_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> reading_{true};
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> forwarded_{0};
  std::mutex lock_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

class FloodAnswers;
class FloodSenders;

// Host threads' sends through `relay` (support/send_flood.h): polls while they
// are made or answered until `total` were answered, keeping at each look the
// most under way (made less answered) in `*most_under_way` and calling `look`;
// once a fifth were answered, the relay reads nothing for `stop` (0: it reads
// on). False when they stopped progressing first.
bool PollFloodThroughRelay(const FloodSenders& senders, const FloodAnswers& answers, long total,
                           ThrottledRelay& relay, std::chrono::milliseconds stop, long* most_under_way,
                           const std::function<void()>& look);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_THROTTLED_RELAY_H_
