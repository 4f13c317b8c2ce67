/*
 * Keeps upload tokens in one list per tag, all under a single lock. OnAnswer appends at the back
 * and FetchUlkToken takes from the front; the cache sends nothing itself and tells its caller
 * through Init's result or `refill` when to ask for more.
 */
#include "yub_chatroom_service/service/misc/ulktoken_cache.h"

#include <utility>

namespace yub_chatroom {
namespace service {

bool UlkTokenCache::Init() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return entries_.emplace(kDefaultTag, Entry()).second;
}

int UlkTokenCache::FetchUlkToken(base::core::Property& token, const std::string& tag, bool* refill) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  *refill = false;
  auto it = entries_.find(tag);
  if (it == entries_.end())
    return 1;
  *refill = static_cast<int32_t>(it->second.tokens.size()) <= kRefillAtOrBelow;
  // `refill` was judged before the pop: a fetch at 20 tokens leaves 19 without setting it, and the
  // next fetch sets it. An empty scene sets it too.
  if (it->second.tokens.empty())
    return 2;
  token = std::move(it->second.tokens.front());
  it->second.tokens.pop_front();
  return 0;
}

void UlkTokenCache::OnAnswer(int32_t code, const std::string& tag, int32_t survival,
                             std::list<base::core::Property> tokens) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = entries_.find(tag);
  if (it == entries_.end())
    return;
  if (code != 200) {
    // Tokens still held by the entry go with it, and later fetches return 1.
    entries_.erase(it);
    return;
  }
  // On a mismatch the new tokens are dropped and the held ones stay.
  if (it->second.survival == survival)
    it->second.tokens.splice(it->second.tokens.end(), tokens);
}

int32_t UlkTokenCache::GetTokenCount(const std::string& tag) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = entries_.find(tag);
  return it == entries_.end() ? 0 : static_cast<int32_t>(it->second.tokens.size());
}

}  // namespace service
}  // namespace yub_chatroom
