// The upload tokens of a core's misc service, fetched from the server 50 at
// a time (misc command 1) and handed out one per upload, for both SDK
// libraries: the IM library's core 0 and each room core of the chatroom
// library. Init and FetchUlkToken run on the caller's thread, answers and
// retries on the core's thread; one recursive lock guards the scenes.
//
// A failed fetch keeps the scene and its remaining tokens and is retried
// after a back-off that doubles up to 64 times the first delay, so uploads
// go on with what is left and a passing outage does not leave the scene
// without tokens until the next login or room entry.
#ifndef CORE_CORE_TRANSFER_UPLOAD_TOKEN_CACHE_H_
#define CORE_CORE_TRANSFER_UPLOAD_TOKEN_CACHE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/time/time.h"
#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class IYubCore;

// The request tags of one scene.
inline constexpr uint32_t kUlkTokenRequestTagSurvivalTime = 7;
inline constexpr uint32_t kUlkTokenRequestTagScene = 8;

// One run of token requests: an init's scenes one after the other, or the
// refill of one scene.
struct ZORVANE_EXPORT GetUlkTokenTaskInfo {
  std::vector<std::pair<std::string, int32_t>> items;  // (scene tag, survival time)
  std::list<std::string> succeeded;
  std::map<std::string, int32_t> failed;
  std::list<std::string> ignored;
  int32_t index = 0;  // the item in flight
  // A refill of one scene (no init callback waits for it).
  bool refill = false;
};

// Misc command 1: 50 tokens of one scene.
struct ZORVANE_EXPORT GetUlkTokenRequest : public nbase::Marshallable {
  static constexpr uint32_t kTokensPerRequest = 50;
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  Property scene;  // tags 7 (survival time, when above 0) and 8 (scene tag)
  GetUlkTokenTaskInfo task;  // not marshalled
};

// A varint count, then the tokens; read one by one, so a huge count ends at
// the body's end.
struct ZORVANE_EXPORT GetUlkTokenResponse {
  void unmarshal(const nbase::Unpack& unpack);
  std::list<Property> tokens;
};

// What an init of scenes came to.
class ZORVANE_EXPORT InitUlkCatchParam : public IAsynCallbackParam {
 public:
  bool over_limit = false;
  std::list<std::string> succeeded;
  std::map<std::string, int32_t> failed;
  std::list<std::string> ignored;
};

// The tokens of one upload scene, oldest first.
class ZORVANE_EXPORT UlkToken {
 public:
  UlkToken() = default;
  UlkToken(std::string tag, int32_t survival) : tag_(std::move(tag)), survival_(survival) {}

  bool Same(const std::string& tag, int32_t survival) const { return tag == tag_ && survival == survival_; }
  // A new survival time drops the tokens issued for the old one.
  void Reset(int32_t survival);
  bool Empty() const { return tokens_.empty(); }
  int32_t GetTokenCount() const { return static_cast<int32_t>(tokens_.size()); }
  void AppendTokens(std::list<Property> records);
  // Moves the oldest token into `out`; false when there is none.
  bool TakeOldest(Property& out);

  const std::string& tag() const { return tag_; }
  int32_t survival() const { return survival_; }

  // Refill state: a refill is on its way or waits for its retry, and how many
  // refills failed in a row (the retry's back-off).
  bool refilling = false;
  int32_t failures = 0;

 private:
  std::string tag_;
  int32_t survival_ = 0;
  std::list<Property> tokens_;
};

class ZORVANE_EXPORT UlkTokenCache : public nbase::SupportWeakCallback {
 public:
  using Callback = std::function<void(IAsynCallbackParam*)>;
  // Sends the request on the core (the misc service's row of command 1),
  // whose answer comes back to OnGetUlkTokenAnswer with `callback`.
  using Sender = std::function<void(GetUlkTokenRequest, Callback)>;
  // The core whose thread runs the answers, retries and init callbacks;
  // null once it is gone.
  using CoreOf = std::function<std::shared_ptr<IYubCore>()>;
  static constexpr int32_t kRefillBelow = 20;
  static constexpr int32_t kMaxRetryDelayFactor = 64;
  static constexpr int32_t kCustomTagMaxCount = 10;

  // `default_tags`: the scenes every init sets up, in order.
  UlkTokenCache(Sender sender, CoreOf core, std::vector<std::string> default_tags);
  ~UlkTokenCache() override;

  const std::vector<std::string>& default_tags() const { return default_tags_; }
  static int32_t GetCustomUlkTagMaxCount() { return kCustomTagMaxCount; }

  // Sets up the scenes (tag -> survival time) and the default ones and fetches
  // their tokens one scene after the other; `callback` (may be empty) gets an
  // InitUlkCatchParam on the core thread.
  void Init(const std::map<std::string, int32_t>& scenes, Callback callback);
  // 0: the oldest token of `tag` was moved into `token`; 1: unknown scene;
  // 2: none left. Below kRefillBelow tokens a refill is asked for.
  int32_t FetchUlkToken(Property& token, const std::string& tag);
  // -1 for an unknown scene.
  int32_t GetTokensSurvivalTime(const std::string& tag);
  int32_t GetTokenCount(const std::string& tag);
  void Clear();

  // The wait before the first retry of a failed fetch. Any thread.
  void SetRetryDelay(base::TimeDelta delay);

  // The answer to one request of a run. Core thread.
  void OnGetUlkTokenAnswer(int32_t code, GetUlkTokenTaskInfo task, std::list<Property> tokens,
                           const Callback& callback);

 private:
  int32_t GetNewTagCount_i(std::map<std::string, int32_t> scenes) const;
  void InitRequestTaskInfo_i(GetUlkTokenTaskInfo& task, const std::map<std::string, int32_t>& scenes);
  void SendItem(GetUlkTokenTaskInfo task, Callback callback);
  // A refill of one scene, unless one is on its way. Lock held.
  void Refill_i(UlkToken& entry);
  // Schedules the retry of a scene's failed fetch. Lock held.
  void ScheduleRetry_i(UlkToken& entry);
  void RetryRefill(const std::string& tag, int32_t survival);
  void Invoke_InitRetCallback(const InitUlkCatchParam& param, const Callback& callback);

  const Sender sender_;
  const CoreOf core_;
  const std::vector<std::string> default_tags_;
  std::recursive_mutex lock_;
  std::map<std::string, UlkToken> tokens_;
  int64_t retry_delay_ms_ = 2000;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_UPLOAD_TOKEN_CACHE_H_
