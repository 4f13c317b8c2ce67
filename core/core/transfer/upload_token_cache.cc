/*
 * Keeps a queue of upload tokens for each scene tag and tops it up through the injected sender.
 * Init and Refill_i build a task whose items are requested one at a time; the task travels inside
 * the request and returns with the answer, so the cache itself holds no list of runs.
 * OnGetUlkTokenAnswer stores the tokens, then sends the next item or reports the result. An
 * entry's `refilling` flag links fetches, answers and retries: while it is set, FetchUlkToken asks
 * for no further refill. Answers are matched to an entry by tag and survival time, so tokens for
 * an outdated time are dropped.
 */
#include "core/core/transfer/upload_token_cache.h"

#include <algorithm>
#include <utility>

#include "core/core/answered_once.h"
#include "core/core/result_code.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"

namespace base {
namespace core {

void GetUlkTokenRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint32(kTokensPerRequest);
  scene.marshal(pack);
}

void GetUlkTokenResponse::unmarshal(const nbase::Unpack& unpack) {
  const uint32_t count = unpack.pop_varint();
  for (uint32_t i = 0; i < count; ++i) {
    Property token;
    token.unmarshal(unpack);
    tokens.push_back(std::move(token));
  }
}

// An unchanged time keeps the tokens and the refill state. After a change from 3600 to 7200, a
// retry still pending for 3600 no longer matches in RetryRefill and ends there.
void UlkToken::Reset(int32_t survival) {
  if (survival != survival_) {
    tokens_.clear();
    // What was on its way was asked for the old survival time.
    refilling = false;
    failures = 0;
  }
  survival_ = survival;
}

void UlkToken::AppendTokens(std::list<Property> records) { tokens_.splice(tokens_.end(), records); }

bool UlkToken::TakeOldest(Property& out) {
  if (tokens_.empty())
    return false;
  out = std::move(tokens_.front());
  tokens_.pop_front();
  return true;
}

UlkTokenCache::UlkTokenCache(Sender sender, CoreOf core, std::vector<std::string> default_tags)
    : sender_(std::move(sender)), core_(std::move(core)), default_tags_(std::move(default_tags)) {}

UlkTokenCache::~UlkTokenCache() = default;

void UlkTokenCache::SetRetryDelay(base::TimeDelta delay) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  retry_delay_ms_ = std::max<int64_t>(1, delay.InMilliseconds());
}

void UlkTokenCache::Init(const std::map<std::string, int32_t>& scenes, Callback callback) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  GetUlkTokenTaskInfo task;
  for (const std::string& tag : default_tags_) {
    // A default scene set up earlier keeps its tokens and is not asked for again.
    if (tokens_.count(tag))
      continue;
    tokens_.emplace(tag, UlkToken(tag, 0));
    task.items.emplace_back(tag, 0);
  }
  // Tags already stored are not counted twice. With 2 default tags the limit is 12: when 11 are
  // stored, one new tag fits, but two make 13 and the call is turned down before any of `scenes`
  // is added or reset.
  const size_t limit = default_tags_.size() + static_cast<size_t>(GetCustomUlkTagMaxCount());
  if (static_cast<size_t>(GetNewTagCount_i(scenes)) + tokens_.size() > limit) {
    InitUlkCatchParam over;
    over.over_limit = true;
    Invoke_InitRetCallback(over, callback);
    return;
  }
  InitRequestTaskInfo_i(task, scenes);
  if (task.items.empty()) {
    InitUlkCatchParam result;
    result.ignored = task.ignored;
    Invoke_InitRetCallback(result, callback);
    return;
  }
  SendItem(std::move(task), std::move(callback));
}

int32_t UlkTokenCache::GetNewTagCount_i(std::map<std::string, int32_t> scenes) const {
  for (const std::string& tag : default_tags_)
    scenes.erase(tag);
  int32_t count = 0;
  for (const auto& scene : scenes)
    count += tokens_.count(scene.first) ? 0 : 1;
  return count;
}

// A new tag is added and fetched, a known one with the same time is only reported as ignored, and
// one with another time is emptied and fetched anew.
void UlkTokenCache::InitRequestTaskInfo_i(GetUlkTokenTaskInfo& task, const std::map<std::string, int32_t>& scenes) {
  for (const auto& [tag, survival] : scenes) {
    auto it = tokens_.find(tag);
    if (it == tokens_.end()) {
      tokens_.emplace(tag, UlkToken(tag, survival));
      task.items.emplace_back(tag, survival);
    } else if (it->second.Same(tag, survival)) {
      task.ignored.push_back(tag);
    } else {
      it->second.Reset(survival);
      task.items.emplace_back(tag, survival);
    }
  }
}

void UlkTokenCache::SendItem(GetUlkTokenTaskInfo task, Callback callback) {
  const auto& [tag, survival] = task.items[static_cast<size_t>(task.index)];
  GetUlkTokenRequest request;
  if (survival > 0)
    request.scene.put_string(kUlkTokenRequestTagSurvivalTime, std::to_string(survival));
  request.scene.put_string(kUlkTokenRequestTagScene, tag);
  request.task = std::move(task);
  sender_(std::move(request), std::move(callback));
}

