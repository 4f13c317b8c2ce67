/*
 * Counts the queued updates of each session and stamps them with a growing clock. Queue returns a
 * mark whose end calls Done; a query takes Now when it begins and later passes that value to
 * Among.
 */
#include "yub_lib/session/unsettled_sessions.h"

#include <iterator>

namespace yub {

UnsettledSessions::UnsettledSessions() : state_(std::make_shared<State>()) {}

UnsettledSessions::Mark UnsettledSessions::Queue(const std::string& key) {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    Entry& entry = state_->entries[key];
    ++entry.queued;
    entry.last_queued_at = ++state_->clock;
  }
  std::shared_ptr<State> state = state_;
  // The pointer is null, yet shared_ptr still runs the deleter when the last copy goes, which
  // lowers the count.
  return Mark(nullptr, [state, key](const void*) { Done(*state, key); });
}

void UnsettledSessions::Done(State& state, const std::string& key) {
  std::lock_guard<std::mutex> hold(state.lock);
  auto it = state.entries.find(key);
  if (it != state.entries.end() && it->second.queued > 0)
    --it->second.queued;
}

uint64_t UnsettledSessions::Now() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->clock;
}

std::set<std::string> UnsettledSessions::Among(const std::map<std::string, service::SessionData>& sessions,
                                               uint64_t since) const {
  std::set<std::string> keys;
  std::lock_guard<std::mutex> hold(state_->lock);
  for (const auto& session : sessions) {
    auto it = state_->entries.find(session.first);
    // With `since` 7, an update stamped 8 counts even if it has run; one stamped 7 counts only
    // while queued.
    if (it != state_->entries.end() && (it->second.queued > 0 || it->second.last_queued_at > since))
      keys.insert(session.first);
  }
  return keys;
}

void UnsettledSessions::Forget() {
  std::lock_guard<std::mutex> hold(state_->lock);
  for (auto it = state_->entries.begin(); it != state_->entries.end();)
    it = it->second.queued == 0 ? state_->entries.erase(it) : std::next(it);
}

}  // namespace yub
