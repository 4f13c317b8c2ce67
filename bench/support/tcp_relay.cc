/*
 * Measures a message stream over loopback TCP with three threads: a sender, a relay and a
 * receiver. RunTcpRelay opens two connections through one temporary listener; the relay reads
 * messages from the first, forwards them over the second and returns acks on the first. Those acks
 * pace the sender and end its loop, while relay and receiver count the whole messages their
 * Cutters find in the byte stream. Wall and CPU times are read after the joins, and RunRelayCase
 * passes them to the benchmark library.
 */
#include "bench/support/tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace bench_support {

namespace {

using testing_support::SendAll;

using Clock = std::chrono::steady_clock;
constexpr size_t kPrefix = 4;
constexpr size_t kAckSize = 8;
constexpr int kStallMs = 30000;

// Counts the calling thread only, so each thread must take both its start and its end reading
// itself.
double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// A blocking socket whose reads give up after a stall, so a broken run ends.
void Prepare(int fd) {
  const int on = 1;
  // Without this, small writes such as the 8-byte acks could be held back to be merged with later
  // ones.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  timeval stall{kStallMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
}

uint32_t ReadLength(const char* at) {
  uint32_t length = 0;
  // Copied rather than cast, because a message can start at any offset in the buffer and the
  // address may be unaligned.
  std::memcpy(&length, at, kPrefix);
  return ntohl(length);
}

// Bytes read and not yet cut into messages.
class Cutter {
 public:
  // Reads once; calls on_message(data, size) per whole message. False when
  // the connection ended or stalled.
  template <typename OnMessage>
  bool ReadSome(int fd, OnMessage on_message) {
    // Leaves at least 64 KiB free for each read. A message larger than that stays in the buffer
    // over several calls, which grows as end_ advances.
    if (buffer_.size() - end_ < 64 * 1024)
      buffer_.resize(end_ + 64 * 1024);
    const ssize_t n = recv(fd, buffer_.data() + end_, buffer_.size() - end_, 0);
    if (n <= 0)
      return false;
    end_ += static_cast<size_t>(n);
    size_t at = 0;
    while (end_ - at >= kPrefix) {
      // The prefix counts the payload only. With 100-byte payloads `whole` is 104, so 250 buffered
      // bytes yield two messages and leave 42 for the next read.
      const size_t whole = kPrefix + ReadLength(buffer_.data() + at);
      if (end_ - at < whole)
        break;
      on_message(buffer_.data() + at, whole);
      at += whole;
    }
    // Moves the incomplete tail to the front, where the next read appends to it. The pointers
    // given to on_message are therefore valid only during that call.
    std::memmove(buffer_.data(), buffer_.data() + at, end_ - at);
    end_ -= at;
    return true;
  }

 private:
  std::vector<char> buffer_;
  size_t end_ = 0;
};

}  // namespace

