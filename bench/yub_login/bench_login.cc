// The time a host waits from yub_client_login to the final login callback
// against the development messaging server on loopback (address discovery
// over HTTP, link handshake, login request), next to its raw parts measured
// alone: one HTTP GET of the same discovery URL, and one link handshake that
// carries one request. A login should cost at most about twice their sum.
// A third part sends the login's own request in that handshake, to the same
// server. Two cases: a first login (the account's stores are created) and a
// returning user's login (they are opened). Each login case also reports,
// measured right after it against the same server, the p50 of its raw parts
// (discovery GET plus the handshake carrying the login's own request,
// parts_p50_ms) and the local work, its p50 minus theirs (local_p50_ms).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "bench/support/thread_cpu.h"
#include "link_harness.h"
#include "devserver/dev_auth_service.h"
#include "devserver/dev_server.h"
#include "devserver/link/loopback_server.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [{"account": "alice", "token": "alice-token"}]})";
constexpr char kLoginRoad[] = "returning login, library CPU ms per login until idle";
constexpr double kLoginGoalMs = 3;
// A login leaves the library work due up to a second after its final
// callback; the library counts as idle after it once it ran under 1% of this
// span.
constexpr std::chrono::milliseconds kLoginQuietSpan{1500};

void ReportPercentiles(benchmark::State& state, std::vector<double> samples_ms) {
  if (samples_ms.empty())
    return;
  std::sort(samples_ms.begin(), samples_ms.end());
  state.counters["p50_ms"] = samples_ms[samples_ms.size() / 2];
  state.counters["p99_ms"] = samples_ms[std::min(samples_ms.size() - 1, samples_ms.size() * 99 / 100)];
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Records the manual time of one iteration whose timed part took `ms`; false
// (and the benchmark skipped) when it did not succeed.
bool Record(benchmark::State& state, std::vector<double>& samples, bool ok, double ms, const char* failure) {
  if (!ok) {
    state.SkipWithError(failure);
    return false;
  }
  state.SetIterationTime(ms / 1000.0);
  samples.push_back(ms);
  return true;
}

// Waits for one callback text that `done` accepts.
class Waiter {
 public:
  static void OnText(const char* text, const void* self) {
    static_cast<Waiter*>(const_cast<void*>(self))->Add(text ? text : "");
  }
  bool Wait(const std::function<bool(const Json::Value&)>& done) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(30), [&] {
      return std::any_of(texts_.begin(), texts_.end(), [&](const Json::Value& v) { return done(v); });
    });
  }

 private:
  void Add(const std::string& text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    std::lock_guard<std::mutex> hold(lock_);
    texts_.push_back(value);
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Json::Value> texts_;
};

bool IsFinal(const Json::Value& v) { return v["login_step"].asInt() == 3; }

// Starts the library in `data_folder`, times yub_client_login to its final
// callback, then logs out and cleans up outside the timing. False when the
// library did not start or the login did not succeed.
// `cpu`, when given, is the CPU time the library's threads and this one
// spent over the same span (the server's threads not counted), and what the
// library's threads went on running after the final callback (the stores and
// syncs the login started) until idle.
bool TimeOneLogin(const std::string& data_folder, const std::string& settings, double* ms,
                  bench_support::ThreadCpu::RoadNs* cpu = nullptr) {
  if (!yub_client_init(data_folder.c_str(), nullptr, settings.c_str()))
    return false;
  Waiter login;
  const bench_support::ThreadCpu threads;
  const Clock::time_point start = Clock::now();
  yub_client_login("devappkey", "alice", "alice-token", "", &Waiter::OnText, &login);
  const bool done = login.Wait(IsFinal);
  *ms = MillisecondsSince(start);
  if (cpu)
    *cpu = threads.LibraryNsToIdle(true, kLoginQuietSpan);
  Waiter logout;
  yub_client_logout(1, nullptr, &Waiter::OnText, &logout);
  (void)logout.Wait([](const Json::Value&) { return true; });
  yub_client_cleanup(nullptr);
  return done && login.Wait([](const Json::Value& v) { return IsFinal(v) && v["err_code"].asInt() == 200; });
}

bool StartServer(benchmark::State& state, testing_support::DevServer* server) {
  std::string error;
  if (server->LoadAccounts(kFixture, &error) && server->Start())
    return true;
  state.SkipWithError("development server did not start");
  return false;
}

// A returning user's setting: the server, and a data folder whose stores an
// untimed first login made. Not `ready` (the benchmark skipped) when either
// failed.
struct ReturningUser {
  explicit ReturningUser(benchmark::State& state) {
    if (!StartServer(state, &server))
      return;
    settings = server.HostSettingsJson();
    data_folder = folder.Append("yub_data");
    double ms = 0;
    if (!TimeOneLogin(data_folder, settings, &ms)) {
      state.SkipWithError("first login did not succeed");
      return;
    }
    ready = true;
  }

