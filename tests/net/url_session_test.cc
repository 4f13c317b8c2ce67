#include "net/http/url_session_manager.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http_test_util.h"
#include "support/http_server/http_server.h"
#include "support/poll_until.h"

using testing_support::PollUntil;

namespace {

using net_test::Outcome;
using testing_support::HttpReply;
using testing_support::HttpServer;

constexpr uint32_t kInvalid = net::CurlNetworkSession::kINVALID_SESSIONID;

class URLSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    HttpReply held = HttpReply::Text(200, "late");
    held.hold = true;
    server_.SetRoute("/held", held);
    engine_ = net::CreateURLSessionManager();
    ASSERT_TRUE(engine_);
  }
  void TearDown() override { server_.ReleaseAllHeld(); }

  uint32_t Post(const std::string& path, const std::shared_ptr<Outcome>& outcome) {
    auto request = net_test::MemoryRequest(server_.Url(path), outcome);
    return engine_->PostRequest(request);
  }

  HttpServer server_;
  std::shared_ptr<net::IURLSessionManager> engine_;
};

TEST_F(URLSessionTest, AtMostSixtyThreeRunAndTheRestStartInSubmissionOrder) {
  HttpReply held = HttpReply::Text(200, "late");
  held.hold = true;
  server_.SetHandler([held](const testing_support::HttpRequestInfo&) { return held; });
  constexpr int kTotal = 66;
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < kTotal; ++i) {
    outcomes.push_back(std::make_shared<Outcome>());
    ASSERT_NE(Post("/r" + std::to_string(i), outcomes.back()), kInvalid);
  }
  ASSERT_TRUE(server_.WaitForHeld(63));
  auto received = server_.requests();
  ASSERT_EQ(received.size(), 63u);
  std::set<std::string> first;
  for (const auto& r : received) first.insert(r.Path());
  for (int i = 0; i < 63; ++i) EXPECT_EQ(first.count("/r" + std::to_string(i)), 1u) << i;

  // Each end frees one place, taken by the oldest waiting request.
  for (int next = 63; next < kTotal; ++next) {
    server_.ReleaseHeld(1);
    ASSERT_TRUE(server_.WaitForRequests(static_cast<size_t>(next) + 1));
    EXPECT_EQ(server_.requests().back().Path(), "/r" + std::to_string(next));
    ASSERT_TRUE(server_.WaitForHeld(63));
  }
  server_.ReleaseAllHeld();
  for (auto& outcome : outcomes) {
    ASSERT_TRUE(outcome->Wait());
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(outcome->body, "late");
  }
  EXPECT_LE(server_.max_active(), 63);
  EXPECT_EQ(server_.request_count(), static_cast<size_t>(kTotal));
}

TEST_F(URLSessionTest, RemovingARunningTransferFailsItAtOnce) {
  auto outcome = std::make_shared<Outcome>();
  uint32_t id = Post("/held", outcome);
  ASSERT_NE(id, kInvalid);
  ASSERT_TRUE(server_.WaitForHeld(1));
  EXPECT_TRUE(engine_->GetRequestByID(id));
  engine_->RemoveRequest(id);
  ASSERT_TRUE(outcome->Wait());  // while the server still holds the answer
  EXPECT_EQ(server_.held(), 1);
  EXPECT_FALSE(outcome->success);
  EXPECT_EQ(outcome->code, 2);
  EXPECT_FALSE(engine_->GetRequestByID(id));
}

TEST_F(URLSessionTest, RemovingAWaitingOrJustPostedRequestFailsIt) {
  std::vector<std::shared_ptr<Outcome>> running;
  for (int i = 0; i < 63; ++i) {
    running.push_back(std::make_shared<Outcome>());
    Post("/held", running.back());
  }
  ASSERT_TRUE(server_.WaitForHeld(63));
  auto waiting = std::make_shared<Outcome>();
  uint32_t waiting_id = Post("/never-waiting", waiting);
  engine_->RemoveRequest(waiting_id);
  ASSERT_TRUE(waiting->Wait());
  EXPECT_FALSE(waiting->success);

  server_.ReleaseAllHeld();
  for (auto& o : running) ASSERT_TRUE(o->Wait());
  auto just_posted = std::make_shared<Outcome>();
  uint32_t id = Post("/held", just_posted);
  engine_->RemoveRequest(id);
  ASSERT_TRUE(just_posted->Wait());
  EXPECT_FALSE(just_posted->success);
  for (const auto& r : server_.requests()) EXPECT_NE(r.Path(), "/never-waiting");
}

