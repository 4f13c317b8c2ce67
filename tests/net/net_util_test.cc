#include "net/yub_net_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/location.h"
#include "base/threading/thread.h"
#include "http_test_util.h"
#include "net/http/url_session_manager.h"
#include "support/fake_network_change_notifier.h"
#include "support/http_server/http_server.h"
#include "support/poll_until.h"

using testing_support::PollUntil;

namespace {

// Destroys the process-wide singletons (the observer thread stops) at exit.
base::AtExitManager g_exit_manager;

using net::AddressFamily;
using net::YubNetUtil;
using testing_support::FakeNetworkChangeNotifier;
using testing_support::HttpReply;
using testing_support::HttpServer;
using Type = net::NetworkChangeNotifier::ConnectionType;

// Starts the observer once per process on a fake notifier and lets a test
// raise a connection-type change and wait until the callbacks have run.
class NetUtilTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testing_support::ScopedFakeNetworkChangeNotifierFactory* factory =
        new testing_support::ScopedFakeNetworkChangeNotifierFactory;
    (void)factory;
    YubNetUtil::GetInstance()->StartNetWorkStateChangeObserver();
  }

  // Fakes a change and waits until every callback attached so far has run.
  void FakeChange(Type type) {
    auto seen = std::make_shared<std::atomic<bool>>(false);
    const int id = YubNetUtil::AttachConnectionTypeChanged([seen] { *seen = true; });
    ASSERT_TRUE(FakeNetworkChangeNotifier::SimulateChange(type));
    ASSERT_TRUE(PollUntil([&] { return seen->load(); }));
    YubNetUtil::DetachConnectionTypeChanged(id);
  }
};

TEST_F(NetUtilTest, ChangeRunsEachCallbackOnceInIdOrderAndMarksTheChange) {
  std::mutex mutex;
  std::vector<int> calls;
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) {
    auto slot = std::make_shared<int>(0);
    const int id = YubNetUtil::AttachConnectionTypeChanged([&, slot] {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(*slot);
    });
    *slot = id;
    ids.push_back(id);
  }
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[2], ids[1] + 1);
  FakeChange(Type::CONNECTION_WIFI);
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(calls, ids);
  }
  EXPECT_TRUE(YubNetUtil::IsConnectionTypeChanged());
  EXPECT_TRUE(YubNetUtil::GetInstance()->IsNetworkAlive());
  FakeChange(Type::CONNECTION_NONE);
  EXPECT_FALSE(YubNetUtil::GetInstance()->IsNetworkAlive());
  for (int id : ids) YubNetUtil::DetachConnectionTypeChanged(id);
  YubNetUtil::DetachConnectionTypeChanged(999999);  // never handed out: nothing
  FakeChange(Type::CONNECTION_ETHERNET);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls.size(), 6u);
}

TEST_F(NetUtilTest, CallbacksMayAttachAndDetachWhileBeingRun) {
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> calls;
    int b = 0;
    int c = 0;
    void Record(const std::string& name) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(name);
    }
  };
  auto shared = std::make_shared<Shared>();
  const int a = YubNetUtil::AttachConnectionTypeChanged([shared] {
    shared->Record("a");
    if (shared->b != 0) {
      YubNetUtil::DetachConnectionTypeChanged(shared->b);
      shared->b = 0;
      shared->c = YubNetUtil::AttachConnectionTypeChanged([shared] { shared->Record("c"); });
    }
  });
  shared->b = YubNetUtil::AttachConnectionTypeChanged([shared] { shared->Record("b"); });
  // A round runs what was attached when it started.
  FakeChange(Type::CONNECTION_WIFI);
  FakeChange(Type::CONNECTION_ETHERNET);
  YubNetUtil::DetachConnectionTypeChanged(a);
  YubNetUtil::DetachConnectionTypeChanged(shared->c);
  std::lock_guard<std::mutex> lock(shared->mutex);
  EXPECT_EQ(shared->calls, (std::vector<std::string>{"a", "b", "a", "c"}));
}

TEST_F(NetUtilTest, DetachWaitsForTheCallbackRunningOnTheObserverThread) {
  // The callback is held inside its call until another thread has begun to
  // detach it; that detach may only return after the call has finished, so the
  // detaching thread may then free what the callback uses.
  struct Shared {
    std::atomic<bool> entered{false};
    std::atomic<bool> detaching{false};
    std::atomic<bool> finished{false};
  };
  for (int round = 0; round < 5; ++round) {
    auto shared = std::make_shared<Shared>();
    const int id = YubNetUtil::AttachConnectionTypeChanged([shared] {
      if (shared->entered.exchange(true)) return;
      while (!shared->detaching.load()) std::this_thread::yield();
      // Give a detach that does not wait the chance to return first.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      shared->finished = true;
    });
    ASSERT_TRUE(FakeNetworkChangeNotifier::SimulateChange(round % 2 ? Type::CONNECTION_WIFI
                                                                      : Type::CONNECTION_ETHERNET));
    ASSERT_TRUE(PollUntil([&] { return shared->entered.load(); }));
    std::thread detacher([&] {
      shared->detaching = true;
      YubNetUtil::DetachConnectionTypeChanged(id);
      EXPECT_TRUE(shared->finished.load());
    });
    detacher.join();
  }
}

