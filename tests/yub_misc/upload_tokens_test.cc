// The upload-token cache with a recording sender in place of the link: which
// requests go out, in what order, and what the answers do to the scenes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "tests/yub_misc/misc_test_support.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace misc_test {
namespace {

using yub::service::GetUlkTokenRequest;
using yub::service::InitUlkCatchParam;
using yub::service::UlkTokenCache;

class UploadTokens : public ::testing::Test {
 protected:
  struct Sent {
    GetUlkTokenRequest request;
    yub::service::ReplyCallback callback;
  };

  UploadTokens()
      : cache_(std::make_unique<UlkTokenCache>(
            [this](GetUlkTokenRequest request, yub::service::ReplyCallback cb) {
              std::lock_guard<std::mutex> hold(lock_);
              sent_.push_back(Sent{std::move(request), std::move(cb)});
              changed_.notify_all();
            },
            [] { return yub::service::IYubCore_Get(); }, yub::service::DefaultUlkTokenTags())) {
    cache_->SetRetryDelay(base::TimeDelta::FromMilliseconds(5));
  }
  ~UploadTokens() override {
    // Retries posted to the core thread are weak: the cache goes first.
    cache_.reset();
  }

  size_t SentCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_.size();
  }
  bool WaitForSent(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return sent_.size() >= count; });
  }
  Sent SentAt(size_t index) {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_.at(index);
  }
  // Answers request `index` with `code` and `tokens` new token records.
  void AnswerSent(size_t index, int code, int tokens) {
    Sent sent = SentAt(index);
    std::list<base::core::Property> records;
    for (int i = 0; i < tokens; ++i)
      records.push_back(Bag({{yub::service::kUlkTokenTagBucket, "b"},
                             {yub::service::kUlkTokenTagObject, "o" + std::to_string(next_object_++)},
                             {yub::service::kUlkTokenTagToken, "t"}}));
    core_.RunOnCore([&] { cache_->OnGetUlkTokenAnswer(code, sent.request.task, std::move(records), sent.callback); });
  }
  // Init with `scenes`; the result once it came.
  void Init(const std::map<std::string, int32_t>& scenes) {
    result_.reset();
    cache_->Init(scenes, [this](base::core::IAsynCallbackParam* param) {
      auto* result = dynamic_cast<InitUlkCatchParam*>(param);
      ASSERT_NE(result, nullptr);
      std::lock_guard<std::mutex> hold(lock_);
      result_ = std::make_unique<InitUlkCatchParam>(*result);
      changed_.notify_all();
    });
  }
  bool WaitForResult() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return result_ != nullptr; });
  }
  // The first init: every default scene answered with `tokens` tokens.
  void InitDefaults(int tokens) {
    Init({});
    for (size_t i = 0; i < yub::service::DefaultUlkTokenTags().size(); ++i) {
      ASSERT_TRUE(WaitForSent(i + 1));
      AnswerSent(i, 200, tokens);
    }
    ASSERT_TRUE(WaitForResult());
  }
  // Takes `count` tokens of `tag`; each must be handed out.
  void Take(const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) {
      base::core::Property token;
      ASSERT_EQ(cache_->FetchUlkToken(token, tag), 0);
    }
  }

  StartedCore core_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Sent> sent_;
  std::unique_ptr<InitUlkCatchParam> result_;
  int next_object_ = 0;
  std::unique_ptr<UlkTokenCache> cache_;
};

TEST_F(UploadTokens, FirstInitAsksForTheDefaultScenesOneAfterTheOther) {
  Init({});
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(WaitForSent(i + 1));
    // The next request leaves only after this one's answer (once the third
    // one failed, its retry may come at any time).
    if (i <= 2) {
      EXPECT_EQ(SentCount(), i + 1);
    }
    const Sent sent = SentAt(i);
    EXPECT_EQ(sent.request.scene.get_string(8), yub::service::DefaultUlkTokenTags()[i]);
    EXPECT_FALSE(sent.request.scene.props.count(7));
    AnswerSent(i, i == 2 ? 408 : 200, 3);
  }
  ASSERT_TRUE(WaitForResult());
  EXPECT_FALSE(result_->over_limit);
  EXPECT_EQ(result_->succeeded.size(), 3u);
  EXPECT_EQ(result_->failed, (std::map<std::string, int32_t>{{"yub_system", 408}}));
  // The failed scene stays known: an upload gets "none left", not "unknown".
  base::core::Property token;
  EXPECT_EQ(cache_->FetchUlkToken(token, "yub_system"), 2);
  EXPECT_EQ(cache_->FetchUlkToken(token, "never-initialised"), 1);
  // Its fetch is retried by itself.
  ASSERT_TRUE(WaitForSent(5));
  EXPECT_EQ(SentAt(4).request.scene.get_string(8), "yub_system");
  AnswerSent(4, 200, 3);
  EXPECT_EQ(cache_->GetTokenCount("yub_system"), 3);

  // Again with nothing new: no request, empty lists.
  const size_t before = SentCount();
  Init({});
  ASSERT_TRUE(WaitForResult());
  EXPECT_TRUE(result_->succeeded.empty());
  EXPECT_TRUE(result_->failed.empty());
  EXPECT_TRUE(result_->ignored.empty());
  EXPECT_EQ(SentCount(), before);
}

