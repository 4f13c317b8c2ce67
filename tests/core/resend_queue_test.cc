#include <future>
#include <list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/resendable_reqeust_queue.h"
#include "core/core/yub_core_impl.h"
#include "core/core/yub_core_registry.h"
#include "core_test_doubles.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/post_task.h"
#include "extension/thread/thread_manager.h"
#include "support/poll_until.h"

namespace base {
namespace core {
namespace {

using testing_support::FakeClock;
using Reports = std::vector<std::vector<uint16_t>>;
using testing_support::FakeLinkService;

// A queue on a logged-in core (not started) whose link is the in-memory one;
// the scan timer's period is an hour, so only the passes the test runs happen.
class ResendQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = IYubCore_Create(0, "yub core thread", {});
    core_->SetLoginStatus(kLoginStatusLogined);
    core_->CreateLinkService(1, 2);
    link_ = factory_.last();
    queue_ = std::make_shared<ResendableRequestQueue>(core_, clock_.clock(),
                                                      base::TimeDelta::FromHours(1));
    queue_->SetResendTimeoutCallback([this](IAsynCallbackParam* p) {
      auto* param = static_cast<ResendTimeoutCoreCallbackParam*>(p);
      reports_.emplace_back(param->serials.begin(), param->serials.end());
      codes_.push_back(param->code);
    });
  }
  void TearDown() override {
    queue_.reset();
    core_.reset();
  }

  void Add(uint16_t serial, int tries, uint8_t sid = 7) {
    LinkFrame frame(sid, 1);
    frame.ser = serial;
    queue_->AddResendableRequest(new ResendableRequest(frame, new nbase::Voidmable(), tries));
  }
  // Moves the clock to `second` seconds after the start and runs a timer pass.
  void TickAt(int second) {
    clock_.Advance(second * 1000 - elapsed_ms_);
    elapsed_ms_ = second * 1000;
    queue_->OnScanResendableRequest();
  }
  std::vector<uint16_t> ResentSerials() {
    std::vector<uint16_t> serials;
    for (const auto& wire : link_->capture.frames())
      serials.push_back(testing_support::ParseWireFrame(wire).frame.ser);
    return serials;
  }