TEST(NetUtilAddressTest, NumericAddressesAndNames) {
  AddressFamily family = net::ADDRESS_FAMILY_UNSPECIFIED;
  EXPECT_TRUE(YubNetUtil::GetAddressFamily("::1", family));
  EXPECT_EQ(family, net::ADDRESS_FAMILY_IPV6);
  EXPECT_TRUE(YubNetUtil::GetAddressFamily("10.1.2.3", family));
  EXPECT_EQ(family, net::ADDRESS_FAMILY_IPV4);
  EXPECT_FALSE(YubNetUtil::GetAddressFamily("localhost", family));
  EXPECT_EQ(family, net::ADDRESS_FAMILY_IPV4);

  std::string ip;
  EXPECT_EQ(YubNetUtil::GetIPByName("127.0.0.1", ip, 8, net::ADDRESS_FAMILY_IPV4), 0);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(YubNetUtil::GetIPByName("::1", ip, 2, net::ADDRESS_FAMILY_IPV6), 0);
  EXPECT_EQ(ip, "[::1]:0");
  EXPECT_NE(YubNetUtil::GetIPByName("", ip, 1, net::ADDRESS_FAMILY_IPV4), 0);
  EXPECT_EQ(ip, "");
  EXPECT_EQ(YubNetUtil::GetAddressFamilyFromTestRet(3), net::ADDRESS_FAMILY_UNSPECIFIED);
  EXPECT_EQ(YubNetUtil::GetAddressFamilyFromTestRet(2), net::ADDRESS_FAMILY_IPV6);
  EXPECT_EQ(YubNetUtil::GetAddressFamilyFromTestRet(1), net::ADDRESS_FAMILY_IPV4);
  EXPECT_EQ(YubNetUtil::GetAddressFamilyFromTestRet(0), net::ADDRESS_FAMILY_IPV4);
}

TEST(NetUtilAddressTest, ConfigMergeKeepsUnsetValuesButAlwaysTakesTheDnsHost) {
  YubNetUtil::TestAddressFamilyConfig config;
  config.timeout = 1234;
  config.level_1_delay = 55;
  config.ipv4_probe_url = "http://127.0.0.1:1/a";
  config.ipv6_probe_url = "http://[::1]:1/b";
  config.dns_test_host = "localhost";
  YubNetUtil::SetTestAddressFamilyConfig(config);
  YubNetUtil::TestAddressFamilyConfig keep;
  keep.timeout = -1;
  keep.level_1_delay = -1;
  keep.dns_test_host = "";
  YubNetUtil::SetTestAddressFamilyConfig(keep);
  auto stored = YubNetUtil::GetTestAddressFamilyConfig();
  EXPECT_EQ(stored.timeout, 1234);
  EXPECT_EQ(stored.level_1_delay, 55);
  EXPECT_EQ(stored.ipv4_probe_url, "http://127.0.0.1:1/a");
  EXPECT_EQ(stored.ipv6_probe_url, "http://[::1]:1/b");
  EXPECT_EQ(stored.dns_test_host, "");
  EXPECT_EQ(YubNetUtil::TestActiveAddressFamily(""), net::ADDRESS_FAMILY_IPV4);
}

// One row of the probe outcomes. A held probe answers only when the test lets
// it; `release_after_window` lets it go once the decision window has closed.
struct ProbeRow {
  const char* name;
  bool ipv4_ok;
  bool ipv6_ok;
  bool hold;                 // both answers wait until the window has closed
  bool hold_ipv6_until_end;  // IPv6 answers only after the decision
  int window_ms;
  bool engine;               // without one, both posts are refused
  int expected;              // -1: the DNS test's answer
  bool changed_after;
};

void PrintTo(const ProbeRow& row, std::ostream* os) { *os << row.name; }

class NetUtilProbeTest : public NetUtilTest, public ::testing::WithParamInterface<ProbeRow> {
 protected:
  void SetUp() override {
    if (!v6_.Start()) GTEST_SKIP() << "no IPv6 loopback";
    ASSERT_TRUE(v4_.Start());
    caller_ = std::make_unique<base::Thread>("probe_caller");
    ASSERT_TRUE(caller_->Start());
    // A fresh change, so the next probe call really probes.
    FakeChange(Type::CONNECTION_ETHERNET);
    ASSERT_TRUE(YubNetUtil::IsConnectionTypeChanged());
    YubNetUtil::SetActiveAddressFamily(net::ADDRESS_FAMILY_IPV4);
  }
  void TearDown() override {
    v4_.ReleaseAllHeld();
    v6_.ReleaseAllHeld();
    caller_.reset();
    engine_.reset();
  }

