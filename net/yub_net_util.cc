/*
 * Resolves host names, watches for network changes on a thread of its own and decides which
 * address family to use. A family test sends one HTTP probe per family; the probe completions and
 * a delayed decision task meet under the window lock, and the one that settles the test stores the
 * family and then runs the callback with the lock released. A connection-type change sets a flag
 * that makes the next test probe again; while the flag is clear, a test answers at once with the
 * stored family. The static methods share process-wide state, so they don't need the singleton.
 */
#include "net/yub_net_util.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/location.h"
#include "base/net/network_change_notifier.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "net/http/curl_http_request.h"
#include "net/proxy/proxy_conf.h"
#include "net/http/url_session_manager.h"
#include "net/yub_network_change_observer.h"

namespace net {

namespace {

// Process-wide values; never destroyed, as threads may read them during exit.
std::atomic<int> g_active_family{ADDRESS_FAMILY_IPV4};
// True at start so that the first probe after start-up always runs.
std::atomic<bool> g_connection_type_changed{true};

// Readers take a copy under the lock, so a running test keeps the settings it started with when
// they are changed meanwhile.
struct ConfigStore {
  std::mutex mutex;
  YubNetUtil::TestAddressFamilyConfig config;
};
ConfigStore& Config() {
  static auto* store = new ConfigStore;
  return *store;
}

// A notification round in progress: the ids it has still to run or is
// running. A detach from another thread waits until no round holds its id,
// so once it returns the callback is neither running nor about to run.
struct CallbackRound {
  std::thread::id thread;
  std::set<int> ids;
};

// The mutex guards the other fields. Rounds sit in a std::list because a notifier keeps an
// iterator to its round while unlocked, and rounds of other threads come and go in between.
struct CallbackStore {
  std::mutex mutex;
  // Signalled after each callback of a round has returned and its id has been taken out.
  std::condition_variable round_moved;
  std::map<int, std::function<void()>> callbacks;
  std::list<CallbackRound> rounds;
  int attach_counter = 0;
};
CallbackStore& Callbacks() {
  static auto* store = new CallbackStore;
  return *store;
}

// One probe test. All probe state, of every test, is read and changed under
// the window's lock, so that exactly one of the completions and the decision
// task finishes a test.
struct ProbeTest {
  // Done means ended, well or badly; only a success also sets a bit in bits.
  bool ipv4_done = false;
  bool ipv6_done = false;
  bool finished = false;
  int bits = 0;
  std::function<void(AddressFamily)> callback;
};

// The decision window, one per process: open while a decision task is
// pending; a newer test's window replaces an older one's.
struct Window {
  std::mutex mutex;
  bool open = false;
  // Goes up when a window opens and when it closes, so a late decision task can tell that its
  // window is gone. Example: a test opens window 1, both probes end early and make it 2, the next
  // test opens 3; the first task still carries 1 and does nothing.
  uint64_t generation = 0;
};
Window& ProbeWindow() {
  static auto* window = new Window;
  return *window;
}

constexpr int kIPv4Bit = 1;
constexpr int kIPv6Bit = 2;

// Under the window lock: ends the test with `family` and hands back its callback.
std::function<void(AddressFamily)> FinishLocked(ProbeTest* test, AddressFamily family,
                                                bool clear_changed) {
  test->finished = true;
  g_active_family = family;
  // Cleared only for a decision made with the window open or just closed by Decide(). A later
  // decision leaves the flag set, so the next test probes again.
  if (clear_changed) g_connection_type_changed = false;
  // The callback is moved out so that it can run once and after the lock is released; a moved-from
  // std::function has no defined content, hence the explicit reset.
  std::function<void(AddressFamily)> callback = std::move(test->callback);
  test->callback = nullptr;
  return callback;
}

// The delayed end of the window: settles for the probes that have succeeded so far. Example: IPv4
// answered after 200 ms and IPv6 is still out at 700 ms, so bits is 1 and IPv4 wins; the IPv6
// answer then finds the test finished and is dropped.
void Decide(const std::shared_ptr<ProbeTest>& test, uint64_t generation) {
  std::function<void(AddressFamily)> callback;
  AddressFamily family;
  {
    Window& window = ProbeWindow();
    std::lock_guard<std::mutex> lock(window.mutex);
    // Either both probes ended before the delay ran out, or a newer test has taken over the
    // window.
    if (!window.open || window.generation != generation) return;
    window.open = false;
    ++window.generation;
    if (test->finished || test->bits == 0) return;  // the completions decide
    family = YubNetUtil::GetAddressFamilyFromTestRet(test->bits);
    callback = FinishLocked(test.get(), family, true);
  }
  // Runs unlocked because the callback may start another test, which takes the same non-recursive
  // mutex.
  if (callback) callback(family);
}

// Ends one probe. With the window open the test waits for both probes; once it is closed the first
// success decides alone, and if neither succeeds the last failure hands over to the DNS test.
void CompleteProbe(const std::shared_ptr<ProbeTest>& test, int bit, bool success, int code) {
  std::function<void(AddressFamily)> callback;
  AddressFamily family = ADDRESS_FAMILY_IPV4;
  bool run_dns_test = false;
  {
    Window& window = ProbeWindow();
    std::lock_guard<std::mutex> lock(window.mutex);
    if (test->finished) return;
    (bit == kIPv4Bit ? test->ipv4_done : test->ipv6_done) = true;
    // An answer with another status, such as 404, counts as a failed probe.
    if (success && code == 200) test->bits |= bit;
    const bool both_done = test->ipv4_done && test->ipv6_done;
    if (window.open) {
      // One success is not enough yet: the other family may still answer, and both together give
      // ADDRESS_FAMILY_UNSPECIFIED instead of a single family.
      if (!both_done) return;
      window.open = false;
      ++window.generation;
      // If both probes failed, bits is 0 and this yields IPv4 without a DNS test.
      family = YubNetUtil::GetAddressFamilyFromTestRet(test->bits);
      callback = FinishLocked(test.get(), family, true);
    } else if (test->bits != 0) {
      // Example: nothing had answered at 700 ms and IPv6 succeeds at 900 ms, so bits is 2 and IPv6
      // is taken without waiting for IPv4.
      family = YubNetUtil::GetAddressFamilyFromTestRet(test->bits);
      callback = FinishLocked(test.get(), family, false);
    } else {
      if (!both_done) return;
      // The test is marked finished before the lock is released, although the family is not known
      // yet; a further completion then cannot start a second DNS test.
      test->finished = true;
      callback = std::move(test->callback);
      test->callback = nullptr;
      run_dns_test = true;
    }
  }
  if (run_dns_test) {
    // Blocks in the resolver: never under the lock.
    family = YubNetUtil::TestActiveAddressFamily(std::string());
    // The change flag stays set here, so the next test sends probes again.
    g_active_family = family;
  }
  if (callback) callback(family);
}

}  // namespace

YubNetUtil::YubNetUtil() {
  // The observer thread logs until this object stops it; singletons go newest
  // first at exit, so the logs must be older than this one.
  nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance();
  nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>::GetInstance();
}

// The hooks capture this object and use its notifier and observers, so the thread must end while
// those members still exist.
YubNetUtil::~YubNetUtil() {
  // Stopping runs the clean-up hook on the observer thread.
  observer_thread_.reset();
}

// Callers that arrive during the first call wait in call_once until the set-up is done. A factory
// installed earlier is kept.
void YubNetUtil::StartNetWorkStateChangeObserver() {
  std::call_once(observer_start_once_, [this] {
    if (!NetworkChangeNotifier::GetFactory()) {
      static auto* factory = new YubNetworkChangeNotifierFactory;
      NetworkChangeNotifier::SetFactory(factory);
    }
    if (observer_thread_) return;
    observer_thread_ = std::make_unique<nbase::FrameworkThread>(NotifierThreadName());
    // Observers added on this thread are told on it.
    observer_thread_->RegisterInitCallback([this] {
      if (!notifier_) notifier_ = NetworkChangeNotifier::Create();
      if (!network_change_observer_) {
        network_change_observer_ = std::make_unique<YubNetworkChangeObserver>();
      }
      if (!connection_type_observer_) {
        connection_type_observer_ = std::make_unique<YubConnectionTypeObserver>();
      }
      NetworkChangeNotifier::AddNetworkChangeObserver(network_change_observer_.get());
      NetworkChangeNotifier::AddConnectionTypeObserver(connection_type_observer_.get());
      connection_type_observer_->Init();
      // Set last, so IsNetworkAlive() starts asking the notifier only once it and the observers
      // are in place.
      notifier_exists_ = notifier_ != nullptr;
    });
    observer_thread_->RegisterCleanupCallback([this] {
      if (!notifier_) return;
      NetworkChangeNotifier::RemoveNetworkChangeObserver(network_change_observer_.get());
      NetworkChangeNotifier::RemoveConnectionTypeObserver(connection_type_observer_.get());
      // Cleared before the notifier is destroyed, so that later IsNetworkAlive() calls go back to
      // answering true.
      notifier_exists_ = false;
      network_change_observer_.reset();
      connection_type_observer_.reset();
      notifier_.reset();
    });
    if (observer_thread_->Start()) observer_thread_->WaitUntilThreadStarted();
  });
}

bool YubNetUtil::IsNetworkAlive() const {
  if (!notifier_exists_.load()) return true;
  return !NetworkChangeNotifier::IsOffline();
}

// Returns 0 or one of the two kErr codes and puts getaddrinfo's own code in os_error. On failure
// the address list is left as it was.
int YubNetUtil::SystemHostResolverCall(const std::string& host, AddressFamily family, int flags,
                                       AddressList* addresses, int* os_error) {
  if (os_error) *os_error = 0;
  addrinfo hints{};
  hints.ai_family = family == ADDRESS_FAMILY_IPV4   ? AF_INET
                    : family == ADDRESS_FAMILY_IPV6 ? AF_INET6
                                                    : AF_UNSPEC;
  // Without a socket type getaddrinfo may list each address several times, once per type.
  hints.ai_socktype = SOCK_STREAM;
  // AI_ADDRCONFIG leaves out families for which the machine has no address other than loopback.
  if (!(flags & kHostResolverLoopbackOnly)) hints.ai_flags |= AI_ADDRCONFIG;
  if (flags & kHostResolverCanonName) hints.ai_flags |= AI_CANONNAME;

  addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  // With no forced family and no AI_ADDRCONFIG a second query would be the same as the first.
  const bool should_retry = hints.ai_family != AF_UNSPEC || (hints.ai_flags & AI_ADDRCONFIG);
  if (rc == 0 && should_retry && result) {
    // A machine with only loopback addresses of one family: AI_ADDRCONFIG
    // (or a forced family) can hide the answer; ask once more without them.
    bool all_v4_loopback = true;
    bool all_v6_loopback = true;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
      if (ai->ai_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        if ((ntohl(a->sin_addr.s_addr) >> 24) != 127) all_v4_loopback = false;
        all_v6_loopback = false;
      } else if (ai->ai_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
        if (!IN6_IS_ADDR_LOOPBACK(&a->sin6_addr)) all_v6_loopback = false;
        all_v4_loopback = false;
      } else {
        all_v4_loopback = all_v6_loopback = false;
      }
    }
    if (all_v4_loopback || all_v6_loopback) {
      bool changed = false;
      // The family is widened only when the flag says it was a default; one the caller really
      // asked for stays in force.
      if (flags & kHostResolverDefaultFamilySetDueToNoIPv6) {
        hints.ai_family = AF_UNSPEC;
        changed = true;
      }
      if (hints.ai_flags & AI_ADDRCONFIG) {
        hints.ai_flags &= ~AI_ADDRCONFIG;
        changed = true;
      }
      if (changed) {
        // The first list must be freed before its pointer is reused. From here the second query
        // alone counts: if it fails, its error is returned.
        freeaddrinfo(result);
        result = nullptr;
        rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
      }
    }
  }
  if (rc != 0) {
    if (os_error) *os_error = rc;
    // These two codes mean that the name has no address; others, such as EAI_AGAIN, are reported
    // as a failed resolution.
    return rc == EAI_NODATA || rc == EAI_NONAME ? kErrNameNotResolved : kErrNameResolutionFailed;
  }
  if (addresses) *addresses = AddressList::CreateFromAddrinfo(result);
  freeaddrinfo(result);
  return 0;
}

