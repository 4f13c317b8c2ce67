/*
 * Builds the function a receiver calls to put off a mark-read. Calling it takes one hold for each
 * kind that has keys and bundles them into a single release, which passes the send decision and
 * the committing signal on to every hold taken.
 */
#include "yub_service/service/talk/talk_mark_read_hold.h"

#include <memory>
#include <utility>
#include <vector>

#include "yub_service/service/notify/notify_service_interface.h"

namespace yub {
namespace service {

HoldMarkRead HoldMarkReadOf(std::vector<MarkReadKeys> keys, const std::shared_ptr<bool>& held) {
  return [keys = std::move(keys), held]() -> MarkReadRelease {
    INotifyService* notify = GetNotifyService();
    // The flag is still unset when no notify service exists, so a later call can take the hold.
    if (!notify || *held)
      return nullptr;
    *held = true;
    std::vector<MarkReadRelease> releases;
    for (const MarkReadKeys& kind : keys)
      if (!kind.keys.empty())
        releases.push_back(notify->Invoke_HoldMarkRead(kind.sid, kind.cid, kind.keys));
    // Shared because both functions below need the same list.
    auto shared = std::make_shared<const std::vector<MarkReadRelease>>(std::move(releases));
    return MarkReadRelease(
        [shared](bool send) {
          for (const MarkReadRelease& release : *shared)
            release(send);
        },
        [shared] {
          for (const MarkReadRelease& release : *shared)
            release.Committing();
        });
  };
}

}  // namespace service
}  // namespace yub
