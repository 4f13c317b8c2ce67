#include "yub_service/core_pace.h"

#include <chrono>
#include <cstddef>
#include <memory>

#include "core/core/yub_core.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Tickets out beyond which a host's call waits (tasks queued on the core
// thread, texts and notifications under way until they are answered): enough to
// keep that thread and the server busy, and a queue each works through in a
// fraction of a second even where each task costs a millisecond or more (a
// loaded machine, a host's answer callback under its mutex), so a logout
// queued behind it is not held up.
constexpr size_t kMostQueued = 256;
// How long the core thread may return no ticket before a waiting call goes
// on: far more than one task takes, even with the thread descheduled on a
// loaded machine, so that calls do not go on merely because it was slow, and
// short enough for a host whose callback waits for what its caller holds.
constexpr std::chrono::milliseconds kStill{20};
// How long a call waits for a core thread that returns no ticket and is not
// held by the host: a slow thread, which the host's calls keep pace with.
constexpr std::chrono::milliseconds kPatience{1000};
// How long a call waits for the tickets of texts and notifications under way
// while the link is logged in, their server there: longer than a text waits
// for its acknowledgement before its expiry (its tries and the last one's
// answer) ends it and gives its ticket back, so that host threads
// go at the pace at which the server reads, however slow; a server that
// reads nothing for longer loses the link by its keep-alive first.
constexpr std::chrono::milliseconds kPatienceWhileLoggedIn{60000};

// The server is there while core 0's link is logged in.
bool LoggedIn() {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogined;
}

}  // namespace

CorePace& ImCorePace() {
  static CorePace* const pace = new CorePace(kMostQueued, kStill, kPatience, LoggedIn, kPatienceWhileLoggedIn);
  return *pace;
}

}  // namespace service
}  // namespace yub