// The result is getaddrinfo's code, not a kErr value. The list is cleared first, so a failure
// never leaves old addresses in it.
int YubNetUtil::GetIPByName(const std::string& host, std::list<std::string>& ips, int flags,
                            AddressFamily family) {
  ips.clear();
  AddressList addresses;
  int os_error = 0;
  if (SystemHostResolverCall(host, family, flags, &addresses, &os_error) != 0) return os_error;
  for (const IPEndPoint& endpoint : addresses) {
    ips.push_back(endpoint.GetFamily() == ADDRESS_FAMILY_IPV4 ? endpoint.ToStringWithoutPort()
                                                              : endpoint.ToString());
  }
  return 0;
}

int YubNetUtil::GetIPByName(const std::string& host, std::string& ip, int flags,
                            AddressFamily family) {
  std::list<std::string> ips;
  const int rc = GetIPByName(host, ips, flags, family);
  // Takes the first address in resolver order. A failure empties ip, so a caller may reuse one
  // string for several lookups, as TestActiveAddressFamily() does.
  ip = rc == 0 && !ips.empty() ? ips.front() : std::string();
  return rc;
}

bool YubNetUtil::GetAddressFamily(const std::string& text, AddressFamily& family) {
  // Sized for the 16 bytes of an IPv6 address, which also holds the 4 of IPv4. The bytes are
  // thrown away; only whether the text parses matters.
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1) {
    family = ADDRESS_FAMILY_IPV4;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) {
    family = ADDRESS_FAMILY_IPV6;
    return true;
  }
  return false;
}