  HttpServer v4_{HttpServer::Family::kIPv4};
  HttpServer v6_{HttpServer::Family::kIPv6};
  std::unique_ptr<base::Thread> caller_;
  std::shared_ptr<net::IURLSessionManager> engine_;
};

TEST_P(NetUtilProbeTest, DecidesAsTheTableSays) {
  const ProbeRow& row = GetParam();
  if (row.engine) engine_ = net::GlobalURLSessionManager();
  HttpReply v4 = HttpReply::Text(row.ipv4_ok ? 200 : 500, "probe");
  HttpReply v6 = HttpReply::Text(row.ipv6_ok ? 200 : 500, "probe");
  v4.hold = row.hold;
  v6.hold = row.hold || row.hold_ipv6_until_end;
  v4_.SetRoute("/probe", v4);
  v6_.SetRoute("/probe", v6);

  YubNetUtil::TestAddressFamilyConfig config;
  config.timeout = 20000;
  config.level_1_delay = row.window_ms;
  config.ipv4_probe_url = v4_.Url("/probe?k=v");
  config.ipv6_probe_url = v6_.Url("/probe");
  config.dns_test_host = "127.0.0.1";
  YubNetUtil::SetTestAddressFamilyConfig(config);

  auto decided = std::make_shared<std::atomic<int>>(-100);
  auto calls = std::make_shared<std::atomic<int>>(0);
  caller_->task_runner()->PostTask(FROM_HERE, [decided, calls] {
    YubNetUtil::TestActiveAddressFamilyEx([decided, calls](AddressFamily family) {
      *decided = family;
      ++*calls;
    });
  });
  if (row.hold) {
    ASSERT_TRUE(v4_.WaitForHeld(1));
    ASSERT_TRUE(v6_.WaitForHeld(1));
    ASSERT_TRUE(PollUntil([] { return !YubNetUtil::IsAddressFamilyTestDeciding(); }));
    EXPECT_EQ(calls->load(), 0);
    // IPv6 first, so a later success of IPv6 decides before IPv4 answers.
    v6_.ReleaseAllHeld();
    ASSERT_TRUE(PollUntil([&] { return v6_.held() == 0 && v6_.active() == 0; }));
    v4_.ReleaseAllHeld();
  }
  ASSERT_TRUE(PollUntil([&] { return calls->load() > 0; }));
  v6_.ReleaseAllHeld();
  const int expected =
      row.expected >= 0 ? row.expected : YubNetUtil::TestActiveAddressFamily("127.0.0.1");
  EXPECT_EQ(decided->load(), expected);
  EXPECT_EQ(YubNetUtil::GetActiveAddressFamily(), expected);
  EXPECT_EQ(YubNetUtil::IsConnectionTypeChanged(), row.changed_after);

  // The callback ran once; a second call without a change answers at once.
  ASSERT_TRUE(PollUntil([&] { return v4_.active() == 0 && v6_.active() == 0; }));
  EXPECT_EQ(calls->load(), 1);
  if (!row.changed_after) {
    int again = -1;
    YubNetUtil::TestActiveAddressFamilyEx([&again](AddressFamily family) { again = family; });
    EXPECT_EQ(again, expected);
  }
}

constexpr int kLongWindow = 15000;
constexpr int kShortWindow = 30;
// IPv4's answer must come within it, as a loaded machine may take a while
// to give it; the case waits it out once, for IPv6 held until the end.
constexpr int kWaitedWindow = 2000;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, NetUtilProbeTest,
    ::testing::Values(
        ProbeRow{"BothSucceed", true, true, false, false, kLongWindow, true, 0, false},
        ProbeRow{"OnlyIPv4", true, false, false, false, kLongWindow, true, 1, false},
        ProbeRow{"OnlyIPv6", false, true, false, false, kLongWindow, true, 2, false},
        ProbeRow{"NeitherSucceeds", false, false, false, false, kLongWindow, true, 1, false},
        ProbeRow{"OneRunningOtherSucceeded", true, true, false, true, kWaitedWindow, true, 1, false},
        ProbeRow{"LateSuccess", false, true, true, false, kShortWindow, true, 2, true},
        ProbeRow{"NoSuccessFallsBackToDns", false, false, true, false, kShortWindow, true, -1, true},
        ProbeRow{"PostsRefused", true, true, false, false, kLongWindow, false, 1, false}),
    [](const ::testing::TestParamInfo<ProbeRow>& info) { return std::string(info.param.name); });

}  // namespace
