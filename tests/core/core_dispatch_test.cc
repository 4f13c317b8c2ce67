/*
 * Drives a core through sending, receiving, time-outs, resending and log-out, and checks what
 * reaches the link and what the registered services hear. Sends run as tasks on the core thread
 * while link events enter on the link thread, so a test flushes the core thread before it reads
 * answers that are posted there. Most time-outs are reached by moving a test clock and firing the
 * timer by hand. The refusal codes recur throughout: 20001 before login, 408 for a time-out or a
 * lost link, 415 without a network or link, 416 for a throttled command.
 */
#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/compress_info.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/system_info.h"
#include "core_fixture.h"
#include "support/poll_until.h"

namespace testing_support {
namespace {

using base::core::LinkFrame;

class CoreDispatch : public CoreFixture {
 protected:
  // Sets the logged-in state directly, with no login exchange over the link, so the list of sent
  // frames starts empty. The uid 4242 comes back as the key of answers the core makes itself.
  void LogIn() {
    core_->SetLoginStatus(base::core::kLoginStatusLogined);
    core_->SetUid(uint64_t{4242});
  }
  std::vector<std::vector<uint8_t>> Sent() { return link_->capture.frames(); }
};

TEST_F(CoreDispatch, SerialsRunFromOneAndWrapPastZero) {
  StartCore();
  LogIn();
  link_->capture_bytes = false;
  std::vector<uint16_t> serials;
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    // 65537 sends cover the whole 16-bit range and two more: index 65534 holds serial 65535, index
    // 65535 holds 1 again and index 65536 holds 2.
    for (int i = 0; i < 65537; ++i) {
      LinkFrame frame(7, 1);
      serials.push_back(core_->SendPacket(frame, nbase::Voidmable()));
      EXPECT_EQ(frame.ser, serials.back());
    }
  }));
  EXPECT_EQ(serials.front(), 1);
  EXPECT_EQ(serials[65534], 65535);
  EXPECT_EQ(serials[65535], 1) << "after 65535 comes 1, never 0";
  EXPECT_EQ(serials[65536], 2);
  EXPECT_EQ(link_->sent.load(), 65537);
}

TEST_F(CoreDispatch, SerialsKeepRunningAcrossLogoutSoNoStaleEntryIsHit) {
  StartCore();
  LogIn();
  const LinkFrame pending = SendWaitable(7, 1, 30, 1);
  // The kept request still owns its serial. If numbering began again at 1 after the logout, the
  // answer to a new request could be matched to the old one.
  core_->Logout(true);  // keeps the waiting request
  core_->CreateLinkService(1, 2);
  // Sent() reads through link_, so the pointer has to follow the link that was just created.
  link_ = link_factory_.last();
  talk_ = new RecordingService(7);
  ASSERT_TRUE(core_->RegisterService(talk_));
  LogIn();
  const LinkFrame next = SendWaitable(7, 1, 30, 2);
  EXPECT_NE(next.ser, pending.ser);
  EXPECT_GT(next.ser, pending.ser);
}

TEST_F(CoreDispatch, BeforeLoginOnlyTheAuthServiceSends) {
  StartCore();
  // This uid comes back as the key of the refusal checked at the end.
  core_->SetUid(std::string("77"));
  LinkFrame auth(2, 3);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->SendPacket(auth, nbase::Voidmable()); }));
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(ParseWireFrame(Sent()[0]).frame.sid, 2);

  LinkFrame talk(7, 1);
  uint16_t serial = 0;
  size_t heard_in_send = 0;
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    serial = core_->SendPacket(talk, nbase::Voidmable());
    // Read within the same core-thread task as the send: an answer posted to that thread cannot
    // have run yet, so a count above 0 would mean the service was called from inside SendPacket().
    heard_in_send = talk_->calls().size();
  }));
  EXPECT_EQ(serial, auth.ser + 1) << "a refused frame still gets its serial";
  EXPECT_EQ(talk.res, 20001) << "the sender learns the code at once";
  EXPECT_EQ(heard_in_send, 0u) << "the refusal is answered after the send, never inside it";
  FlushCoreThread();
  EXPECT_EQ(Sent().size(), 1u);
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].waitable);
  EXPECT_EQ(calls[0].frame.res, 20001);
  EXPECT_EQ(calls[0].frame.key, "77");
  EXPECT_TRUE(calls[0].body.empty());
}