AddressFamily YubNetUtil::GetActiveAddressFamily() {
  return static_cast<AddressFamily>(g_active_family.load());
}

// Leaves the change flag alone, so while that is set the next test still probes and overwrites
// this value.
void YubNetUtil::SetActiveAddressFamily(AddressFamily family) { g_active_family = family; }

YubNetUtil::TestAddressFamilyConfig YubNetUtil::GetTestAddressFamilyConfig() {
  std::lock_guard<std::mutex> lock(Config().mutex);
  return Config().config;
}

// Merges into the stored settings. A default-constructed config holds 5000 and 700 rather than -1,
// so passing one resets both times.
void YubNetUtil::SetTestAddressFamilyConfig(const TestAddressFamilyConfig& config) {
  std::lock_guard<std::mutex> lock(Config().mutex);
  TestAddressFamilyConfig& stored = Config().config;
  if (config.timeout != -1) stored.timeout = config.timeout;
  if (config.level_1_delay != -1) stored.level_1_delay = config.level_1_delay;
  if (!config.ipv4_probe_url.empty()) stored.ipv4_probe_url = config.ipv4_probe_url;
  if (!config.ipv6_probe_url.empty()) stored.ipv6_probe_url = config.ipv6_probe_url;
  stored.dns_test_host = config.dns_test_host;
}

