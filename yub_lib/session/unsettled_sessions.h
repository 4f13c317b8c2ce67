// Which recent sessions the all-session query may not recompose from the
// message history. A message reaches the history (its write, on the
// message-log thread 104) and its session (the update, on the session thread
// 105) through two separate posts, the write first. The query reads the
// history on 104 while updates go on running on 105, so the two can disagree
// about a session's newest messages:
// - an update still queued: the history may already hold its message, which
//   composing would count and the update would then count again;
// - an update queued after the query began: its message's write may still be
//   queued behind the query on 104, and composing would drop what the update
//   put into the cache.
// Such a session keeps its cached record and unread count in that query. An
// update queued before the query began and already run had its write posted
// before the query's history read was, so the history holds its message.
// Any thread: the lock is held for a lookup only, never while taking another.
#ifndef YUB_LIB_SESSION_UNSETTLED_SESSIONS_H_
#define YUB_LIB_SESSION_UNSETTLED_SESSIONS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "yub_service/service/session/session_def.h"

namespace yub {

class UnsettledSessions {
 public:
  // Held by one queued update; the update counts as queued until the last
  // copy is gone (it ran, or its task was dropped).
  using Mark = std::shared_ptr<const void>;

  UnsettledSessions();

  // An update of the session under `key` (the cache's "id#type") is queued.
  Mark Queue(const std::string& key);
  // The point a query begins at.
  uint64_t Now() const;
  // The keys of `sessions` with an update queued now or queued after `since`.
  std::set<std::string> Among(const std::map<std::string, service::SessionData>& sessions, uint64_t since) const;
  // Drops what it knows of sessions with nothing queued (at logout).
  void Forget();

 private:
  struct Entry {
    uint32_t queued = 0;
    uint64_t last_queued_at = 0;
  };
  // Shared with the marks, which may outlive this object in a dropped task.
  struct State {
    std::mutex lock;
    uint64_t clock = 0;
    std::unordered_map<std::string, Entry> entries;
  };
  static void Done(State& state, const std::string& key);

  std::shared_ptr<State> state_;
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_UNSETTLED_SESSIONS_H_