int32_t UlkTokenCache::FetchUlkToken(Property& token, const std::string& tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = tokens_.find(tag);
  if (it == tokens_.end())
    return 1;
  UlkToken& entry = it->second;
  // Counted before the token is taken: at 20 no refill is asked for and 19 remain, so the next
  // call asks.
  if (entry.GetTokenCount() < kRefillBelow)
    Refill_i(entry);
  return entry.TakeOldest(token) ? 0 : 2;
}

void UlkTokenCache::Refill_i(UlkToken& entry) {
  if (entry.refilling)
    return;
  // Set before the send, so that an answer arriving at once can clear it.
  entry.refilling = true;
  GetUlkTokenTaskInfo task;
  task.items.emplace_back(entry.tag(), entry.survival());
  task.refill = true;
  SendItem(std::move(task), nullptr);
}

int32_t UlkTokenCache::GetTokensSurvivalTime(const std::string& tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = tokens_.find(tag);
  return it == tokens_.end() ? -1 : it->second.survival();
}

int32_t UlkTokenCache::GetTokenCount(const std::string& tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = tokens_.find(tag);
  return it == tokens_.end() ? 0 : it->second.GetTokenCount();
}

// Answers still on their way then find no entry and their tokens are dropped, unless the scene has
// been set up again with the same time.
void UlkTokenCache::Clear() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  tokens_.clear();
}

void UlkTokenCache::OnGetUlkTokenAnswer(int32_t code, GetUlkTokenTaskInfo task, std::list<Property> tokens,
                                        const Callback& callback) {
  if (task.index < 0 || static_cast<size_t>(task.index) >= task.items.size())
    return;
  const auto [tag, survival] = task.items[static_cast<size_t>(task.index)];
  ++task.index;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = tokens_.find(tag);
    // Null when the scene was cleared or reset since the request; the run still goes on.
    UlkToken* entry = it != tokens_.end() && it->second.Same(tag, survival) ? &it->second : nullptr;
    if (code == ResultOk) {
      task.succeeded.push_back(tag);
      if (entry) {
        entry->AppendTokens(std::move(tokens));
        entry->failures = 0;
        // Only a refill's answer ends the refill state; an init's answer may arrive while a refill
        // is still out.
        if (task.refill)
          entry->refilling = false;
      }
    } else {
      task.failed.emplace(tag, code);
      YLOG_WAR("upload tokens of scene {0} not fetched: {1}") << tag << code;
      // A refill's failure keeps its retry pending; an init's failure starts
      // one unless a refill is already on its way.
      if (entry && (task.refill || !entry->refilling))
        ScheduleRetry_i(*entry);
    }
  }
  // A failed scene does not stop the run: the next one is requested either way, and the callback
  // waits for the last.
  if (static_cast<size_t>(task.index) < task.items.size()) {
    SendItem(std::move(task), callback);
    return;
  }
  if (!callback || task.refill)
    return;
  InitUlkCatchParam result;
  result.succeeded = std::move(task.succeeded);
  result.failed = std::move(task.failed);
  result.ignored = std::move(task.ignored);
  Invoke_InitRetCallback(result, callback);
}

void UlkTokenCache::ScheduleRetry_i(UlkToken& entry) {
  std::shared_ptr<IYubCore> core = core_ ? core_() : nullptr;
  if (!core)
    return;
  entry.refilling = true;
  // `failures` counts the earlier ones: with the initial 2000 ms delay the waits are 2 s, 4 s, 8 s
  // and so on, reaching 128 s from the seventh failure in a row.
  const int32_t factor = 1 << std::min(entry.failures, 6);  // at most kMaxRetryDelayFactor
  ++entry.failures;
  const std::string tag = entry.tag();
  const int32_t survival = entry.survival();
  // Tag and time are captured by value, not the entry, which may be erased or reset before the
  // task runs.
  core->PostDelayedTask(FROM_HERE, ToWeakCallback([this, tag, survival] { RetryRefill(tag, survival); }),
                        retry_delay_ms_ * factor);
}

void UlkTokenCache::RetryRefill(const std::string& tag, int32_t survival) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = tokens_.find(tag);
  // A scene reset or dropped meanwhile fetches for its new state on its own.
  if (it == tokens_.end() || !it->second.Same(tag, survival) || !it->second.refilling)
    return;
  // Sent directly rather than through Refill_i, which would return at once because `refilling`
  // stays set during the wait.
  GetUlkTokenTaskInfo task;
  task.items.emplace_back(tag, survival);
  task.refill = true;
  SendItem(std::move(task), nullptr);
}

void UlkTokenCache::Invoke_InitRetCallback(const InitUlkCatchParam& param, const Callback& callback) {
  if (!callback)
    return;
  // Not a command: the cache's own answer, heard from the core thread as a
  // server's would be. Where that thread takes no task (the core or its
  // thread is gone with the clean-up) or lets it go unrun, the answer runs on
  // the thread that lets go of it: the host hears the result once all the
  // same. It needs nothing of the cache, which may be gone by then.
  auto answer = AnsweredOnce<std::function<void()>>(
      [param, callback] {
        // The callback takes a pointer to non-const, so it gets a copy that lives only for the
        // call.
        InitUlkCatchParam copy = param;
        callback(&copy);
      },
      [](const std::function<void()>& unanswered) { unanswered(); });
  std::shared_ptr<IYubCore> core = core_ ? core_() : nullptr;
  if (core)
    (void)core->PostTask(FROM_HERE, answer);
}

}  // namespace core
}  // namespace base
