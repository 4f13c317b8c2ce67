// Read acknowledgements of super-team sessions, merged per session so that a
// burst of unread resets costs one request: the first acknowledgement of a
// session opens a window (Timing().super_team_session_ack_window, 10 s), each
// further one restarts it, and the one that finds kMaxMerged already merged
// is sent at once. A send carries the read time of the request that
// triggers it. Merge runs on its caller's thread (the session thread, 105);
// a window's send runs on the core thread (2).
#ifndef YUB_LIB_SUPER_TEAM_SUPER_TEAM_SESSION_ACKS_H_
#define YUB_LIB_SUPER_TEAM_SUPER_TEAM_SESSION_ACKS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "extension/callback/weak_callback.h"
#include "yub_service/service/session/session_def.h"

namespace yub {

class SuperTeamSessionAcks : public nbase::SupportWeakCallback {
 public:
  static constexpr uint8_t kMaxMerged = 100;

  // One session of the book: its read times and the window's pending send.
  struct SessionReadData {
    uint64_t latest_read_time = 0;
    uint64_t first_read_time = 0;
    uint8_t merged = 0;
    std::shared_ptr<nbase::WeakCallbackFlag> flag;
  };

  SuperTeamSessionAcks() = default;
  ~SuperTeamSessionAcks() override = default;

  void InvokeSessionAck(const service::SessionData& session);
  // Sends the acknowledgement of `session` and forgets the session's entry.
  // Without a login nothing is sent and the entry stays, so that the next
  // request of the session finds it. `flag` is the entry's (null for a forced
  // send), held while the send runs.
  void DelaySetSessionAsk(const service::SessionData& session, std::shared_ptr<nbase::WeakCallbackFlag> flag);

  // The session's entry, when it has one (tests).
  bool Pending(const std::string& session_id, SessionReadData* data);

 private:
  // Starts (or restarts) the window of `session` under a new flag.
  std::shared_ptr<nbase::WeakCallbackFlag> StartWindow(const service::SessionData& session);

  std::recursive_mutex lock_;
  std::map<std::string, SessionReadData> sessions_;
};

}  // namespace yub

#endif  // YUB_LIB_SUPER_TEAM_SUPER_TEAM_SESSION_ACKS_H_
