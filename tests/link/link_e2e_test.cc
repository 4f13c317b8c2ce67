#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/core/service/link/link_service.h"
#include "core/core/service_of.h"
#include "core/core/yub_core_impl.h"
#include "extension/memory/packet.h"
#include "link_harness.h"
#include "net/proxy/proxy_conf.h"
#include "support/proxy_server.h"
#include "support/tcp_echo_server.h"

namespace link_test {
namespace {

using testing_support::LoopbackAction;
using testing_support::LoopbackFrame;
using testing_support::LoopbackServer;

base::core::LinkSocketTiming QuickTiming() {
  base::core::LinkSocketTiming timing;
  timing.connect_timeout = base::TimeDelta::FromSeconds(10);
  return timing;
}

size_t CountFrames(LoopbackServer& server, uint8_t sid, uint8_t cid) {
  const auto frames = server.frames();
  return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [&](const LoopbackFrame& f) {
    return f.sid == sid && f.cid == cid;
  }));
}

TEST(LinkE2E, HandshakeMatrix) {
  LoopbackServer server;
  server.Start();
  struct Case {
    const char* name;
    int hand_shake_type;
    int asymmetric;
    int symmetric;
  } cases[] = {
      {"old RSA+RC4", 1, 1, 1},     {"new RSA+RC4", 0, 1, 1},   {"new RSA+AES-128", 0, 1, 2},
      {"new RSA+SM4", 0, 1, 4},     {"new SM2+RC4", 0, 2, 1},   {"new SM2+SM4", 0, 2, 4},
      {"new SM2+AES-128", 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t handshakes_before = server.handshakes().size();
    HarnessConfig config;
    config.hand_shake_type = c.hand_shake_type;
    config.asymmetric_index = c.asymmetric;
    config.symmetric_index = c.symmetric;
    config.timing = QuickTiming();
    LinkHarness harness(&server, config);
    ASSERT_TRUE(harness.ConnectAndLogin());

    const auto handshakes = server.handshakes();
    ASSERT_EQ(handshakes.size(), handshakes_before + 1);
    const auto& handshake = handshakes.back();
    EXPECT_EQ(handshake.cid, c.hand_shake_type == 0 ? 5 : 1);
    EXPECT_EQ(handshake.asymmetric_index, c.asymmetric);
    EXPECT_EQ(handshake.symmetric_index, c.symmetric);
    EXPECT_EQ(handshake.symmetric_key.size(), 16u);
    if (c.hand_shake_type == 0) {
      EXPECT_EQ(handshake.app_key, "e2e-app-key");
    }
    // The login rode inside the handshake and was answered.
    const auto frames = server.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(frames.back().in_handshake);
    EXPECT_EQ(frames.back().sid, LinkHarness::kAuthSid);
    EXPECT_EQ(frames.back().body, "login:e2e");
    EXPECT_EQ(harness.auth()->seen().back().body, "login:e2e");

    // A second request, large enough to travel compressed, and its reply.
    const std::string big(5000, 'z');
    const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 9, big);
    ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial; });
    }));
    const Seen reply = harness.test_service()->seen().back();
    EXPECT_TRUE(reply.waitable);
    EXPECT_EQ(reply.res, 200);
    EXPECT_EQ(reply.body, big);

    ASSERT_TRUE(server.WaitFor([&] { return harness.NetworkDelay() >= 0; }));
  }
}