TEST_F(UploadTokens, ScenesAreIgnoredResetOrOverTheLimit) {
  InitDefaults(0);
  const size_t before = SentCount();
  Init({{"custom", 60}});
  ASSERT_TRUE(WaitForSent(before + 1));
  EXPECT_EQ(SentAt(before).request.scene.get_string(7), "60");
  AnswerSent(before, 200, 25);
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(cache_->GetTokenCount("custom"), 25);

  Init({{"custom", 60}});
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(result_->ignored, std::list<std::string>{"custom"});

  // A new survival time drops the old tokens at once.
  Init({{"custom", 120}});
  EXPECT_EQ(cache_->GetTokenCount("custom"), 0);
  EXPECT_EQ(cache_->GetTokensSurvivalTime("custom"), 120);
  ASSERT_TRUE(WaitForSent(before + 2));
  AnswerSent(before + 1, 200, 1);
  ASSERT_TRUE(WaitForResult());

  std::map<std::string, int32_t> eleven;
  for (int i = 0; i < 10; ++i)
    eleven["extra" + std::to_string(i)] = 1;
  Init(eleven);  // with "custom": 11 custom scenes
  ASSERT_TRUE(WaitForResult());
  EXPECT_TRUE(result_->over_limit);
  EXPECT_EQ(cache_->GetTokensSurvivalTime("extra0"), -1);
}

// A scene's answer that comes once the core and its thread are gone (the
// clean-up took them down): the init's result reaches the callback once all
// the same, on the thread that answered, though no core thread takes it.
TEST_F(UploadTokens, AnInitsResultIsHeardWhenNoCoreThreadTakesIt) {
  InitDefaults(30);
  Init({{"photos", 60}});
  const size_t photos = yub::service::DefaultUlkTokenTags().size();
  ASSERT_TRUE(WaitForSent(photos + 1));
  const Sent sent = SentAt(photos);
  core_.Stop();
  cache_->OnGetUlkTokenAnswer(20000, sent.request.task, {}, sent.callback);
  std::lock_guard<std::mutex> hold(lock_);
  ASSERT_NE(result_, nullptr);
  EXPECT_TRUE(result_->succeeded.empty());
  EXPECT_EQ(result_->failed, (std::map<std::string, int32_t>{{"photos", 20000}}));
}

TEST_F(UploadTokens, RefillBelowTwentyOnceAtATime) {
  InitDefaults(21);
  const size_t before = SentCount();
  Take("yub_default_im", 1);  // 21 -> 20: enough, nothing asked
  EXPECT_EQ(SentCount(), before);
  Take("yub_default_im", 2);  // 20 -> 18: one refill, however many takes
  ASSERT_TRUE(WaitForSent(before + 1));
  Take("yub_default_im", 18);
  base::core::Property token;
  EXPECT_EQ(cache_->FetchUlkToken(token, "yub_default_im"), 2);
  EXPECT_EQ(SentCount(), before + 1);
  EXPECT_EQ(SentAt(before).request.scene.get_string(8), "yub_default_im");
  AnswerSent(before, 200, 50);
  EXPECT_EQ(cache_->GetTokenCount("yub_default_im"), 50);
  EXPECT_EQ(cache_->FetchUlkToken(token, "yub_default_im"), 0);
  EXPECT_EQ(token.get_string(yub::service::kUlkTokenTagBucket), "b");
}

TEST_F(UploadTokens, FailedRefillKeepsTokensAndRetries) {
  InitDefaults(19);
  const size_t before = SentCount();
  Take("yub_default_im", 1);  // 18 left, a refill goes out
  ASSERT_TRUE(WaitForSent(before + 1));
  AnswerSent(before, 408, 0);
  // The scene keeps what it had and still hands tokens out.
  EXPECT_EQ(cache_->GetTokenCount("yub_default_im"), 18);
  Take("yub_default_im", 1);
  // The retry comes after its back-off by itself; a refused one too.
  ASSERT_TRUE(WaitForSent(before + 2));
  AnswerSent(before + 1, 20001, 0);
  ASSERT_TRUE(WaitForSent(before + 3));
  EXPECT_EQ(SentAt(before + 2).request.scene.get_string(8), "yub_default_im");
  AnswerSent(before + 2, 200, 50);
  EXPECT_EQ(cache_->GetTokenCount("yub_default_im"), 67);
  // Stocked again: no further request.
  core_.RunOnCore([] {});
  EXPECT_EQ(SentCount(), before + 3);
}

}  // namespace
}  // namespace misc_test
