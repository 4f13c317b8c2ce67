// End-to-end link throughput: waitable requests through the loopback
// messaging server (handshake, RC4, frames, core dispatch), against a raw TCP
// echo of the same byte sizes; large requests against a raw transfer of the
// same bytes; and cutting deciphered units into frames. The goal case sets
// the client's CPU time for a large request against its floor: the link's
// cipher alone on the same bytes (OpenSSL's RC4, both ways) plus the client
// end of a bare TCP round trip of them.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/echo_driver.h"
#include "bench/support/goal.h"
#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "core/core/link_frame.h"
#include "core/core/link_frame_cutter.h"
#include "extension/memory/packet.h"
#include "link_harness.h"
#include "devserver/link/loopback_server.h"
#include "support/tcp_echo_server.h"

namespace {

// Echoed requests of a run; fewer in the suite's run.
int Requests() {
  static const int requests = static_cast<int>(bench_support::SmokeSized(100000));
  return requests;
}
constexpr int kInFlight = 64;
constexpr size_t kBodySize = 64;
constexpr size_t kFrameSize = 1 + 5 + kBodySize;  // length prefix, header, body
constexpr uint8_t kBenchSid = 9;

using Clock = std::chrono::steady_clock;

// A loopback server and a core logged in to it over the link.
struct LoggedInLink {
  LoggedInLink() {
    server.Start();
    harness = std::make_unique<link_test::LinkHarness>(&server, link_test::HarnessConfig());
    logged_in = harness->ConnectAndLogin();
  }
  // One waitable request of `body`, echoed back whole; false when the answer
  // did not come.
  bool EchoRequest(const std::string& body) {
    const uint16_t serial = harness->SendWaitable(link_test::LinkHarness::kTestSid, 9, body, 600);
    return harness->test_service()->WaitFor([&](const std::vector<link_test::Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(),
                         [&](const link_test::Seen& s) { return s.ser == serial && s.body_size == body.size(); });
    });
  }
  testing_support::LoopbackServer server;
  std::unique_ptr<link_test::LinkHarness> harness;
  bool logged_in = false;
};

// A blocking TCP connection to 127.0.0.1:port without send delay; -1 on failure.
int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void BM_E2E_Echo(benchmark::State& state) {
  LoggedInLink link;
  if (!link.logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  bench_support::EchoDriver::Settings settings;
  settings.sid = kBenchSid;
  settings.body_size = kBodySize;
  settings.requests = Requests();
  settings.in_flight = kInFlight;
  auto* driver = new bench_support::EchoDriver(link.harness->core(), settings);
  if (!link.harness->core()->RegisterService(driver)) {
    state.SkipWithError("service id taken");
    return;
  }
  for (auto _ : state)
    if (!driver->Run(state, "req_per_s"))
      return;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Requests());
}
BENCHMARK(BM_E2E_Echo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the same message sizes and window over a bare TCP echo.
void BM_RawTcpEcho(benchmark::State& state) {
  testing_support::TcpEchoServer echo;
  const uint16_t port = echo.Start();
  const int fd = ConnectLoopback(port);
  if (fd < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  const std::string message(kFrameSize, 'm');
  for (auto _ : state) {
    std::vector<double> latencies_us;
    latencies_us.reserve(Requests());
    std::vector<Clock::time_point> started;
    started.reserve(Requests());
    const Clock::time_point start = Clock::now();
    int sent = 0;
    auto send_one = [&] {
      started.push_back(Clock::now());
      send(fd, message.data(), message.size(), MSG_NOSIGNAL);
      ++sent;
    };
    for (int i = 0; i < kInFlight; ++i)
      send_one();
    std::string pending;
    char buffer[64 * 1024];
    size_t answered = 0;
    while (answered < static_cast<size_t>(Requests())) {
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        break;
      pending.append(buffer, static_cast<size_t>(n));
      while (pending.size() >= kFrameSize) {
        pending.erase(0, kFrameSize);
        latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started[answered]).count());
        ++answered;
        if (sent < Requests())
          send_one();
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench_support::ReportLatencies(state, latencies_us, seconds, "req_per_s");
  }
  close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Requests());
}
BENCHMARK(BM_RawTcpEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Cutting one deciphered unit of 6-byte frames: the time per byte must not
// grow with the unit.
void BM_FrameCut(benchmark::State& state) {
  const size_t unit_size = static_cast<size_t>(state.range(0));
  std::string unit;
  unit.reserve(unit_size);
  for (uint16_t n = 0; unit.size() + 6 <= unit_size; ++n)
    unit += std::string{0x05, static_cast<char>(kBenchSid), 0x01, static_cast<char>(n & 0xFF),
                        static_cast<char>(n >> 8), 0x00};
  base::core::LinkFrameCutter cutter(base::core::kLinkMaxFrameLength);
  size_t frames = 0;
  for (auto _ : state) {
    cutter.Append(unit.data(), unit.size());
    if (!cutter.Cut([&](const char* frame, size_t) {
          benchmark::DoNotOptimize(frame);
          return ++frames, true;
        })) {
      state.SkipWithError("stream broken");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * unit.size()));
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations() * unit.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_FrameCut)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20);

// Bytes that do not compress, so a large body travels at its full size.
std::string RandomBytes(size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; at += sizeof(uint32_t)) {
    const uint32_t word = generator();
    memcpy(&bytes[at], &word, std::min(sizeof(word), size - at));
  }
  return bytes;
}