TEST(LinkE2E, DropAndResend) {
  LoopbackServer server;
  server.Start();
  bool dropped = false;
  server.SetScript([&dropped](const LoopbackFrame& frame) {
    if (frame.sid == LinkHarness::kTestSid && frame.cid == 10)
      return LoopbackAction::Withhold();
    if (frame.sid == LinkHarness::kTestSid && frame.cid == 11 && !dropped) {
      dropped = true;  // only touched on the connection thread
      return LoopbackAction::Drop();
    }
    return LoopbackAction();
  });
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());

  const uint16_t waiting = harness.SendWaitable(LinkHarness::kTestSid, 10, "wait");
  const uint16_t resendable = harness.SendResendable(LinkHarness::kTestSid, 11, "keep me");
  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
    return std::count(e.begin(), e.end(), "disconnected") == 1;
  }));
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == waiting && s.res == 408; });
  }));

  // Reconnect: a fresh key, then the cached request goes again with its serial.
  ASSERT_TRUE(harness.ConnectAndLogin());
  const auto handshakes = server.handshakes();
  ASSERT_EQ(handshakes.size(), 2u);
  EXPECT_NE(handshakes[0].symmetric_key, handshakes[1].symmetric_key);
  harness.OnCore([&] { harness.core()->ResendCachedRequest(); });
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == resendable && s.res == 200; });
  }));
  const auto frames = server.frames();
  const auto resent = std::find_if(frames.begin(), frames.end(), [&](const LoopbackFrame& f) {
    return f.cid == 11 && f.connection == 2;
  });
  ASSERT_NE(resent, frames.end());
  EXPECT_EQ(resent->ser, resendable);
  EXPECT_EQ(resent->body, "keep me");

  // The answer cleared the entry: a further resend sends nothing before the marker.
  harness.OnCore([&] { harness.core()->ResendCachedRequest(); });
  harness.Send(LinkHarness::kTestSid, 12, "marker");
  ASSERT_TRUE(server.WaitFor([&] { return CountFrames(server, LinkHarness::kTestSid, 12) == 1; }));
  EXPECT_EQ(CountFrames(server, LinkHarness::kTestSid, 11), 2u);
  // The waiting request was answered 408 exactly once.
  const auto seen = harness.test_service()->seen();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == waiting; }), 1);
  EXPECT_EQ(harness.events().Count("disconnected"), 1);
}

TEST(LinkE2E, ResendRefusedWhileTheLinkIsDownGoesOnceItIsBack) {
  LoopbackServer server;
  server.Start();
  bool dropped = false;
  server.SetScript([&dropped](const LoopbackFrame& frame) {
    if (frame.sid == LinkHarness::kTestSid && frame.cid == 11 && !dropped) {
      dropped = true;  // only touched on the connection thread
      return LoopbackAction::Drop();
    }
    return LoopbackAction();
  });
  HarnessConfig config;
  config.timing = QuickTiming();
  // The clock stands still, so no entry ever becomes due by its age: only a
  // forced pass, or a resend the link refused before, sends anything.
  config.before_init = [](const std::shared_ptr<base::core::IYubCore>& core) {
    base::core::CoreTiming timing;
    timing.clock = [] { return int64_t{1000}; };
    timing.resend_scan = base::TimeDelta::FromMilliseconds(50);
    std::static_pointer_cast<base::core::YubCore_Impl>(core)->SetTiming(timing);
  };
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());

  const uint16_t resendable = harness.SendResendable(LinkHarness::kTestSid, 11, "keep me");
  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
    return std::count(e.begin(), e.end(), "disconnected") == 1;
  }));
  // The forced pass finds no link to take the copy.
  harness.OnCore([&] { harness.core()->ResendCachedRequest(); });
  EXPECT_EQ(CountFrames(server, LinkHarness::kTestSid, 11), 1u);

  ASSERT_TRUE(harness.ConnectAndLogin());
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == resendable && s.res == 200; });
  }));
  const auto frames = server.frames();
  const auto resent = std::find_if(frames.begin(), frames.end(), [&](const LoopbackFrame& f) {
    return f.cid == 11 && f.connection == 2;
  });
  ASSERT_NE(resent, frames.end());
  EXPECT_EQ(resent->ser, resendable);
  EXPECT_EQ(CountFrames(server, LinkHarness::kTestSid, 11), 2u);
}