bool YubNetUtil::IsConnectionTypeChanged() { return g_connection_type_changed.load(); }

int YubNetUtil::AttachConnectionTypeChanged(const std::function<void()>& callback) {
  std::lock_guard<std::mutex> lock(Callbacks().mutex);
  const int id = ++Callbacks().attach_counter;
  Callbacks().callbacks[id] = callback;
  return id;
}

void YubNetUtil::DetachConnectionTypeChanged(int id) {
  CallbackStore& store = Callbacks();
  std::unique_lock<std::mutex> lock(store.mutex);
  // Erased before waiting, so rounds that start from now on no longer pick the callback up.
  store.callbacks.erase(id);
  // A round on this thread is the caller itself (a callback detaching): it
  // cannot be waited for.
  const std::thread::id self = std::this_thread::get_id();
  // Example: another thread runs callback 2 and its round holds 2 and 3; detaching 3 waits until 3
  // has run too, while detaching 1 returns at once. The caller must not hold a lock that a running
  // callback needs, or the wait never ends.
  store.round_moved.wait(lock, [&] {
    return std::none_of(store.rounds.begin(), store.rounds.end(), [&](const CallbackRound& round) {
      return round.thread != self && round.ids.count(id) != 0;
    });
  });
}

void YubNetUtil::NotifyConnectionTypeChanged() {
  CallbackStore& store = Callbacks();
  std::map<int, std::function<void()>> copy;
  std::list<CallbackRound>::iterator round;
  {
    std::lock_guard<std::mutex> lock(store.mutex);
    // The copy and the round entry are made under one lock hold. A concurrent detach therefore
    // either removes the callback before the copy or finds its id in the round.
    copy = store.callbacks;
    CallbackRound entry{std::this_thread::get_id(), {}};
    for (const auto& callback : copy) entry.ids.insert(callback.first);
    round = store.rounds.insert(store.rounds.end(), std::move(entry));
  }
  for (const auto& entry : copy) {
    if (entry.second) entry.second();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Taken out only after the callback has returned, which is what a waiting detach relies on.
    round->ids.erase(entry.first);
    store.round_moved.notify_all();
  }
  std::lock_guard<std::mutex> lock(store.mutex);
  // No signal is needed: the ids were removed one by one above, so nobody waits for this round any
  // more.
  store.rounds.erase(round);
}