  testing_support::DevServer server;
  testing_support::ScopedTempDir folder;
  std::string settings;
  std::string data_folder;
  bool ready = false;
};

bool CopyReturningLogin(testing_support::DevServer& server, link_test::HarnessConfig* config);
void ReportLocalWork(benchmark::State& state, testing_support::DevServer& server,
                     const std::vector<double>& logins);

// A first login on this machine: each iteration starts the library in a
// fresh data folder, so the login also creates the account's stores.
void BM_LoginE2E(benchmark::State& state) {
  testing_support::DevServer server;
  if (!StartServer(state, &server))
    return;
  const std::string settings = server.HostSettingsJson();
  std::vector<double> samples;
  for (auto _ : state) {
    testing_support::ScopedTempDir folder;
    double ms = 0;
    const bool ok = TimeOneLogin(folder.Append("yub_data"), settings, &ms);
    if (!Record(state, samples, ok, ms, "login did not succeed"))
      return;
  }
  ReportPercentiles(state, samples);
  ReportLocalWork(state, server, samples);
}
BENCHMARK(BM_LoginE2E)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// A returning user, the common case: every iteration starts the library again
// in the same data folder, whose stores an untimed first login made.
void BM_LoginE2EReturning(benchmark::State& state) {
  ReturningUser user(state);
  if (!user.ready)
    return;
  std::vector<double> samples;
  for (auto _ : state) {
    double ms = 0;
    const bool ok = TimeOneLogin(user.data_folder, user.settings, &ms);
    if (!Record(state, samples, ok, ms, "login did not succeed"))
      return;
  }
  ReportPercentiles(state, samples);
  ReportLocalWork(state, user.server, samples);
}
BENCHMARK(BM_LoginE2EReturning)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// A returning user's login, the CPU time of the library's threads (and the
// host's calling thread) from yub_client_login until they are idle after the
// final callback, median of the iterations, against its goal in
// milliseconds; beside it, what of it came after the final callback.
void BM_GoalReturningLoginCpu(benchmark::State& state) {
  // The sync a login starts waits seconds before its request in production;
  // its work is the login's all the same, so here it starts at once and is
  // counted with the rest until the library is idle.
  yub::YubTiming& timing = yub::Timing();
  const yub::YubTiming production = timing;
  timing.sync_delay = base::TimeDelta::FromMilliseconds(1);
  timing.sync_members_done_delay = base::TimeDelta::FromMilliseconds(1);
  struct Restore {
    ~Restore() { yub::Timing() = production; }
    const yub::YubTiming& production;
  } restore{production};
  ReturningUser user(state);
  if (!user.ready) {
    bench_support::ReportGoal(state, kLoginRoad, 0, bench_support::GoalIs::kAtMost, kLoginGoalMs);
    return;
  }
  std::vector<double> samples;
  std::vector<double> cpu_samples, after_samples;
  for (auto _ : state) {
    double ms = 0;
    bench_support::ThreadCpu::RoadNs cpu;
    const bool ok = TimeOneLogin(user.data_folder, user.settings, &ms, &cpu);
    if (!Record(state, samples, ok, ms, "login did not succeed"))
      break;
    cpu_samples.push_back(static_cast<double>(cpu.total()) / 1e6);
    after_samples.push_back(static_cast<double>(cpu.after) / 1e6);
  }
  double cpu_p50 = 0;
  if (!cpu_samples.empty()) {
    ReportPercentiles(state, samples);
    std::sort(cpu_samples.begin(), cpu_samples.end());
    std::sort(after_samples.begin(), after_samples.end());
    cpu_p50 = cpu_samples[cpu_samples.size() / 2];
    state.counters["cpu_p50_ms"] = cpu_p50;
    state.counters["cpu_after_final_callback_p50_ms"] = after_samples[after_samples.size() / 2];
    bench_support::ReportBeside(state, "after_final_callback_p50_ms", after_samples[after_samples.size() / 2]);
    bench_support::ReportBeside(state, "wall_p50_ms", state.counters["p50_ms"]);
  }
  bench_support::ReportGoal(state, kLoginRoad, cpu_p50, bench_support::GoalIs::kAtMost, kLoginGoalMs);
}
BENCHMARK(BM_GoalReturningLoginCpu)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

std::string DiscoveryUrl(const testing_support::DevServer& server) {
  return server.discovery_url() + "?k=devappkey&sv=78&pv=1&tp=64&networkType=0&id=alice";
}

// One discovery GET of `url` on a new connection, as the library's request
// makes it; false when it did not succeed.
bool TimeDiscoveryGet(const std::string& url, double* ms) {
  const Clock::time_point start = Clock::now();
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  *ms = MillisecondsSince(start);
  return result == CURLE_OK && status == 200;
}