TEST(LinkE2E, Heartbeat) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  config.timing.receive_idle = base::TimeDelta::FromMilliseconds(100);
  config.timing.send_idle = base::TimeDelta::FromHours(1);
  config.timing.heart_ping_timeout = base::TimeDelta::FromMilliseconds(100);
  // The push below must arrive before the remaining re-pings run out: five
  // ticks of half a second leave a loaded machine room.
  config.timing.short_heart_ping_timeout = base::TimeDelta::FromMilliseconds(500);
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());
  server.SetSilent(true);

  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
    return std::find(e.begin(), e.end(), "ping 1/6") != e.end();
  }));
  // Any data from the server starts the count again.
  const size_t before_push = harness.events().all().size();
  LoopbackFrame push;
  push.sid = LinkHarness::kTestSid;
  push.cid = 20;
  ASSERT_TRUE(server.Push(push));
  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
    return std::find(e.begin(), e.end(), "disconnected") != e.end();
  }));
  const auto events = harness.events().all();
  const auto restart = std::find(events.begin() + static_cast<long>(before_push), events.end(), "ping 1/6");
  ASSERT_NE(restart, events.end());
  const std::vector<std::string> tail(restart, events.end());
  const std::vector<std::string> expected = {"ping 1/6", "ping 2/6", "ping 3/6", "ping 4/6",
                                             "ping 5/6", "ping 6/6", "disconnected"};
  EXPECT_EQ(tail, expected);
  EXPECT_GE(server.pings(), 6);
}

// The ping leaves from the core thread, behind whatever the core still has to
// do (thousands of frames the link read at once): its answer is awaited from
// when it left, so a core that is busy for longer than every re-ping would
// have taken does not close a link whose server answers.
TEST(LinkE2E, APingHeldBehindABusyCoreIsAwaitedFromWhenItLeaves) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  config.timing.receive_idle = base::TimeDelta::FromMilliseconds(100);
  config.timing.send_idle = base::TimeDelta::FromHours(1);
  // Counted from when the ping was asked for, one unanswered second would
  // close the link.
  config.timing.heart_ping_timeout = base::TimeDelta::FromSeconds(1);
  config.timing.heart_ping_max_count = 1;
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());
  const int pings_before = server.pings();

  // The core is busy four times as long as that.
  std::promise<void> let;
  std::shared_future<void> let_go = let.get_future().share();
  harness.core()->PostTask(FROM_HERE, [let_go] { let_go.wait(); });
  std::this_thread::sleep_for(std::chrono::seconds(4));
  let.set_value();

  // The ping leaves and is answered; the link stays and carries a request.
  ASSERT_TRUE(server.WaitFor([&] { return server.pings() > pings_before; }));
  const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 8, "after");
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial; });
  }));
  EXPECT_EQ(harness.test_service()->seen().back().res, 200);
  const auto events = harness.events().all();
  EXPECT_EQ(std::count(events.begin(), events.end(), "disconnected"), 0) << "the link closed while its core was busy";
  EXPECT_EQ(std::count(events.begin(), events.end(), "ping 1/1"), 0) << "a ping counted unanswered before it left";
}

TEST(LinkE2E, FreqControl416) {
  LoopbackServer server;
  server.Start();
  server.SetScript([](const LoopbackFrame& frame) {
    if (frame.sid == LinkHarness::kTestSid && frame.cid == 9)
      return LoopbackAction::Pause(60 * 1000);
    return LoopbackAction();
  });
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());

  const uint16_t first = harness.SendWaitable(LinkHarness::kTestSid, 9, "a");
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == first && s.res == 416; });
  }));
  // Paused: the next one is refused at home and never reaches the server.
  const uint16_t second = harness.SendWaitable(LinkHarness::kTestSid, 9, "b");
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == second && s.res == 416; });
  }));
  harness.Send(LinkHarness::kTestSid, 12, "marker");
  ASSERT_TRUE(server.WaitFor([&] { return CountFrames(server, LinkHarness::kTestSid, 12) == 1; }));
  EXPECT_EQ(CountFrames(server, LinkHarness::kTestSid, 9), 1u);
  // Other commands still pass.
  const uint16_t other = harness.SendWaitable(LinkHarness::kTestSid, 8, "c");
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == other && s.res == 200; });
  }));
}

