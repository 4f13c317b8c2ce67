// Serials of a core's frames running out: a request that finds every serial
// held by one still waiting is refused (416), once, after its send, and
// nothing waiting is overwritten or lost.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/command.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
#include "core_fixture.h"

namespace testing_support {
namespace {

using base::core::LinkFrame;

constexpr uint8_t kAskSid = 9;  // no other service of the fixture has it
constexpr uint8_t kAskCid = 3;
constexpr uint8_t kNoteCid = 4;

struct Ask : public nbase::Marshallable {
  explicit Ask(uint32_t v = 0) : value(v) {}
  void marshal(nbase::Pack& pack) const override { pack.push_uint32(value); }
  void unmarshal(const nbase::Unpack&) override {}
  uint32_t value;
};

// A service of the request mechanism: a waitable row and a row without
// handler whose copy waits in the resend queue. Records what its handler
// hears (request value → codes) and what reaches OnPacket.
class AskService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static const base::core::Command<AskService, Ask> kAsk;
  static const base::core::Command<AskService, Ask> kNote;

  AskService() : IService(kAskSid) {}
  void Release() override { delete this; }
  int OnPacket(LinkFrame& frame, const nbase::Unpack&) override {
    std::lock_guard<std::mutex> guard(lock_);
    plain_.push_back(frame);
    return base::core::kOnPacketHandled;
  }
  bool OnWaitablePacket(LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override {
    return base::core::DeliverAnswer(frame, body, callback);
  }
  void OnAsk(base::core::Command<AskService, Ask>::Answer& answer) {
    std::lock_guard<std::mutex> guard(lock_);
    heard_[answer.request.value].push_back(answer.code);
  }

  std::map<uint32_t, std::vector<int32_t>> heard() {
    std::lock_guard<std::mutex> guard(lock_);
    return heard_;
  }
  std::vector<LinkFrame> plain() {
    std::lock_guard<std::mutex> guard(lock_);
    return plain_;
  }

 private:
  std::mutex lock_;
  std::map<uint32_t, std::vector<int32_t>> heard_;
  std::vector<LinkFrame> plain_;
};

const base::core::Command<AskService, Ask> AskService::kAsk{kAskSid, kAskCid, &AskService::OnAsk, 30};
const base::core::Command<AskService, Ask> AskService::kNote{
    kAskSid, kNoteCid, nullptr, base::core::kCoreTimeout, base::core::Unposted::kDropped, 2};

class CoreSerials : public CoreFixture {
 protected:
  void LogIn() {
    core_->SetLoginStatus(base::core::kLoginStatusLogined);
    core_->SetUid(uint64_t{4242});
  }
  void StartWithAsks() {
    StartCore();
    LogIn();
    asks_ = new AskService();
    ASSERT_TRUE(core_->RegisterService(asks_));
  }
  size_t HeldSerials() { return impl_->HeldSerialCount(); }

  AskService* asks_ = nullptr;  // owned by the core
};

// At the wire's real limit: 65,535 requests wait, the next is refused with
// 416 through its callback after the send, and every one of them is
// answered exactly once. A serial freed by an answer serves the next request.
TEST_F(CoreSerials, AFullTableRefusesTheNextRequestOnceAndOverwritesNone) {
  StartCore();
  LogIn();
  link_->capture_bytes = false;
  constexpr int kAll = 65535;
  std::vector<LinkFrame> sent;
  size_t heard_in_send = 0;
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    for (int context = 1; context <= kAll + 1; ++context) {
      LinkFrame frame(7, 1);
      core_->SendWaitablePacket(frame, nbase::Voidmable(), base::core::CoreCallback(nullptr, nbase::any(context)),
                                30);
      sent.push_back(frame);
    }
    heard_in_send = talk_->calls().size();
  }));
  EXPECT_EQ(heard_in_send, 0u) << "the refusal comes after the send";
  EXPECT_EQ(impl_->WaitableRequestCount(), static_cast<size_t>(kAll));
  const LinkFrame& refused = sent.back();
  EXPECT_EQ(refused.ser, 0) << "no serial of one waiting";
  EXPECT_EQ(refused.res, base::core::kResFrequently);
  FlushCoreThread();
  std::vector<ServiceCall> calls = talk_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].waitable);
  EXPECT_EQ(calls[0].context, kAll + 1);
  EXPECT_EQ(calls[0].frame.res, base::core::kResFrequently);

  // An answer frees its serial, and the next request takes it.
  Receive(Frame(7, 1, sent[100].ser));
  LinkFrame again(7, 1);
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    core_->SendWaitablePacket(again, nbase::Voidmable(), base::core::CoreCallback(nullptr, nbase::any(kAll + 2)), 30);
  }));
  EXPECT_EQ(again.ser, sent[100].ser);
  EXPECT_EQ(again.res, base::core::kResSuccess);

  // Whatever still waits is answered once, under its own context.
  clock_.Advance(31000);
  FireWaitableTimer();
  std::map<int, int> answers;
  for (const ServiceCall& call : talk_->calls())
    ++answers[call.context];
  EXPECT_EQ(answers.size(), static_cast<size_t>(kAll + 2));
  for (const auto& [context, count] : answers)
    ASSERT_EQ(count, 1) << "request " << context;
  EXPECT_EQ(HeldSerials(), 0u);
}

