#include "yub_service/service/talk/talk_mark_read_hold.h"

#include <utility>

#include "yub_service/service/notify/notify_service_interface.h"

namespace yub {
namespace service {

HoldMarkRead HoldMarkReadOf(std::vector<MarkReadKeys> keys, const std::shared_ptr<bool>& held) {
  return [keys = std::move(keys), held]() -> MarkReadRelease {
    INotifyService* notify = GetNotifyService();
    if (!notify || *held)
      return nullptr;
    *held = true;
    std::vector<MarkReadRelease> releases;
    for (const MarkReadKeys& kind : keys)
      if (!kind.keys.empty())
        releases.push_back(notify->Invoke_HoldMarkRead(kind.sid, kind.cid, kind.keys));
    return [releases = std::move(releases)](bool send) {
      for (const MarkReadRelease& release : releases)
        release(send);
    };
  };
}

}  // namespace service
}  // namespace yub