TEST(LinkE2E, KeyPush) {
  LoopbackServer server;
  server.Start();
  struct Case {
    const char* name;
    int hand_shake_type;
    int asymmetric;
    bool bad;
    int expected_version;
  } cases[] = {
      {"new RSA", 0, 1, false, 7}, {"new SM2", 0, 2, false, 8}, {"old RSA", 1, 1, false, 9},
      {"bad check value", 0, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessConfig config;
    config.hand_shake_type = c.hand_shake_type;
    config.asymmetric_index = c.asymmetric;
    config.timing = QuickTiming();
    LinkHarness harness(&server, config);
    if (c.bad)
      server.PushBadKeyUpdateOnNextHandshake(42);
    else
      server.PushKeyUpdateOnNextHandshake(c.expected_version);
    ASSERT_TRUE(harness.ConnectAndLogin());
    // The key check runs on the core thread after the handshake answer.
    ASSERT_TRUE(server.WaitFor([&] { return harness.NetworkDelay() >= 0; }));
    harness.OnCore([] {});
    server.DropAll();
    ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
      return std::find(e.begin(), e.end(), "disconnected") != e.end();
    }));
    ASSERT_TRUE(harness.ConnectAndLogin());
    EXPECT_EQ(server.handshakes().back().key_version, c.expected_version);
  }
}

TEST(LinkE2E, ConnectTimeout) {
  testing_support::BlackholeListener blackhole;
  LoopbackServer server;  // only for its keys
  HarnessConfig config;
  config.timing.connect_timeout = base::TimeDelta::FromMilliseconds(300);
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.Connect("127.0.0.1", blackhole.port()));
  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
    return std::find(e.begin(), e.end(), "disconnected") != e.end();
  }));
  const std::vector<std::string> expected = {"connect failed", "disconnected"};
  EXPECT_EQ(harness.events().all(), expected);
}

TEST(LinkE2E, Garbage) {
  LoopbackServer server;
  server.Start();
  struct Case {
    const char* name;
    int symmetric;
    bool enciphered;
  } cases[] = {
      {"RC4, frame length beyond the cap", 1, true},
      {"AES-128, malformed unit", 2, false},
      {"SM4, frame length beyond the cap", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessConfig config;
    config.symmetric_index = c.symmetric;
    config.timing = QuickTiming();
    LinkHarness harness(&server, config);
    ASSERT_TRUE(harness.ConnectAndLogin());
    const uint16_t waiting = harness.SendWaitable(LinkHarness::kTestSid, 10, "x");
    ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == waiting; });
    }));
    ASSERT_TRUE(server.SendGarbage(4096, c.enciphered));
    ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
      return std::find(e.begin(), e.end(), "disconnected") != e.end();
    }));
    EXPECT_EQ(harness.events().Count("disconnected"), 1);
    // The link comes back cleanly.
    ASSERT_TRUE(harness.ConnectAndLogin());
  }
}

// Bytes that do not compress, so a large body travels at its full size.
std::string Incompressible(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 2463534242u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return bytes;
}

TEST(LinkE2E, LargeRequestsLeaveWithoutWaitingForAPing) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  // No ping may carry the rest of a large write out.
  config.timing.receive_idle = base::TimeDelta::FromHours(1);
  config.timing.send_idle = base::TimeDelta::FromHours(1);
  config.timing.heart_ping_timeout = base::TimeDelta::FromHours(1);
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());
  for (size_t megabytes : {size_t{8}, size_t{15}}) {
    SCOPED_TRACE(megabytes);
    const std::string body = Incompressible(megabytes * 1000 * 1000);
    const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 9, body, 3600);
    ASSERT_TRUE(harness.test_service()->WaitFor(
        [&](const std::vector<Seen>& seen) {
          return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial; });
        },
        std::chrono::minutes(5)));
    const Seen reply = harness.test_service()->seen().back();
    EXPECT_EQ(reply.res, 200);
    EXPECT_TRUE(reply.body == body);
  }
  EXPECT_EQ(server.pings(), 0);
}