TEST_F(CoreDispatch, MayBeSentCallbackDecidesAlone) {
  std::atomic<int> answer{200};
  base::core::CoreExternCallbacks callbacks;
  // With this callback set, its answer replaces the core's own login check: 200 lets the frame go,
  // and another code becomes the result the service hears.
  callbacks.packet_can_be_sent = [&answer](std::shared_ptr<base::core::IYubCore>,
                                           const LinkFrame&) { return answer.load(); };
  StartCore(base::TimeDelta::FromHours(1), callbacks);

  // Not logged in, yet the callback lets it out.
  LinkFrame frame(7, 1);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->SendPacket(frame, nbase::Voidmable()); }));
  EXPECT_EQ(Sent().size(), 1u);

  // Each code is tried with a plain and a waitable send, since the refusal must reach the service
  // through the matching handler. 408 is included because it is also the time-out code.
  const struct {
    int code;
    bool waitable;
  } refusals[] = {{503, false}, {503, true}, {408, false}, {408, true}};
  // The recorded calls add up over the rows: the first row expects 0 inside its send and 1 after
  // the flush, the last one 3 and then 4.
  size_t expected_calls = 0;
  for (const auto& row : refusals) {
    answer = row.code;
    size_t heard_in_send = 0;
    LinkFrame f(7, 1);
    ASSERT_TRUE(RunOnCoreThread(core_, [&] {
      if (row.waitable)
        core_->SendWaitablePacket(f, nbase::Voidmable(), base::core::CoreCallback(nullptr, nbase::any(5)), 30);
      else
        core_->SendPacket(f, nbase::Voidmable());
      heard_in_send = talk_->calls().size();
    }));
    EXPECT_EQ(heard_in_send, expected_calls) << "not inside the send";
    FlushCoreThread();
    ++expected_calls;
    const auto calls = talk_->calls();
    ASSERT_EQ(calls.size(), expected_calls) << "every refusal reaches the caller once";
    EXPECT_EQ(calls.back().frame.res, row.code);
    EXPECT_EQ(calls.back().waitable, row.waitable);
  }
  // The one frame counted here is the one sent while the callback still answered 200; a refused
  // waitable request leaves no entry behind.
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
}

TEST_F(CoreDispatch, ThrottledCommandIsRefusedWith416) {
  StartCore();
  LogIn();
  // The pause is an eight-byte number with its low byte first: 0x10 + 0x27 * 256 = 16 + 9984 =
  // 10000 milliseconds.
  std::string pause(8, '\0');
  pause[0] = static_cast<char>(0x10);  // 0x2710 ms
  pause[1] = static_cast<char>(0x27);
  // Serial 999 belongs to no request, so the throttle applies to service 7, command 1 as a whole
  // and not to one waiting entry.
  Receive(Frame(7, 1, 999, 416), pause);
  ASSERT_EQ(talk_->calls().size(), 1u);
  EXPECT_TRUE(talk_->calls()[0].body.empty()) << "the pause length is not handed on";

  SendWaitable(7, 1, 30, 3);
  LinkFrame other(7, 2);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->SendPacket(other, nbase::Voidmable()); }));
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].waitable);
  EXPECT_EQ(calls[1].frame.res, 416);
  EXPECT_EQ(calls[1].context, 3);
  EXPECT_EQ(Sent().size(), 1u) << "only the other command went out";

  // One millisecond past the 10000 of the pause, the same command goes out again and becomes the
  // second frame sent.
  clock_.Advance(10001);
  SendWaitable(7, 1, 30, 4);
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(CoreDispatch, NoNetworkRefusesWaitablesWith415) {
  StartCore();
  LogIn();
  auto* info = nbase::Singleton<base::core::SystemInfo, true>::GetInstance();
  // Type 0 stands for no network here. The object is a singleton that outlives the test, so
  // another type is set again before the answers are checked.
  info->network_type_ = 0;
  SendWaitable(7, 1, 30, 8);
  LinkFrame plain(7, 2);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->SendPacket(plain, nbase::Voidmable()); }));
  info->network_type_ = 1;
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].frame.res, 415);
  EXPECT_EQ(calls[0].context, 8);
  EXPECT_EQ(Sent().size(), 1u) << "fire-and-forget frames do not check the network";
}

