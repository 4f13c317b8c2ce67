// The floor a message road through a server is set against: two hosts and a
// relay in this process over plain loopback sockets, no library. The sending
// host writes each message (a 4-byte length and the payload) with one send,
// at most `in_flight` unanswered; the relay reads it, forwards it to the
// receiving host and answers the sender with an 8-byte ack, one write each per
// message as a server handles them; the receiving host cuts the messages out
// of what it reads. Each of the three is one thread, so
// the CPU time of each end is its thread's own.
#ifndef BENCH_SUPPORT_TCP_RELAY_H_
#define BENCH_SUPPORT_TCP_RELAY_H_

#include <benchmark/benchmark.h>

#include <cstddef>

namespace bench_support {

struct RelayFigures {
  bool ok = false;
  int messages = 0;
  // From the sender's first write to the receiver's last message.
  double seconds = 0;
  double msg_per_s = 0;
  double sender_cpu_us_per_msg = 0;
  double receiver_cpu_us_per_msg = 0;
  double relay_cpu_us_per_msg = 0;
};

// One run of `messages` payloads of `payload_size` bytes. `in_flight` 0: the
// sender does not wait for acks (a server pushing a burst).
RelayFigures RunTcpRelay(size_t payload_size, int messages, int in_flight);

// relay_msg_per_s and relay_cpu_us/msg:{sender,receiver,relay} as counters.
void ReportRelay(benchmark::State& state, const RelayFigures& figures);

// The whole of a relay baseline case (manual time): runs the relay per
// iteration and reports it, or marks the case failed.
void RunRelayCase(benchmark::State& state, size_t payload_size, int messages, int in_flight);

}  // namespace bench_support

#endif  // BENCH_SUPPORT_TCP_RELAY_H_