TEST(LinkE2E, BadFrameThenGoodFrame) {
  LoopbackServer server;
  server.Start();
  for (int symmetric : {1, 2}) {
    SCOPED_TRACE(symmetric);
    HarnessConfig config;
    config.symmetric_index = symmetric;
    config.timing = QuickTiming();
    LinkHarness harness(&server, config);
    ASSERT_TRUE(harness.ConnectAndLogin());
    // One deciphered unit: a frame whose header announces a result code it
    // lacks, then a well-formed frame.
    const std::string bad = {0x05, LinkHarness::kTestSid, 21, 0x00, 0x00, 0x02};
    const std::string good = {0x06, LinkHarness::kTestSid, 22, 0x00, 0x00, 0x00, 'g'};
    ASSERT_TRUE(server.SendPlain(bad + good));
    ASSERT_TRUE(harness.test_service()->WaitFor([](const std::vector<Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.cid == 22; });
    }));
    const auto seen = harness.test_service()->seen();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.cid == 21; }), 0);
    EXPECT_EQ(seen.back().body, "g");
    // The link stays up and carries the next request.
    const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 9, "after");
    ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial && s.res == 200; });
    }));
    EXPECT_EQ(harness.events().Count("disconnected"), 0);
  }
}

TEST(LinkE2E, DataBeforeTheHandshakeIsDropped) {
  LoopbackServer server;
  server.Start();
  server.SetGreeting(Incompressible(64));
  for (int symmetric : {1, 4}) {
    SCOPED_TRACE(symmetric);
    HarnessConfig config;
    config.symmetric_index = symmetric;
    config.timing = QuickTiming();
    // Only received data starts the receive-idle ping before anything is
    // sent, so its first time-out tells that the greeting was taken in.
    config.timing.receive_idle = base::TimeDelta::FromMilliseconds(10);
    config.timing.heart_ping_timeout = base::TimeDelta::FromMilliseconds(10);
    config.timing.short_heart_ping_timeout = base::TimeDelta::FromHours(1);
    config.timing.send_idle = base::TimeDelta::FromHours(1);
    LinkHarness harness(&server, config);
    ASSERT_TRUE(harness.Connect("127.0.0.1", server.port()));
    ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
      return std::find(e.begin(), e.end(), "ping 1/6") != e.end();
    }));
    // The greeting was dropped: the handshake and the stream after it are intact.
    const size_t answers_before = harness.auth()->seen().size();
    harness.SendLogin();
    ASSERT_TRUE(harness.auth()->WaitFor([&](const std::vector<Seen>& seen) { return seen.size() > answers_before; }));
    EXPECT_EQ(harness.auth()->seen().back().res, 200);
    harness.OnCore([&] { harness.core()->SetLoginStatus(base::core::kLoginStatusLogined); });
    const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 9, "after greeting");
    ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial && s.res == 200; });
    }));
    EXPECT_EQ(harness.events().Count("disconnected"), 0);
  }
}

TEST(LinkE2E, ShouldSwitchHostOnCloseForcedUnlessLoggedIn) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  struct Case {
    const char* name;
    base::core::LoginStatus login_status;
    const char* expected;
  } cases[] = {
      {"logged in", base::core::kLoginStatusLogined, "not forced"},
      {"not logged in", base::core::kLoginStatusNone, "forced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(harness.ConnectAndLogin());
    harness.OnCore([&] { harness.core()->SetLoginStatus(c.login_status); });
    const size_t before = harness.host_switches().all().size();
    // The owner's close: no link loss is reported first that would change
    // the login status under it.
    harness.OnCore([&] {
      if (auto* link = base::core::ServiceOf<base::core::ILinkService>(harness.core(), 1))
        link->DisConnect();
    });
    ASSERT_TRUE(harness.host_switches().WaitFor(
        [&](const std::vector<std::string>& s) { return s.size() > before; }));
    EXPECT_EQ(harness.host_switches().all().at(before), c.expected);
  }
}