TEST_F(CoreDispatch, WaitableWithoutALinkIsRefusedAtOnce) {
  StartCore();
  LogIn();
  // The network type is left alone here: the link itself turns the bytes down, and the request
  // gets the same 415 as without a network.
  link_->accepts = false;
  SendWaitable(7, 1, 30, 6);
  FlushCoreThread();  // the refusal follows the send
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].frame.res, 415);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
  FireWaitableTimer();
  // 60000 ms is twice the request's 30 seconds. An entry left behind by the refusal would expire
  // on the next tick and show up as a second call with 408.
  clock_.Advance(60000);
  FireWaitableTimer();
  EXPECT_EQ(talk_->calls().size(), 1u) << "no later time-out for a refused request";
}

TEST_F(CoreDispatch, TimeOutComesOnTheNextTickOnce) {
  // A short interval lets the core's own timer run, where the other time-out tests fire it by
  // hand. The request has a time-out of 0, so it is already due at the first tick.
  StartCore(base::TimeDelta::FromMilliseconds(2));
  LogIn();
  const LinkFrame sent = SendWaitable(7, 1, 0, 11);
  ASSERT_TRUE(talk_->WaitForCalls(1));
  // The call and the removal of the entry are waited for separately, as the test thread may see
  // the first before the second.
  ASSERT_TRUE(testing_support::PollUntil([&] { return impl_->WaitableRequestCount() == 0; }));
  // Let several more ticks pass: the time-out is not repeated.
  const auto before = talk_->calls();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].frame.res, 408);
  EXPECT_EQ(before[0].frame.ser, sent.ser);
  EXPECT_EQ(before[0].context, 11);
  for (int i = 0; i < 5; ++i)
    FireWaitableTimer();
  EXPECT_EQ(talk_->calls().size(), 1u);
}

TEST_F(CoreDispatch, DefaultTimeOutIsTheConfiguredOne) {
  StartCore();
  LogIn();
  // A time-out of -1 selects the configured default of 30 seconds. At 29999 ms nothing may be
  // heard; at exactly 30000 ms the request counts as expired.
  SendWaitable(7, 1, -1, 12);
  clock_.Advance(29999);
  FireWaitableTimer();
  EXPECT_TRUE(talk_->calls().empty());
  clock_.Advance(1);
  FireWaitableTimer();
  ASSERT_EQ(talk_->calls().size(), 1u);
  EXPECT_EQ(talk_->calls()[0].frame.res, 408);
}

TEST_F(CoreDispatch, UnconsumedTimeOutIsStillDeliveredOnce) {
  StartCore();
  LogIn();
  // This service reports the packet as not consumed. The entry must go all the same, or the second
  // tick would deliver the time-out again.
  auto* picky = new RecordingService(9, /*consume=*/false);
  ASSERT_TRUE(core_->RegisterService(picky));
  SendWaitable(9, 1, 5, 1);
  clock_.Advance(5000);
  FireWaitableTimer();
  FireWaitableTimer();
  EXPECT_EQ(picky->calls().size(), 1u);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
}

TEST_F(CoreDispatch, AnswerReachesItsRequestAndEndsIt) {
  StartCore();
  LogIn();
  const LinkFrame sent = SendWaitable(7, 4, 30, 21);
  Receive(Frame(7, 4, sent.ser), "reply");
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].waitable);
  EXPECT_EQ(calls[0].body, "reply");
  EXPECT_EQ(calls[0].context, 21);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
  // The serial is the same, but its entry ended with the first answer, so this frame finds no
  // request and takes the path for ordinary frames.
  Receive(Frame(7, 4, sent.ser), "late");
  ASSERT_EQ(talk_->calls().size(), 2u);
  EXPECT_FALSE(talk_->calls()[1].waitable) << "a late answer is an ordinary frame";
}