// Raw part 1: the discovery GET the login makes.
void BM_LoginPartDiscoveryGet(benchmark::State& state) {
  testing_support::DevServer server;
  if (!StartServer(state, &server))
    return;
  const std::string url = DiscoveryUrl(server);
  std::vector<double> samples;
  for (auto _ : state) {
    double ms = 0;
    const bool ok = TimeDiscoveryGet(url, &ms);
    if (!Record(state, samples, ok, ms, "discovery GET failed"))
      return;
  }
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_LoginPartDiscoveryGet)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// Raw part 2: a core connects to the same link layer, shakes hands and has
// one request (the login) answered.
void BM_LoginPartHandshakeAndRequest(benchmark::State& state) {
  testing_support::LoopbackServer server;
  if (server.Start() == 0) {
    state.SkipWithError("link server did not start");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    link_test::LinkHarness harness(&server, link_test::HarnessConfig());
    const Clock::time_point start = Clock::now();
    const bool ok = harness.ConnectAndLogin();
    if (!Record(state, samples, ok, MillisecondsSince(start), "handshake or request failed"))
      return;
  }
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_LoginPartHandshakeAndRequest)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// Makes `config` shake hands as a returning user's login does: two untimed
// logins of the bench's account through the library, then the second one's
// handshake settings and request bytes as the development server saw them.
bool CopyReturningLogin(testing_support::DevServer& server, link_test::HarnessConfig* config) {
  using testing_support::DevAuthService;
  testing_support::ScopedTempDir folder;
  const std::string settings = server.HostSettingsJson();
  double ms = 0;
  for (int login = 0; login < 2; ++login)
    if (!TimeOneLogin(folder.Append("yub_data"), settings, &ms))
      return false;
  const std::vector<testing_support::LoopbackHandshake> handshakes = server.link().handshakes();
  const std::vector<testing_support::LoopbackFrame> logins =
      server.requests(DevAuthService::kSid, DevAuthService::kLogin);
  if (handshakes.empty() || logins.empty() || !logins.back().in_handshake)
    return false;
  const testing_support::LoopbackHandshake& handshake = handshakes.back();
  config->asymmetric_index = handshake.asymmetric_index;
  config->symmetric_index = handshake.symmetric_index;
  config->hand_shake_type = handshake.cid == 1 ? 1 : 0;
  config->app_key = handshake.app_key;
  config->login_cid = DevAuthService::kLogin;
  config->login_body = logins.back().body;
  return true;
}

// One handshake that carries the login's own request (`config`, see
// CopyReturningLogin) to `server`, answered; false when it did not succeed.
bool TimeHandshakeAndLoginRequest(testing_support::DevServer& server, const link_test::HarnessConfig& config,
                                  double* ms) {
  bool ok = false;
  {
    link_test::LinkHarness harness(&server.link(), config);
    const Clock::time_point start = Clock::now();
    ok = harness.ConnectAndLogin();
    *ms = MillisecondsSince(start);
  }
  // As after the road's logout, the next login finds the account's client gone.
  (void)server.WaitFor([&server] { return server.sessions().OfAccount("alice").empty(); });
  return ok;
}

// Raw part 2 with the login's own request, because its size counts: account, token and device values make the
// handshake three RSA blocks for the server to decipher where the short request above needs one.
void BM_LoginPartHandshakeAndLoginRequest(benchmark::State& state) {
  testing_support::DevServer server;
  if (!StartServer(state, &server))
    return;
  link_test::HarnessConfig config;
  if (!CopyReturningLogin(server, &config)) {
    state.SkipWithError("untimed logins did not succeed");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    double ms = 0;
    const bool ok = TimeHandshakeAndLoginRequest(server, config, &ms);
    if (!Record(state, samples, ok, ms, "handshake or login request failed"))
      return;
  }
  ReportPercentiles(state, samples);
}
BENCHMARK(BM_LoginPartHandshakeAndLoginRequest)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

// After a login benchmark, in the same program and on the same server: the
// p50 of the login's raw parts (discovery GET, then a handshake carrying the
// login's own request) and the local work, the login's p50 minus theirs.
void ReportLocalWork(benchmark::State& state, testing_support::DevServer& server,
                     const std::vector<double>& logins) {
  constexpr int kPartSamples = 40;
  link_test::HarnessConfig config;
  if (logins.empty() || !CopyReturningLogin(server, &config))
    return;
  const std::string url = DiscoveryUrl(server);
  std::vector<double> discovery;
  std::vector<double> handshake;
  for (int i = 0; i < kPartSamples; ++i) {
    double get_ms = 0;
    double handshake_ms = 0;
    if (!TimeDiscoveryGet(url, &get_ms) || !TimeHandshakeAndLoginRequest(server, config, &handshake_ms))
      return;
    discovery.push_back(get_ms);
    handshake.push_back(handshake_ms);
  }
  const double parts = Median(discovery) + Median(handshake);
  state.counters["parts_p50_ms"] = parts;
  state.counters["local_p50_ms"] = Median(logins) - parts;
}

}  // namespace

BENCHMARK_MAIN();
