#ifndef YUB_SERVICE_SERVICE_MISC_ULK_TOKEN_CACHE_H_
#define YUB_SERVICE_SERVICE_MISC_ULK_TOKEN_CACHE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/request/command.h"
#include "yub_service/service/misc/misc_protocol.h"

namespace yub {
namespace service {

// The tokens of one upload scene, oldest first.
class UlkToken {
 public:
  UlkToken() = default;
  UlkToken(std::string tag, int32_t survival) : tag_(std::move(tag)), survival_(survival) {}

  bool Same(const std::string& tag, int32_t survival) const { return tag == tag_ && survival == survival_; }
  // A new survival time drops the tokens issued for the old one.
  void Reset(int32_t survival);
  void Clear() { tokens_.clear(); }
  bool Empty() const { return tokens_.empty(); }
  int32_t GetTokenCount() const { return static_cast<int32_t>(tokens_.size()); }
  void AppendTokens(std::list<base::core::Property> records, bool clear_first);
  // Moves the oldest token into `out`; false when there is none.
  bool TakeOldest(base::core::Property& out);

  const std::string& tag() const { return tag_; }
  int32_t survival() const { return survival_; }

  // Refill state: a refill is on its way or waits for its retry, and how many
  // refills failed in a row (the retry's back-off).
  bool refilling = false;
  int32_t failures = 0;

 private:
  std::string tag_;
  int32_t survival_ = 0;
  std::list<base::core::Property> tokens_;
};

// The upload tokens of every scene, fetched from the server 50 at a time
// (command 1 of the misc service, its owner) and handed out one per upload.
// Init runs on the caller's thread, FetchUlkToken on the upload threads,
// answers and retries on the core thread; one recursive lock guards the map.
//
// A failed fetch keeps the scene and its remaining tokens and is retried
// after a back-off that doubles up to 64 times the first delay, so uploads
// go on with what is left and a passing outage does not leave the scene
// without tokens until the next login.
class UlkTokenCache : public nbase::SupportWeakCallback {
 public:
  // Posts the request to the core thread, which sends it and hands its
  // answer to OnGetUlkTokenAnswer (the misc service's row of command 1).
  using Sender = std::function<void(GetUlkTokenRequest, ReplyCallback)>;
  static constexpr int32_t kRefillBelow = 20;
  static constexpr int32_t kMaxRetryDelayFactor = 64;

  explicit UlkTokenCache(Sender sender);
  ~UlkTokenCache() override;

  // The scenes every cache holds, in order.
  static const std::vector<std::string>& kDEFAULT_TAG_LIST();
  static int32_t GetCustomUlkTagMaxCount() { return 10; }

  // Sets up the scenes (tag -> survival time) and the default ones and fetches
  // their tokens one scene after the other; `callback` (may be empty) gets an
  // InitUlkCatchParam on the core thread.
  void Init(const std::map<std::string, int32_t>& scenes, ReplyCallback callback);
  // 0: the oldest token of `tag` was moved into `token`; 1: unknown scene;
  // 2: none left. Below kRefillBelow tokens a refill is asked for.
  int32_t FetchUlkToken(base::core::Property& token, const std::string& tag);
  // -1 for an unknown scene.
  int32_t GetTokensSurvivalTime(const std::string& tag);
  int32_t GetTokenCount(const std::string& tag);
  void Clear();

  // The wait before the first retry of a failed fetch. Any thread.
  void SetRetryDelay(base::TimeDelta delay);

  // The answer to one request of a run. Core thread.
  void OnGetUlkTokenAnswer(int32_t code, GetUlkTokenTaskInfo task, std::list<base::core::Property> tokens,
                           const ReplyCallback& callback);

 private:
  int32_t GetNewTagCount_i(std::map<std::string, int32_t> scenes) const;
  void InitRequestTaskInfo_i(GetUlkTokenTaskInfo& task, const std::map<std::string, int32_t>& scenes);
  void SendItem(GetUlkTokenTaskInfo task, ReplyCallback callback);
  // A refill of one scene, unless one is on its way. Lock held.
  void Refill_i(UlkToken& entry);
  // Schedules the retry of a scene's failed fetch. Lock held.
  void ScheduleRetry_i(UlkToken& entry);
  void RetryRefill(const std::string& tag, int32_t survival);
  void Invoke_InitRetCallback(const InitUlkCatchParam& param, const ReplyCallback& callback);

  Sender sender_;
  std::recursive_mutex lock_;
  std::map<std::string, UlkToken> tokens_;
  int64_t retry_delay_ms_ = 2000;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MISC_ULK_TOKEN_CACHE_H_