TEST(LinkE2E, PreReloginDropsTheLinkQuietlyAndKeepsQueuedRequests) {
  LoopbackServer server;
  server.Start();
  server.SetScript([](const LoopbackFrame& frame) {
    if (frame.sid == LinkHarness::kTestSid && frame.cid == 11)
      return LoopbackAction::Withhold();
    return LoopbackAction();
  });
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());
  const uint16_t queued = harness.SendResendable(LinkHarness::kTestSid, 11, "queued");
  // A slow machine may see the queue's own resend before this check runs.
  ASSERT_TRUE(server.WaitFor([&] { return CountFrames(server, LinkHarness::kTestSid, 11) >= 1; }));

  bool link_gone = false;
  harness.OnCore([&] {
    harness.core()->PreRelogin();
    link_gone = harness.core()->GetService(1) == nullptr;
  });
  EXPECT_TRUE(link_gone);
  // The old connection ends on the server's side without a word to the core.
  ASSERT_TRUE(server.WaitFor([&] { return harness.NetworkDelay() == -1; }));

  // The next link is a new link service with a new key; the queued request
  // still goes out on it.
  server.SetScript(nullptr);
  harness.OnCore([&] { harness.core()->CreateLinkService(1, LinkHarness::kAuthSid); });
  ASSERT_TRUE(harness.ConnectAndLogin());
  const auto handshakes = server.handshakes();
  ASSERT_EQ(handshakes.size(), 2u);
  EXPECT_NE(handshakes[0].symmetric_key, handshakes[1].symmetric_key);
  harness.OnCore([&] { harness.core()->ResendCachedRequest(); });
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == queued && s.res == 200; });
  }));
  EXPECT_EQ(harness.events().Count("disconnected"), 0);
}

void RunThroughProxy(testing_support::ProxyServer::Kind kind, net::ProxyType type) {
  LoopbackServer server;
  server.Start();
  testing_support::ProxyServer proxy(kind, "ann", "secret");
  net::ProxyConfig config;
  config.type = type;
  config.host = "127.0.0.1";
  config.port = proxy.Start();
  config.user = "ann";
  config.password = "secret";
  net::ProxyConf::GetInstance()->SetConfig(config);
  {
    HarnessConfig harness_config;
    harness_config.timing = QuickTiming();
    LinkHarness harness(&server, harness_config);
    EXPECT_TRUE(harness.ConnectAndLogin());
    const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 9, "via proxy");
    EXPECT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
      return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial && s.res == 200; });
    }));
  }
  net::ProxyConf::GetInstance()->Clear();
  ASSERT_EQ(proxy.tunnels().size(), 1u);
  EXPECT_EQ(proxy.tunnels()[0], "127.0.0.1:" + std::to_string(server.port()));
}

TEST(LinkE2E, Socks5) {
  RunThroughProxy(testing_support::ProxyServer::Kind::kSocks, net::kProxySocks5);
}

TEST(LinkE2E, HttpConnect) {
  RunThroughProxy(testing_support::ProxyServer::Kind::kHttpConnect, net::kProxyHttp);
}

}  // namespace
}  // namespace link_test

namespace link_test {
namespace {

TEST(LinkSocket, OnlyTheAuthFrameLeavesBeforeTheHandshake) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  // Logged in as far as the core knows, so its own rule lets the frame pass:
  // the link must still hold it back until the handshake.
  harness.OnCore([&] { harness.core()->SetLoginStatus(base::core::kLoginStatusLogined); });
  ASSERT_TRUE(harness.Connect("127.0.0.1", server.port()));
  ASSERT_TRUE(harness.events().WaitFor([](const std::vector<std::string>& e) {
    return std::find(e.begin(), e.end(), "connected") != e.end();
  }));
  const uint16_t early = harness.SendWaitable(LinkHarness::kTestSid, 9, "too early");
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == early && s.res == 415; });
  }));
  harness.SendLogin();
  ASSERT_TRUE(harness.auth()->WaitFor([](const std::vector<Seen>& seen) { return !seen.empty(); }));
  harness.Send(LinkHarness::kTestSid, 12, "marker");
  ASSERT_TRUE(server.WaitFor([&] { return CountFrames(server, LinkHarness::kTestSid, 12) == 1; }));
  const auto frames = server.frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(frames[0].in_handshake);
  EXPECT_EQ(frames[0].sid, LinkHarness::kAuthSid);
  EXPECT_EQ(CountFrames(server, LinkHarness::kTestSid, 9), 0u);
}