TEST_F(CoreDispatch, PartialAnswersDoNotEndTheRequest) {
  StartCore();
  LogIn();
  auto* super_team = new RecordingService(21);
  ASSERT_TRUE(core_->RegisterService(super_team));
  // Service 21 answers command 50 with parts that carry command 113 and the request's serial.
  // Those are handed to the waitable handler but leave the entry in place, so the count stays 1
  // until the frame with command 50 brings it to 0.
  const LinkFrame sent = SendWaitable(21, 50, 30, 1);
  Receive(Frame(21, 113, sent.ser), "part 1");
  Receive(Frame(21, 113, sent.ser), "part 2");
  EXPECT_EQ(impl_->WaitableRequestCount(), 1u);
  Receive(Frame(21, 50, sent.ser), "final");
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
  const auto calls = super_team->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].frame.cid, 113);
  EXPECT_EQ(calls[1].body, "part 2");
  EXPECT_EQ(calls[2].frame.cid, 50);
  for (const auto& call : calls)
    EXPECT_TRUE(call.waitable);
}

TEST_F(CoreDispatch, AnswerOfAnotherServiceGoesToThatService) {
  StartCore();
  LogIn();
  const LinkFrame sent = SendWaitable(7, 1, 30, 1);
  // The serial matches the waiting request but the service does not. Both have to agree, or a
  // frame for service 2 would end a request of service 7.
  Receive(Frame(2, 1, sent.ser), "not yours");
  EXPECT_TRUE(talk_->calls().empty());
  ASSERT_EQ(auth_->calls().size(), 1u);
  EXPECT_FALSE(auth_->calls()[0].waitable);
  EXPECT_EQ(impl_->WaitableRequestCount(), 1u);
}

TEST_F(CoreDispatch, AnswerWithAnotherCommandIsSeenUnderTheRequestsCommand) {
  StartCore();
  LogIn();
  const LinkFrame sent = SendWaitable(7, 1, 30, 1);
  // Outside the partial-answer case, service and serial are enough for a match. Command 9 answers
  // the request made with command 1, and the handler sees 1, the command it asked with.
  Receive(Frame(7, 9, sent.ser));
  ASSERT_EQ(talk_->calls().size(), 1u);
  EXPECT_EQ(talk_->calls()[0].frame.cid, 1);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
}

TEST_F(CoreDispatch, LinkLossAnswersEveryWaitableOnce) {
  StartCore();
  LogIn();
  std::atomic<int> disconnects{0};
  std::atomic<int> connects{0};
  core_->RegisterDisConnectCallback([&](base::core::IAsynCallbackParam*) { ++disconnects; });
  core_->RegisterConnectCallback([&](base::core::IAsynCallbackParam*) { ++connects; });
  for (int i = 0; i < 3; ++i)
    SendWaitable(7, 1, 30, i);
  // The loss is reported twice to show that the second report adds nothing: one disconnect
  // callback and one answer for each of the three requests.
  RunOnLinkThread([&] {
    impl_->OnDisConnected(base::core::kNetError);
    impl_->OnDisConnected(base::core::kNetError);
  });
  FlushCoreThread();
  EXPECT_EQ(core_->GetLoginStatus(), base::core::kLoginStatusNone);
  EXPECT_TRUE(core_->IsCaneclThisCall());
  EXPECT_EQ(disconnects.load(), 1);
  // Losing a link in use is not a failed connect, so the connect callback stays silent, unlike
  // with kConnectFailed in the next test.
  EXPECT_EQ(connects.load(), 0);
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 3u);
  // The answers come in the order of the sends, which the contexts 0, 1 and 2 show.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].frame.res, 408);
    EXPECT_EQ(calls[i].context, i);
    EXPECT_EQ(calls[i].frame.key, "4242");
  }
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
  FireWaitableTimer();
  EXPECT_EQ(talk_->calls().size(), 3u);
}

TEST_F(CoreDispatch, FailedConnectReportsConnectThenDisconnect) {
  StartCore();
  std::vector<std::string> events;
  // Callbacks run away from the test thread, so the list is guarded there and again when it is
  // compared.
  std::mutex lock;
  core_->RegisterConnectCallback([&](base::core::IAsynCallbackParam* p) {
    auto* param = static_cast<base::core::ConnectLinkCoreCallbackParam*>(p);
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(param->connected ? "connected" : "connect failed");
  });
  core_->RegisterDisConnectCallback([&](base::core::IAsynCallbackParam*) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back("disconnected");
  });
  RunOnLinkThread([&] {
    impl_->OnConnected(base::core::kNetConnected);
    // A failed connect takes two callbacks in a fixed order: the connect callback with connected
    // false, then the disconnect callback.
    impl_->OnDisConnected(base::core::kConnectFailed);
  });
  FlushCoreThread();
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(events, (std::vector<std::string>{"connected", "connect failed", "disconnected"}));
}