// Through the request mechanism, with a core of 8 serials held either by
// waiting requests or by resend copies: each request beyond them is refused
// with 416 once, a plain row is refused in its returned frame and leaves no
// copy, and once the server answers what waited every held request has
// heard its answer once and the serials serve again.
struct HolderCase {
  const char* name;
  const base::core::Command<AskService, Ask>* fill;
};

class CoreSerialsHeld : public CoreSerials, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(CoreSerialsHeld, RequestsBeyondTheFreeSerialsAreRefusedOnceAndNothingWaitingIsLost) {
  constexpr uint32_t kCount = 8;
  serial_count_ = kCount;
  StartWithAsks();
  const base::core::Command<AskService, Ask>& fill = *GetParam().fill;
  const bool waitable = fill.on_answer != nullptr;
  for (uint32_t value = 1; value <= kCount; ++value)
    base::core::SendCommand(FROM_HERE, core_, asks_, fill, Ask(value));
  FlushCoreThread();
  ASSERT_EQ(HeldSerials(), kCount);
  std::shared_ptr<base::core::ResendableRequestQueue> queue = impl_->resend_queue();
  EXPECT_EQ(impl_->WaitableRequestCount(), waitable ? kCount : 0u);
  EXPECT_EQ(queue->size(), waitable ? 0u : kCount);

  // Beyond them: asked from a host's thread, and on the core thread where
  // the send's own frame says what became of it.
  for (uint32_t value = 101; value <= 103; ++value)
    base::core::SendCommand(FROM_HERE, core_, asks_, AskService::kAsk, Ask(value));
  LinkFrame refused_ask, refused_note;
  size_t heard_in_send = 1;
  ASSERT_TRUE(RunOnCoreThread(core_, [&] {
    const size_t before = asks_->heard().size();
    refused_ask = base::core::SendCommandNow(core_, asks_, AskService::kAsk, Ask(104));
    refused_note = base::core::SendCommandNow(core_, asks_, AskService::kNote, Ask(105));
    heard_in_send = asks_->heard().size() - before;
  }));
  EXPECT_EQ(heard_in_send, 0u) << "no answer inside the send";
  EXPECT_EQ(refused_ask.ser, 0);
  EXPECT_EQ(refused_ask.res, base::core::kResFrequently);
  EXPECT_EQ(refused_note.ser, 0);
  EXPECT_EQ(refused_note.res, base::core::kResFrequently);
  FlushCoreThread();
  EXPECT_EQ(queue->size(), waitable ? 0u : kCount) << "a refused row leaves no copy";
  EXPECT_EQ(HeldSerials(), kCount);

  // The server answers everything that went out.
  std::set<uint16_t> out;
  for (const std::vector<uint8_t>& wire : link_->capture.frames())
    out.insert(ParseWireFrame(wire).frame.ser);
  ASSERT_EQ(out.size(), kCount) << "only what holds a serial went out";
  for (const uint16_t serial : out)
    Receive(Frame(kAskSid, fill.cid, serial));

  std::map<uint32_t, std::vector<int32_t>> expected;
  for (uint32_t value = 101; value <= 104; ++value)
    expected[value] = {base::core::kResFrequently};
  if (waitable) {
    for (uint32_t value = 1; value <= kCount; ++value)
      expected[value] = {base::core::kResSuccess};
  }
  EXPECT_EQ(asks_->heard(), expected);
  EXPECT_EQ(asks_->plain().size(), waitable ? 0u : kCount) << "each copy's answer once, no refusal of serial 0";
  EXPECT_EQ(HeldSerials(), 0u);
  EXPECT_EQ(impl_->WaitableRequestCount(), 0u);
  EXPECT_EQ(queue->size(), 0u);

  // The serials serve again: as many requests as there are go out.
  for (uint32_t value = 201; value <= 200 + kCount; ++value)
    base::core::SendCommand(FROM_HERE, core_, asks_, AskService::kAsk, Ask(value));
  FlushCoreThread();
  EXPECT_EQ(impl_->WaitableRequestCount(), kCount);
  EXPECT_EQ(asks_->heard().size(), expected.size()) << "none refused";
}

INSTANTIATE_TEST_SUITE_P(Holders, CoreSerialsHeld,
                         ::testing::Values(HolderCase{"WaitingRequests", &AskService::kAsk},
                                           HolderCase{"ResendCopies", &AskService::kNote}),
                         [](const ::testing::TestParamInfo<HolderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace testing_support