// The benchmark's argument in megabytes; a hundredth of it in the suite's run.
std::string MegabytesOfRandom(const benchmark::State& state) {
  return RandomBytes(static_cast<size_t>(bench_support::SmokeSized(state.range(0) * 1000 * 1000)));
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds of OpenSSL's RC4 enciphering `body` and deciphering it again,
// as the client does to a request and its echoed reply; negative on failure.
double CipherBothWays(const std::string& body) {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
  if (!legacy || !fallback)
    return -1;
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  if (!rc4)
    return -1;
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<unsigned char> out(body.size());
  std::vector<unsigned char> back(body.size());
  const double start = ThreadCpuSeconds();
  bool ok = true;
  for (int way = 0; way < 2 && ok; ++way) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    const unsigned char* in = way == 0 ? reinterpret_cast<const unsigned char*>(body.data()) : out.data();
    unsigned char* to = way == 0 ? out.data() : back.data();
    ok = context && EVP_EncryptInit_ex2(context, rc4, key, nullptr, nullptr) == 1 &&
         EVP_EncryptUpdate(context, to, &written, in, static_cast<int>(body.size())) == 1 &&
         static_cast<size_t>(written) == body.size();
    EVP_CIPHER_CTX_free(context);
  }
  const double seconds = ThreadCpuSeconds() - start;
  EVP_CIPHER_free(rc4);
  return ok && std::memcmp(back.data(), body.data(), body.size()) == 0 ? seconds : -1;
}

// A bare TCP echo: the same bytes there and back with nothing around them.
class RawEcho {
 public:
  RawEcho() : fd_(ConnectLoopback(echo_.Start())), buffer_(256 * 1024) {}
  ~RawEcho() {
    if (fd_ >= 0)
      close(fd_);
  }
  RawEcho(const RawEcho&) = delete;
  RawEcho& operator=(const RawEcho&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Seconds for `body` to go and come back; negative when the transfer broke.
  // `cpu_seconds`, when given, is the CPU time of the two client threads.
  double RoundTrip(const std::string& body, double* cpu_seconds = nullptr) {
    const Clock::time_point start = Clock::now();
    const double reader_cpu = ThreadCpuSeconds();
    // The echo answers as it reads: send and receive together.
    std::future<double> writer = std::async(std::launch::async, [&] {
      const double cpu = ThreadCpuSeconds();
      for (size_t sent = 0; sent < body.size();) {
        const ssize_t n = send(fd_, body.data() + sent, body.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
          return -1.0;
        sent += static_cast<size_t>(n);
      }
      return ThreadCpuSeconds() - cpu;
    });
    size_t received = 0;
    while (received < body.size()) {
      const ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0)
        break;
      received += static_cast<size_t>(n);
    }
    const double read_seconds = ThreadCpuSeconds() - reader_cpu;
    const double write_seconds = writer.get();
    if (write_seconds < 0 || received != body.size())
      return -1;
    if (cpu_seconds)
      *cpu_seconds = read_seconds + write_seconds;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // The fastest of a few round trips: the baseline a request is set against.
  double Fastest(const std::string& body, int runs = 5) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
      const double seconds = RoundTrip(body);
      if (seconds < 0)
        return -1;
      best = best < 0 ? seconds : std::min(best, seconds);
    }
    return best;
  }

 private:
  testing_support::TcpEchoServer echo_;
  int fd_;
  std::vector<char> buffer_;
};