TEST_F(CoreDispatch, ReceivedFrameClearsOnlyItsOwnServicesResendEntry) {
  StartCore();
  LogIn();
  LinkFrame frame(7, 1);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    core_->SendPacket(frame, nbase::Voidmable());
    core_->AddResendableRequest(new base::core::ResendableRequest(frame, new nbase::Voidmable(), 2));
  }));
  // Serial and command match but the service is 8, so the entry stays. The next frame has the
  // right service and another command, and that clears it: the command is not compared.
  Receive(Frame(8, 1, frame.ser));
  EXPECT_TRUE(impl_->resend_queue()->Contains(frame.ser));
  Receive(Frame(7, 2, frame.ser));
  EXPECT_FALSE(impl_->resend_queue()->Contains(frame.ser));
  EXPECT_EQ(talk_->calls().size(), 1u) << "the acknowledgement still reaches its service";
}

// A frame refused for want of a login whose resend copy waits is answered by
// that copy alone: no pass sends the copy before the login, none spends a try,
// and the first pass after it does; the sender hears one answer, the server's.
TEST_F(CoreDispatch, ACopyRefusedForWantOfALoginWaitsForItAndAnswersOnce) {
  StartCore();
  LinkFrame frame(7, 1);
  // The send and the queueing share one task. The refusal is posted and runs after that task, so
  // by then the copy is in the queue and the refusal can leave the answer to it.
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    core_->SendPacket(frame, nbase::Voidmable());
    // The copy has a single try. A pass that spent it before the login would leave nothing for the
    // one after.
    core_->AddResendableRequest(new base::core::ResendableRequest(frame, new nbase::Voidmable(), 1));
  }));
  ASSERT_EQ(frame.res, 20001);
  FlushCoreThread();
  EXPECT_TRUE(talk_->calls().empty()) << "its copy answers it, not the refusal";
  // Passes while the core logs in: the link is there, the login is not.
  core_->SetLoginStatus(base::core::kLoginStatusLogining);
  for (int pass = 0; pass < 3; ++pass)
    ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->ResendCachedRequest(); }));
  EXPECT_TRUE(Sent().empty()) << "nothing goes before the login";
  ASSERT_TRUE(impl_->resend_queue()->Contains(frame.ser)) << "and no try was spent";

  LogIn();
  ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->ResendCachedRequest(); }));
  ASSERT_EQ(Sent().size(), 1u);
  // The copy keeps the serial of the refused frame, which is how the server's answer finds its
  // entry.
  EXPECT_EQ(ParseWireFrame(Sent()[0]).frame.ser, frame.ser);
  Receive(Frame(7, 1, frame.ser));
  EXPECT_FALSE(impl_->resend_queue()->Contains(frame.ser));
  const auto calls = talk_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].frame.res, 200);
}

// An answer whose body cannot be read answers nothing: its request keeps its
// resend copy, to be sent again or to expire.
TEST_F(CoreDispatch, UnreadableAnswerKeepsItsResendEntry) {
  StartCore();
  LogIn();
  LinkFrame frame(7, 1);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    core_->SendPacket(frame, nbase::Voidmable());
    core_->AddResendableRequest(new base::core::ResendableRequest(frame, new nbase::Voidmable(), 2));
  }));
  Receive(Frame(7, 1, frame.ser), RecordingService::kUnreadable);
  // The service is called even though it cannot read the body; what the bad body prevents is the
  // removal of the entry.
  EXPECT_EQ(talk_->calls().size(), 1u);
  EXPECT_TRUE(impl_->resend_queue()->Contains(frame.ser));
  Receive(Frame(7, 1, frame.ser), "readable");
  EXPECT_FALSE(impl_->resend_queue()->Contains(frame.ser));
}