// The link service is made (and its thread started) before the address to
// connect to is known. Until its first connect it carries nothing and reports
// nothing, as when it did not exist yet; that connect then works as usual.
TEST(LinkSocket, MadeAheadOfItsConnectIsSilentUntilConnected) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  const uint16_t early = harness.SendWaitable(LinkHarness::kAuthSid, 3, "login:too early");
  ASSERT_TRUE(harness.auth()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == early && s.res == 415; });
  }));
  harness.OnCore([&] {
    if (auto* link = base::core::ServiceOf<base::core::ILinkService>(harness.core(), 1))
      link->DisConnect();
  });
  ASSERT_TRUE(harness.ConnectAndLogin());
  EXPECT_TRUE(harness.host_switches().all().empty());
  EXPECT_EQ(harness.events().Count("disconnected"), 0);
  const auto frames = server.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames[0].in_handshake);
  EXPECT_EQ(frames[0].body, "login:e2e");
}

// Forwards the link's events to the core; a frame of command `hold_cid`
// keeps the link thread until Release, so that what the socket kit delivers
// meanwhile queues behind it.
class HoldingCallback : public base::core::ILinkSocketCallback {
 public:
  HoldingCallback(base::core::ILinkSocketCallback* next, uint8_t hold_cid) : next_(next), hold_cid_(hold_cid) {}

  void OnConnected(base::core::NetErrorCode code) override { next_->OnConnected(code); }
  void OnDisConnected(base::core::NetErrorCode code) override { next_->OnDisConnected(code); }
  void OnParseError() override { next_->OnParseError(); }
  void OnHeartPingTimeout(std::string host, uint32_t port, uint32_t max_count, uint32_t count) override {
    next_->OnHeartPingTimeout(std::move(host), port, max_count, count);
  }
  void OnPacket(nbase::Unpack& data, base::core::ReceivedFrameBuffer* whole) override {
    if (data.size() > 2 && static_cast<uint8_t>(data.data()[2]) == hold_cid_) {
      std::unique_lock<std::mutex> guard(lock_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(guard, [this] { return released_; });
    }
    next_->OnPacket(data, whole);
  }

  base::core::ILinkSocketCallback* next() const { return next_; }

  bool WaitHeld() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  base::core::ILinkSocketCallback* const next_;
  const uint8_t hold_cid_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A connect while the old connection's data and close are still on their
// way: they reach the link thread after the connect was asked for, and must
// not be taken for the new connection's (its close would end the new one).
TEST(LinkSocket, EventsOfAnEarlierConnectionNeverReachTheNext) {
  LoopbackServer server;
  server.Start();
  HarnessConfig config;
  config.timing = QuickTiming();
  LinkHarness harness(&server, config);
  ASSERT_TRUE(harness.ConnectAndLogin());
  base::core::ILinkService* link = nullptr;
  harness.OnCore([&] { link = base::core::ServiceOf<base::core::ILinkService>(harness.core(), 1); });
  ASSERT_NE(link, nullptr);
  std::unique_ptr<HoldingCallback> holding;
  harness.OnCore([&] {
    holding = std::make_unique<HoldingCallback>(link->GetCallback(), 30);
    link->RegisterCallback(holding.get());
  });

  LoopbackFrame hold;
  hold.sid = LinkHarness::kTestSid;
  hold.cid = 30;
  ASSERT_TRUE(server.PushTo(1, hold));
  ASSERT_TRUE(holding->WaitHeld());
  const int connected_before = harness.events().Count("connected");
  ASSERT_TRUE(harness.Connect("127.0.0.1", server.port()));
  // The old connection's last data and its end, after the connect was asked.
  LoopbackFrame late;
  late.sid = LinkHarness::kTestSid;
  late.cid = 31;
  ASSERT_TRUE(server.PushTo(1, late));
  server.Drop(1);
  // Time for the socket kit to deliver them; were they slower, the new
  // connection's start would close the old socket first and they would never
  // come, which this test accepts too.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  holding->Release();

  ASSERT_TRUE(harness.events().WaitFor([&](const std::vector<std::string>& e) {
    return std::count(e.begin(), e.end(), "connected") > connected_before;
  }));
  const size_t answers_before = harness.auth()->seen().size();
  harness.SendLogin();
  ASSERT_TRUE(harness.auth()->WaitFor([&](const std::vector<Seen>& seen) { return seen.size() > answers_before; }));
  EXPECT_EQ(harness.auth()->seen().back().res, 200);
  harness.OnCore([&] { harness.core()->SetLoginStatus(base::core::kLoginStatusLogined); });
  const uint16_t serial = harness.SendWaitable(LinkHarness::kTestSid, 9, "on the new connection");
  ASSERT_TRUE(harness.test_service()->WaitFor([&](const std::vector<Seen>& seen) {
    return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.ser == serial && s.res == 200; });
  }));
  EXPECT_EQ(harness.events().Count("disconnected"), 0);
  const auto seen = harness.test_service()->seen();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.cid == 31; }), 0);
  ASSERT_EQ(server.handshakes().size(), 2u);
  harness.OnCore([&] { link->RegisterCallback(holding->next()); });
}