// One waitable request of N MB and its echoed reply through the link, with
// the production keep-alive intervals. The development server's own work on
// the bytes (deciphering, reading the frame, answering, enciphering) is
// measured by the server and set apart: "library_ms" is the rest, and
// "library_x_raw" sets it against a bare TCP round trip of the same bytes
// measured in the same run.
void BM_LargeRequest(benchmark::State& state) {
  const std::string body = MegabytesOfRandom(state);
  RawEcho raw;
  const double raw_seconds = raw.ok() ? raw.Fastest(body) : -1;
  if (raw_seconds <= 0) {
    state.SkipWithError("raw transfer broken");
    return;
  }
  LoggedInLink link;
  if (!link.logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  double wall_seconds = 0;
  double server_seconds = 0;
  bench_support::ThreadCpu cpu;
  for (auto _ : state) {
    const uint64_t server_before = link.server.busy_ns();
    const Clock::time_point start = Clock::now();
    if (!link.EchoRequest(body)) {
      state.SkipWithError("request not answered");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    wall_seconds += seconds;
    server_seconds += static_cast<double>(link.server.busy_ns() - server_before) / 1e9;
  }
  const double n = static_cast<double>(state.iterations());
  const double library_seconds = (wall_seconds - server_seconds) / n;
  state.counters["raw_ms"] = raw_seconds * 1e3;
  state.counters["server_ms"] = server_seconds / n * 1e3;
  state.counters["library_ms"] = library_seconds * 1e3;
  state.counters["x_raw"] = wall_seconds / n / raw_seconds;
  state.counters["library_x_raw"] = library_seconds / raw_seconds;
  cpu.Report(state, static_cast<int>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size() * 2));
}
BENCHMARK(BM_LargeRequest)->Arg(1)->Arg(8)->Arg(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: the same bytes there and back over a bare TCP echo.
void BM_RawLargeTransfer(benchmark::State& state) {
  const std::string body = MegabytesOfRandom(state);
  RawEcho raw;
  if (!raw.ok()) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    const double seconds = raw.RoundTrip(body);
    if (seconds < 0) {
      state.SkipWithError("transfer broken");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size() * 2));
}
BENCHMARK(BM_RawLargeTransfer)->Arg(1)->Arg(8)->Arg(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The client's CPU time for one request of N MB and its echoed reply through
// the link (the core's and link's threads and the calling one; the server's
// threads not counted), against the floor measured in the same run: RC4 on
// the bytes both ways plus the client end of a bare TCP round trip of them.
// The first request of the size is reported apart (first_request_cpu_ms),
// and beside the goal's ratio in its row: what a host pays once per size.
void BM_GoalLargeRequestCpu(benchmark::State& state) {
  const std::string body = MegabytesOfRandom(state);
  RawEcho raw;
  double floor_seconds = -1;
  const double cipher_seconds = CipherBothWays(body);
  for (int i = 0; raw.ok() && cipher_seconds >= 0 && i < 3; ++i) {
    double transfer_seconds = 0;
    if (raw.RoundTrip(body, &transfer_seconds) < 0) {
      floor_seconds = -1;
      break;
    }
    const double seconds = cipher_seconds + transfer_seconds;
    floor_seconds = floor_seconds < 0 ? seconds : std::min(floor_seconds, seconds);
  }
  if (floor_seconds <= 0) {
    state.SkipWithError("floor not measured");
    return;
  }
  LoggedInLink link;
  if (!link.logged_in) {
    state.SkipWithError("login failed");
    return;
  }
  // The answer is read where the library hands it over, as the floor reads
  // its bytes: a copy of it would be the host's cost, not the library's.
  link.harness->test_service()->KeepBodies(false);
  const auto request = [&] { return link.EchoRequest(body); };
  // The floor is the fastest of runs over buffers made beforehand; the
  // library's first request of a size makes its buffers (fresh memory costs
  // far more than its bytes), so it is shown apart and the goal is set on
  // the requests after it.
  double first_request_seconds = 0;
  {
    const bench_support::ThreadCpu first;
    if (!request()) {
      state.SkipWithError("request not answered");
      return;
    }
    first_request_seconds = static_cast<double>(first.LibraryNs(true)) / 1e9;
  }
  const bench_support::ThreadCpu cpu;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!request()) {
      state.SkipWithError("request not answered");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double library_seconds = static_cast<double>(cpu.LibraryNs(true)) / 1e9 / static_cast<double>(state.iterations());
  state.counters["first_request_cpu_ms"] = first_request_seconds * 1e3;
  state.counters["library_cpu_ms"] = library_seconds * 1e3;
  state.counters["floor_cpu_ms"] = floor_seconds * 1e3;
  state.counters["cipher_cpu_ms"] = cipher_seconds * 1e3;
  cpu.Report(state, static_cast<int>(state.iterations()));
  bench_support::ReportBeside(state, "cpu_ms", library_seconds * 1e3);
  bench_support::ReportBeside(state, "first_request_cpu_ms", first_request_seconds * 1e3);
  bench_support::ReportBeside(state, "first_request_x_floor", first_request_seconds / floor_seconds);
  bench_support::ReportGoal(state, std::to_string(state.range(0)) + " MB request, client CPU vs cipher + bare TCP",
                            library_seconds / floor_seconds, bench_support::GoalIs::kAtMost, 2);
}
BENCHMARK(BM_GoalLargeRequestCpu)->Arg(1)->Arg(8)->Arg(15)->Iterations(5)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