void YubNetUtil::OnConnectionTypeChanged() {
  // Set before the callbacks run, so a test started from one of them really probes.
  g_connection_type_changed = true;
  NotifyConnectionTypeChanged();
}

// 3 means both families work and gives no preference, 2 gives IPv6; 1 and 0 both give IPv4, the
// fallback.
AddressFamily YubNetUtil::GetAddressFamilyFromTestRet(int bits) {
  if (bits == (kIPv4Bit | kIPv6Bit)) return ADDRESS_FAMILY_UNSPECIFIED;
  if (bits == kIPv6Bit) return ADDRESS_FAMILY_IPV6;
  return ADDRESS_FAMILY_IPV4;
}

// Does two blocking lookups in a row, one per family, so it can take as long as both together.
AddressFamily YubNetUtil::TestActiveAddressFamily(const std::string& host) {
  const std::string name = host.empty() ? GetTestAddressFamilyConfig().dns_test_host : host;
  int bits = 0;
  std::string ip;
  if (GetIPByName(name, ip, kHostResolverCanonName, ADDRESS_FAMILY_IPV4) == 0 && !ip.empty()) {
    bits |= kIPv4Bit;
  }
  if (GetIPByName(name, ip, kHostResolverCanonName, ADDRESS_FAMILY_IPV6) == 0 && !ip.empty()) {
    bits |= kIPv6Bit;
  }
  return GetAddressFamilyFromTestRet(bits);
}

bool YubNetUtil::IsAddressFamilyTestDeciding() {
  Window& window = ProbeWindow();
  std::lock_guard<std::mutex> lock(window.mutex);
  return window.open;
}

void YubNetUtil::TestActiveAddressFamilyEx(const std::function<void(AddressFamily)>& callback) {
  // Nothing has changed since the last decision: the callback runs here, before the method
  // returns.
  if (!g_connection_type_changed.load()) {
    if (callback) callback(GetActiveAddressFamily());
    return;
  }
  // Shared by the decision task and both probe callbacks, so it lives until the last of them is
  // gone.
  auto test = std::make_shared<ProbeTest>();
  test->callback = callback;
  const TestAddressFamilyConfig config = GetTestAddressFamilyConfig();

  // The window opens before the probes go out, so a probe refused at once
  // counts as a failure inside it.
  uint64_t generation;
  {
    Window& window = ProbeWindow();
    std::lock_guard<std::mutex> lock(window.mutex);
    ++window.generation;  // drops the decision of an earlier test
    window.open = true;
    generation = window.generation;
  }
  if (auto runner = base::ThreadTaskRunnerHandle::Get()) {
    runner->PostDelayedTask(FROM_HERE, [test, generation] { Decide(test, generation); },
                            base::TimeDelta::FromMilliseconds(config.level_1_delay));
  }

  const ProxyConfig proxy = ProxyConf::GetInstance()->GetConfig();
  const struct {
    // Refers into the local config copy, which outlives the loop.
    const std::string& url;
    int bit;
    int resolve;
  } probes[] = {{config.ipv4_probe_url, kIPv4Bit, 1}, {config.ipv6_probe_url, kIPv6Bit, 2}};
  for (const auto& probe : probes) {
    const int bit = probe.bit;
    auto request = CurlHttpRequest::CreateCurlHttpRequest(
        proxy, probe.url,
        CurlHttpRequest::ResponseCallback(
            [test, bit](const std::shared_ptr<std::string>&, bool success, int code) {
              CompleteProbe(test, bit, success, code);
            }));
    request->SetIPResolve(probe.resolve);
    // May be far longer than the window (5000 against 700 ms by default), so completions after the
    // window has closed are normal.
    request->SetTimeout(config.timeout);
    if (GlobalPostRequest(request) == CurlNetworkSession::kINVALID_SESSIONID) {
      // A probe that was not accepted is ended here as failed; otherwise the test could wait for
      // ever for both probes to be done.
      CompleteProbe(test, bit, false, 0);
    }
  }
}

}  // namespace net