TEST_F(URLSessionTest, DestroyedRecordLeavesTheTable) {
  auto outcome = std::make_shared<Outcome>();
  uint32_t id = Post("/gone", outcome);
  ASSERT_TRUE(outcome->Wait());
  // The engine lets go of the record after its completion; nobody else holds it.
  EXPECT_TRUE(PollUntil([&] { return !engine_->GetRequestByID(id); }));
}

TEST_F(URLSessionTest, PostingWithoutAnEngineGivesTheInvalidId) {
  auto outcome = std::make_shared<Outcome>();
  auto request = net_test::MemoryRequest(server_.Url("/x"), outcome);
  EXPECT_EQ(net::GlobalPostRequest(request), kInvalid);
  EXPECT_FALSE(net::GlobalGetRequestByID(static_cast<int>(request->id())));
  net::GlobalRemoveRequest(static_cast<int>(request->id()));  // does nothing

  {
    auto global = net::GlobalURLSessionManager();
    ASSERT_TRUE(global);
    EXPECT_EQ(net::GlobalURLSessionManager(), global);
    auto first = std::make_shared<Outcome>();
    auto ok = net_test::MemoryRequest(server_.Url("/x"), first);
    EXPECT_EQ(net::GlobalPostRequest(ok), ok->id());
    ASSERT_TRUE(first->Wait());
  }
  // Released: refused again, and the record never calls back.
  auto late = std::make_shared<Outcome>();
  auto after = net_test::MemoryRequest(server_.Url("/x"), late);
  EXPECT_EQ(net::GlobalPostRequest(after), kInvalid);
}

TEST_F(URLSessionTest, LastReferenceDroppedOnTheTransferThreadEndsTheEngineCleanly) {
  // The completion callback holds the only reference left; dropping it runs
  // on the transfer thread itself, which must not free the thread under it.
  auto outcome = std::make_shared<Outcome>();
  auto holder = std::make_shared<std::shared_ptr<net::IURLSessionManager>>(engine_);
  auto transfer_thread = std::make_shared<std::atomic<pid_t>>(0);
  auto request = std::make_shared<net::CurlHttpRequest>(
      server_.Url("/held"),
      [holder, outcome, transfer_thread](const std::shared_ptr<std::string>&, bool ok, int code) {
        transfer_thread->store(static_cast<pid_t>(syscall(SYS_gettid)));
        holder->reset();
        outcome->Complete(ok, code);
      },
      nullptr, nullptr, nullptr);
  ASSERT_NE(engine_->PostRequest(request), kInvalid);
  ASSERT_TRUE(server_.WaitForHeld(1));
  std::weak_ptr<net::IURLSessionManager> weak = engine_;
  engine_.reset();
  server_.ReleaseAllHeld();
  ASSERT_TRUE(outcome->Wait());
  EXPECT_TRUE(outcome->success);
  EXPECT_TRUE(PollUntil([&] { return weak.expired(); }));
  // The last reference is gone as soon as it drops, but the engine is ended
  // by a helper thread that stops the transfer thread: only once that thread
  // has gone has the engine really ended (a process leaving earlier still has
  // the thread's state, which the leak check reports).
  ASSERT_NE(transfer_thread->load(), 0);
  const std::string task = "/proc/self/task/" + std::to_string(transfer_thread->load());
  EXPECT_TRUE(PollUntil([&] { return access(task.c_str(), F_OK) != 0; }));
  // A fresh engine runs as usual afterwards.
  engine_ = net::CreateURLSessionManager();
  ASSERT_TRUE(engine_);
  auto again = std::make_shared<Outcome>();
  ASSERT_NE(Post("/x", again), kInvalid);
  ASSERT_TRUE(again->Wait());
}

TEST_F(URLSessionTest, ShutdownWithRunningAndWaitingTransfersIsClean) {
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 70; ++i) {
    outcomes.push_back(std::make_shared<Outcome>());
    Post("/held", outcomes.back());
  }
  ASSERT_TRUE(server_.WaitForHeld(63));
  engine_.reset();
  server_.ReleaseAllHeld();
  // Nothing calls back after the engine is gone; leaks show under LSan.
  for (auto& o : outcomes) EXPECT_FALSE(o->IsDone());
}

}  // namespace