TEST_F(CoreDispatch, CompressedFrameIsInflatedAndDamagedOneDropped) {
  StartCore();
  LogIn();
  const std::string text(5000, 'z');
  base::core::CompressInfo compressed;
  ASSERT_TRUE(compressed.compress(text.data(), text.size()));
  LinkFrame frame = Frame(7, 3, 0);
  frame.tag |= base::core::kLinkFrameTagCompressed;
  std::string body(compressed.data(), compressed.length());
  Receive(frame, body);
  ASSERT_EQ(talk_->calls().size(), 1u);
  EXPECT_EQ(talk_->calls()[0].body, text);
  // The flag is cleared along with the inflating, so a service does not take the plain body for a
  // compressed one.
  EXPECT_EQ(talk_->calls()[0].frame.tag & base::core::kLinkFrameTagCompressed, 0);

  body[body.size() / 2] ^= 0x33;
  Receive(frame, body);
  std::string absurd = body;
  // Byte 3 is the top byte of the length in front of the data, low byte first: 0x7F there alone
  // means 2,130,706,432 bytes. Such a frame must be dropped on the strength of its contents, not
  // inflated.
  absurd[3] = static_cast<char>(0x7F);  // announces about 2 GiB
  Receive(frame, absurd);
  EXPECT_EQ(talk_->calls().size(), 1u) << "damaged bodies are never dispatched";
}

// A large frame that comes in the link's own buffer reaches its service in
// that buffer, not in a copy, and the buffer goes back to the link once the
// frame was dispatched; a compressed one is inflated and leaves the buffer
// alone; a frame outside the buffer given is copied.
TEST_F(CoreDispatch, FrameInTheLinksBufferIsDispatchedFromItWithoutACopy) {
  StartCore();
  LogIn();
  // The text is far longer than a string keeps inside its own object, so moving the buffer keeps
  // the address of its bytes. The pointer comparisons below depend on that.
  const std::string text(200000, 'q');
  base::core::CompressInfo compressed;
  ASSERT_TRUE(compressed.compress(text.data(), text.size()));
  LinkFrame packed = Frame(7, 3, 0);
  packed.tag |= base::core::kLinkFrameTagCompressed;
  struct Case {
    const char* name;
    LinkFrame frame;
    std::string body;
    bool inside;  // the frame lies in the buffer handed over
    bool taken;
  };
  const std::vector<Case> cases = {
      {"plain", Frame(7, 3, 0), text, true, true},
      {"compressed", packed, std::string(compressed.data(), compressed.length()), true, false},
      {"elsewhere", Frame(7, 3, 0), text, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> wire = WireFrame(c.frame, c.body);
    base::core::ReceivedFrameBuffer whole;
    whole.bytes.assign(wire.begin(), wire.end());
    std::mutex lock;
    const char* given_back = nullptr;
    whole.give_back = [&](std::string bytes) {
      std::lock_guard<std::mutex> guard(lock);
      given_back = bytes.data();
    };
    // A second string with equal bytes at another address, used for the case where the frame does
    // not lie in the buffer handed over.
    const std::string copy = whole.bytes;
    // Noted before OnPacket(), which may move the string out and leave whole.bytes empty.
    const char* const bytes = whole.bytes.data();
    nbase::Unpack data(c.inside ? whole.bytes.data() : copy.data(), whole.bytes.size());
    const size_t before = talk_->calls().size();
    RunOnLinkThread([&] { impl_->OnPacket(data, &whole); });
    // The flush also has to come before the end of the loop body, because give_back holds
    // references to locals of this round.
    FlushCoreThread();
    const std::vector<ServiceCall> calls = talk_->calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().body, text);
    // The wire frame is header then body, so the difference of the two sizes is where the body
    // starts. Only a body read in place has exactly that address.
    EXPECT_EQ(calls.back().body_at == bytes + (wire.size() - c.body.size()), c.taken);
    EXPECT_EQ(whole.bytes.empty(), c.taken);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(given_back, c.taken ? bytes : nullptr);
  }
}

TEST_F(CoreDispatch, ThrottleAnswerTooShortToReadIsNotDispatched) {
  StartCore();
  LogIn();
  // A 416 answer carries an eight-byte pause, and three bytes are too few to read it. The
  // exception leaves OnPacket() on the link thread, before the service is called.
  const std::vector<uint8_t> wire = WireFrame(Frame(7, 1, 3, 416), "abc");
  // The link socket drops such a frame and reports a parse error.
  RunOnLinkThread([&] {
    nbase::Unpack data(wire.data(), wire.size());
    EXPECT_THROW(impl_->OnPacket(data), nbase::NException);
  });
  FlushCoreThread();
  EXPECT_TRUE(talk_->calls().empty());
}