RelayFigures RunTcpRelay(size_t payload_size, int messages, int in_flight) {
  RelayFigures figures;
  figures.messages = messages;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so bind picks a free one and getsockname writes it back into `address`
  // for the connects below.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 2) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0)
      close(listener);
    return figures;
  }
  // Connected and accepted in order: the relay's first peer is the sender.
  int ends[2] = {-1, -1};
  int relay_ends[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    ends[i] = socket(AF_INET, SOCK_STREAM, 0);
    // The listen backlog lets connect finish before accept is called, so one thread can do both in
    // turn.
    if (ends[i] >= 0 && connect(ends[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      relay_ends[i] = accept(listener, nullptr, nullptr);
  }
  close(listener);
  const auto close_all = [&] {
    for (int fd : {ends[0], ends[1], relay_ends[0], relay_ends[1]})
      if (fd >= 0)
        close(fd);
  };
  if (relay_ends[0] < 0 || relay_ends[1] < 0) {
    close_all();
    return figures;
  }
  for (int fd : {ends[0], ends[1], relay_ends[0], relay_ends[1]})
    Prepare(fd);

  // Atomic because all three threads may set it; the plain variables below have one writer each
  // and are read only after the joins.
  std::atomic<bool> failed{false};
  double relay_cpu = 0, sender_cpu = 0, receiver_cpu = 0;
  Clock::time_point start, last;

  std::thread relay([&] {
    const double cpu = ThreadCpuUs();
    Cutter cutter;
    const char ack[kAckSize] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
    int relayed = 0;
    while (relayed < messages) {
      // As a server handles messages: each forwarded and acked on its own.
      bool sent = true;
      // One read can deliver several messages. After a failed send, `sent` stays false and skips
      // the remaining sends of that batch, and the loop ends below.
      const bool read = cutter.ReadSome(relay_ends[0], [&](const char* message, size_t size) {
        sent = sent && SendAll(relay_ends[1], message, size) && SendAll(relay_ends[0], ack, kAckSize);
        ++relayed;
      });
      if (!read || !sent) {
        failed = true;
        break;
      }
    }
    relay_cpu = ThreadCpuUs() - cpu;
  });

  std::thread receiver([&] {
    const double cpu = ThreadCpuUs();
    Cutter cutter;
    int received = 0;
    size_t bytes = 0;
    while (received < messages) {
      if (!cutter.ReadSome(ends[1], [&](const char*, size_t size) {
            bytes += size;
            ++received;
          })) {
        failed = true;
        break;
      }
    }
    last = Clock::now();
    receiver_cpu = ThreadCpuUs() - cpu;
  });

  std::thread sender([&] {
    const double cpu = ThreadCpuUs();
    std::string message(kPrefix + payload_size, 'm');
    const uint32_t prefix = htonl(static_cast<uint32_t>(payload_size));
    std::memcpy(&message[0], &prefix, kPrefix);
    char acks[4096];
    size_t ack_bytes = 0;
    int sent = 0;
    start = Clock::now();
    while (ack_bytes < static_cast<size_t>(messages) * kAckSize) {
      // A partly received ack does not count: 20 bytes are 2 acks. With 5 sent and a window of 4,
      // 5 - 2 = 3 leaves room for another send.
      const int acked = static_cast<int>(ack_bytes / kAckSize);
      const bool may_send = sent < messages && (in_flight <= 0 || sent - acked < in_flight);
      // Writability is requested only when a send is allowed; otherwise poll would keep returning
      // at once on a writable socket and the spinning would inflate the sender's CPU time.
      pollfd wait{ends[0], static_cast<short>(POLLIN | (may_send ? POLLOUT : 0)), 0};
      if (poll(&wait, 1, kStallMs) <= 0 || (wait.revents & (POLLERR | POLLHUP))) {
        failed = true;
        break;
      }
      if (wait.revents & POLLIN) {
        const ssize_t n = recv(ends[0], acks, sizeof acks, 0);
        if (n <= 0) {
          failed = true;
          break;
        }
        ack_bytes += static_cast<size_t>(n);
      }
      // At most one message goes out per poll, so arriving acks are read between sends even when
      // the window is unlimited.
      if ((wait.revents & POLLOUT) && may_send) {
        if (!SendAll(ends[0], message.data(), message.size())) {
          failed = true;
          break;
        }
        ++sent;
      }
    }
    sender_cpu = ThreadCpuUs() - cpu;
  });

  sender.join();
  // Descriptors are shut down here but closed only after the joins, so no thread is left using a
  // closed or reused number.
  if (failed) {
    // Unblocks the others' reads.
    for (int fd : {ends[0], ends[1], relay_ends[0], relay_ends[1]})
      shutdown(fd, SHUT_RDWR);
  }
  receiver.join();
  relay.join();
  close_all();
  // Returns with `ok` still false, which also keeps the divisions below from a zero count.
  if (failed || messages <= 0)
    return figures;
  figures.ok = true;
  figures.seconds = std::chrono::duration<double>(last - start).count();
  figures.msg_per_s = figures.seconds > 0 ? messages / figures.seconds : 0;
  figures.sender_cpu_us_per_msg = sender_cpu / messages;
  figures.receiver_cpu_us_per_msg = receiver_cpu / messages;
  figures.relay_cpu_us_per_msg = relay_cpu / messages;
  return figures;
}

void ReportRelay(benchmark::State& state, const RelayFigures& figures) {
  state.counters["relay_msg_per_s"] = figures.msg_per_s;
  state.counters["relay_cpu_us/msg:sender"] = figures.sender_cpu_us_per_msg;
  state.counters["relay_cpu_us/msg:receiver"] = figures.receiver_cpu_us_per_msg;
  state.counters["relay_cpu_us/msg:relay"] = figures.relay_cpu_us_per_msg;
}

void RunRelayCase(benchmark::State& state, size_t payload_size, int messages, int in_flight) {
  for (auto _ : state) {
    const RelayFigures relay = RunTcpRelay(payload_size, messages, in_flight);
    if (!relay.ok) {
      state.SkipWithError("relay broken");
      return;
    }
    // Reports the relay's own interval, which leaves out socket setup and thread joins; it takes
    // effect only for a case registered with manual time.
    state.SetIterationTime(relay.seconds);
    ReportRelay(state, relay);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * messages);
}

}  // namespace bench_support
