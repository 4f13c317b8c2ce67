// Whether the host could name a message from the server back: every text it
// gets is JSON, which carries only UTF-8 text unchanged. The one check of a
// message on each road that hands messages to the host (pushes, batches,
// histories). No state; any thread.
#ifndef YUB_LIB_TALK_HOST_NAMED_MESSAGE_H_
#define YUB_LIB_TALK_HOST_NAMED_MESSAGE_H_

#include <string>

#include "core/core/property.h"

namespace yub {

// True for a notification of a session whose type text is `session_type`
// that is a team or super-team session.
bool IsTeamNotification(const base::core::Property& msg, const std::string& session_type);

// True when the host can name the message, its sender and its session and,
// for a notification of a team or super-team session (`session_type`), the
// members its attachment speaks of; else logs, as a record of `road`
// dropped, the id that it cannot name.
[[nodiscard]] bool HostCanNameMessage(const base::core::Property& msg, const std::string& session_type,
                                      const char* road);

}  // namespace yub

#endif  // YUB_LIB_TALK_HOST_NAMED_MESSAGE_H_