TEST_F(CoreDispatch, FrameWithoutServiceIsDropped) {
  StartCore();
  LogIn();
  Receive(Frame(99, 1, 5));
  EXPECT_TRUE(talk_->calls().empty());
  EXPECT_TRUE(auth_->calls().empty());
}

TEST_F(CoreDispatch, LogoutDroppingTheAccountAnswersAndFlushes) {
  StartCore();
  LogIn();
  std::vector<uint16_t> reported;
  core_->RegisterResendTimeoutCallback([&](base::core::IAsynCallbackParam* p) {
    auto* param = static_cast<base::core::ResendTimeoutCoreCallbackParam*>(p);
    reported.assign(param->serials.begin(), param->serials.end());
  });
  SendWaitable(7, 1, 30, 31);
  LinkFrame queued(7, 2);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    core_->SendPacket(queued, nbase::Voidmable());
    core_->AddResendableRequest(new base::core::ResendableRequest(queued, new nbase::Voidmable(), 2));
  }));
  // The flag is fetched first because the logout releases the service; talk_ must not be used
  // after it.
  auto released = talk_->released;
  ASSERT_TRUE(RunOnCoreThread(core_, [&] { core_->Logout(false); }));
  EXPECT_TRUE(released->load());
  // Only the queued resend copy is reported here; the waitable request is not among these serials.
  EXPECT_EQ(reported, std::vector<uint16_t>{queued.ser});
  EXPECT_EQ(impl_->resend_queue()->size(), 0u);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
  EXPECT_EQ(core_->GetService(7), nullptr);
  EXPECT_EQ(core_->GetService(1), nullptr);
  EXPECT_FALSE(core_->IsCaneclThisCall());
  EXPECT_EQ(core_->GetAccountInfo().account, "");
}


// Sends a second request from within the answer to its first, as a service
// whose handler asks again does; keeps what it heard where the test can read
// it after the clean-up has released the service.
class AsksAgainOnItsAnswer : public RecordingService {
 public:
  using Heard = std::vector<std::pair<int, uint16_t>>;  // context, code
  AsksAgainOnItsAnswer(unsigned short id, base::core::IYubCore* core, std::shared_ptr<Heard> heard)
      : RecordingService(id), core_(core), heard_(std::move(heard)) {}

  bool OnWaitablePacket(LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override {
    const int context = *nbase::any_cast_ptr<int>(&callback.context);
    heard_->emplace_back(context, frame.res);
    // Only the first request, context 0, asks again. Without this test the refusal of each new
    // request would send another one without end.
    if (context == 0) {
      LinkFrame again(static_cast<uint8_t>(service_id_), 1);
      core_->SendWaitablePacket(again, nbase::Voidmable(), base::core::CoreCallback(nullptr, nbase::any(1)), 30);
    }
    return RecordingService::OnWaitablePacket(frame, body, callback);
  }

 private:
  base::core::IYubCore* core_;
  // Shared with the test, since this object is gone by the time the results are compared.
  std::shared_ptr<Heard> heard_;
};

TEST_F(CoreDispatch, ARequestSentAfterTheCleanUpAnsweredWhatWaitedIsRefusedNotLost) {
  StartCore();
  LogIn();
  auto heard = std::make_shared<AsksAgainOnItsAnswer::Heard>();
  ASSERT_TRUE(core_->RegisterService(new AsksAgainOnItsAnswer(9, core_.get(), heard)));
  SendWaitable(9, 1, 30, 0);
  // The clean-up answers the waiting request on the core thread; the request
  // its handler sends then would be stored with nothing left to answer it.
  core_->Cleanup();
  // The clean-up answers context 0, whose handler sends context 1 while the clean-up is under way.
  // That one is refused with the same code and not stored, so both are heard and the count ends at
  // 0.
  const AsksAgainOnItsAnswer::Heard expected{{0, base::core::kResSDKNotReady}, {1, base::core::kResSDKNotReady}};
  EXPECT_EQ(*heard, expected);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
}

}  // namespace
}  // namespace testing_support