TEST(LinkSocket, RandomKeysAreSixteenDigits) {
  base::core::LinkSocketOptions options;
  options.handshake = base::core::HandshakeSettings();
  options.handshake->key_store = nullptr;
  base::core::LinkSocket socket(std::weak_ptr<base::core::IYubCore>(), 1, 2, options);
  for (int i = 0; i < 20; ++i) {
    const std::string key = socket.GetRandomRC4Key();
    ASSERT_EQ(key.size(), 16u);
    EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) << key;
  }
}

TEST(LinkService, WithoutLinkSocketAnswersAsDocumented) {
  base::core::LinkService service(std::weak_ptr<base::core::IYubCore>(), 1);
  base::core::LinkFrame frame(2, 3);
  nbase::Voidmable body;
  EXPECT_TRUE(service.ConnectLink("127.0.0.1", 1, 1));
  EXPECT_TRUE(service.DisConnect());
  EXPECT_FALSE(service.ReConnect());
  EXPECT_FALSE(service.SendPacket(frame, body));
  EXPECT_EQ(service.GetCallback(), nullptr);
  EXPECT_EQ(service.GetNetworkDelay(), -1);
  // A ping answer or any other command changes nothing.
  base::core::LinkFrame pong(1, 2);
  EXPECT_EQ(service.OnPacket(pong, nbase::Unpack(nullptr, 0)), 0);
  EXPECT_EQ(service.GetNetworkDelay(), -1);
  // A handshake answer with 201 reaches the key check once, with its command.
  int checks = 0;
  int checked_cid = 0;
  service.AttachASymmetricKeyVersionUpdate([&](const nbase::Unpack&, int cid) {
    ++checks;
    checked_cid = cid;
  });
  service.SetBeginSpeedCalc();
  base::core::LinkFrame answer(1, 5);
  answer.res = 200;
  service.OnPacket(answer, nbase::Unpack(nullptr, 0));
  EXPECT_GE(service.GetNetworkDelay(), 0);
  EXPECT_EQ(checks, 0);
  answer.res = 201;
  service.OnPacket(answer, nbase::Unpack(nullptr, 0));
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(checked_cid, 5);
}

}  // namespace
}  // namespace link_test