  testing_support::ScopedFakeLinkFactory factory_;
  FakeClock clock_;
  int64_t elapsed_ms_ = 0;
  std::shared_ptr<IYubCore> core_;
  FakeLinkService* link_ = nullptr;
  std::shared_ptr<ResendableRequestQueue> queue_;
  std::vector<std::vector<uint16_t>> reports_;
  std::vector<int32_t> codes_;  // of each report
};

TEST_F(ResendQueue, TwoTriesResentAtTwentyAndThirtyReportedAtForty) {
  Add(5, 2);
  TickAt(10);
  EXPECT_TRUE(ResentSerials().empty());
  TickAt(20);
  EXPECT_EQ(ResentSerials(), std::vector<uint16_t>{5});
  TickAt(30);
  EXPECT_EQ(ResentSerials(), (std::vector<uint16_t>{5, 5}));
  EXPECT_TRUE(reports_.empty());
  TickAt(40);
  EXPECT_EQ(reports_, (Reports{{5}}));
  EXPECT_EQ(codes_, (std::vector<int32_t>{ResultTimeout}));
  EXPECT_EQ(queue_->size(), 0u);
}

TEST_F(ResendQueue, AnswerBeforeTheLastTryEndsTheEntry) {
  Add(5, 2);
  TickAt(20);
  clock_.Advance(5000);
  elapsed_ms_ += 5000;
  queue_->ClearSerail(5);
  TickAt(30);
  TickAt(40);
  EXPECT_EQ(ResentSerials().size(), 1u);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ResendQueue, NoTriesIsReportedAtTheNextTickWithoutResend) {
  Add(9, 0);
  TickAt(10);
  EXPECT_TRUE(ResentSerials().empty());
  EXPECT_EQ(reports_, (Reports{{9}}));
}

TEST_F(ResendQueue, ForcedPassResendsAtOnceAndPushesTheEntryAhead) {
  Add(3, 2);
  queue_->SendCachedRequest();
  EXPECT_EQ(ResentSerials(), std::vector<uint16_t>{3});
  // The forced pass moved its last send 15 s ahead: the entry is not due until
  // that time has really passed.
  TickAt(10);
  TickAt(20);
  EXPECT_EQ(ResentSerials().size(), 1u);
  TickAt(30);
  EXPECT_EQ(ResentSerials().size(), 2u);
  TickAt(40);
  EXPECT_EQ(reports_, (Reports{{3}}));
}

// Two logins close together (a link dropped twice) spend both tries in forced
// passes; the scan that follows the second soon after must not report the
// copy while its answer is on the way (the server took it: a 408 would have
// the host send it twice).
TEST_F(ResendQueue, ALastTryMadeJustBeforeAPassHasTimeForItsAnswer) {
  Add(5, 2);
  Add(6, 2);
  TickAt(3);
  queue_->SendCachedRequest();
  TickAt(4);
  queue_->SendCachedRequest();
  EXPECT_EQ(ResentSerials(), (std::vector<uint16_t>{5, 6, 5, 6}));
  TickAt(5);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(queue_->size(), 2u);
  queue_->ClearSerail(5);
  // The other never hears back: reported at the first pass far enough on.
  TickAt(8);
  EXPECT_TRUE(reports_.empty());
  TickAt(9);
  EXPECT_EQ(reports_, (Reports{{6}}));
  EXPECT_EQ(codes_, (std::vector<int32_t>{ResultTimeout}));
  EXPECT_EQ(ResentSerials().size(), 4u);
}

TEST_F(ResendQueue, ResendTheLinkRefusesKeepsItsTryAndGoesAtTheNextPass) {
  Add(5, 1);
  link_->accepts = false;
  for (int i = 0; i < 3; ++i)
    queue_->SendCachedRequest();
  TickAt(10);
  TickAt(20);
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(queue_->Contains(5));
  EXPECT_TRUE(ResentSerials().empty());
  // The link is back: the next pass sends it, though its 15 s are not up.
  link_->accepts = true;
  TickAt(21);
  EXPECT_EQ(ResentSerials(), std::vector<uint16_t>{5});
  TickAt(30);
  EXPECT_EQ(reports_, (Reports{{5}}));
}

TEST_F(ResendQueue, ResendAfterAnOutageCountsFromWhenItLeft) {
  Add(5, 2);
  link_->accepts = false;
  TickAt(20);
  link_->accepts = true;
  TickAt(30);
  EXPECT_EQ(ResentSerials().size(), 1u);
  TickAt(40);  // 10 s after it left
  EXPECT_EQ(ResentSerials().size(), 1u);
  TickAt(50);
  EXPECT_EQ(ResentSerials().size(), 2u);
  EXPECT_TRUE(reports_.empty());
  TickAt(60);
  EXPECT_EQ(reports_, (Reports{{5}}));
}

TEST_F(ResendQueue, SameSerialReplacesTheEntry) {
  Add(4, 2);
  Add(4, 0);
  EXPECT_EQ(queue_->size(), 1u);
  TickAt(10);
  EXPECT_EQ(reports_, (Reports{{4}}));
  EXPECT_TRUE(ResentSerials().empty());
}

TEST_F(ResendQueue, EntriesExpiringTogetherAreReportedInOneAscendingList) {
  Add(30, 0);
  Add(2, 0);
  Add(17, 0);
  TickAt(10);
  EXPECT_EQ(reports_, (Reports{{2, 17, 30}}));
}

TEST_F(ResendQueue, ClearMatchesTheServiceToo) {
  Add(6, 2, /*sid=*/7);
  queue_->ClearSerail(6, 8);
  EXPECT_TRUE(queue_->Contains(6));
  queue_->ClearSerail(6, 7);
  EXPECT_FALSE(queue_->Contains(6));
}

// The copies wait for a login of the account that went: the logout's code
// ends them, not the expiry's 408.
TEST_F(ResendQueue, FlushAtLogoutReportsEverythingWithItsCodeAndResendsNothing) {
  Add(11, 2);
  Add(12, 1);
  queue_->FlushAndReport(kResNotLogined);
  EXPECT_EQ(reports_, (Reports{{11, 12}}));
  EXPECT_EQ(codes_, (std::vector<int32_t>{kResNotLogined}));
  EXPECT_EQ(queue_->size(), 0u);
  TickAt(60);
  queue_->SendCachedRequest();
  EXPECT_TRUE(ResentSerials().empty());
}

TEST_F(ResendQueue, PassDoesNothingOnceTheCoreIsGone) {
  Add(8, 1);
  core_.reset();
  TickAt(60);
  EXPECT_EQ(queue_->size(), 1u);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ResendQueue, ClockStandingStillNeverMakesAnEntryDue) {
  Add(8, 2);
  for (int i = 0; i < 5; ++i)
    queue_->OnScanResendableRequest();
  EXPECT_TRUE(ResentSerials().empty());
}

TEST_F(ResendQueue, ScanTimerRunsPassesOnItsOwn) {
  // A timer started off any message loop runs on the global timer thread, which
  // the SDK keeps alive while it runs.
  std::shared_ptr<nbase::FrameworkThread> timer_thread = nbase::ThreadManager::GlobalTimerThreadRef();
  auto queue = std::make_shared<ResendableRequestQueue>(core_, clock_.clock(),
                                                        base::TimeDelta::FromMilliseconds(2));
  LinkFrame frame(7, 1);
  frame.ser = 40;
  queue->AddResendableRequest(new ResendableRequest(frame, new nbase::Voidmable(), 1));
  clock_.Advance(15000);
  EXPECT_TRUE(testing_support::PollUntil([&] { return !ResentSerials().empty(); }));
  queue->StopTimer();
  // A pass may still be running on the timer thread: let it finish before the
  // queue goes, as the core does by stopping its thread first.
  std::promise<void> drained;
  ASSERT_TRUE(base::extension::PostTask(nbase::ThreadManager::GlobalTimerTaskRunner().get(), FROM_HERE,
                                        [&drained] { drained.set_value(); }));
  drained.get_future().wait();
  EXPECT_EQ(ResentSerials(), std::vector<uint16_t>{40});
}

}  // namespace
}  // namespace core
}  // namespace base
