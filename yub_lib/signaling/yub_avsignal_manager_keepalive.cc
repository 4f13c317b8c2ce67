// Joined channels kept alive on the server: one keep-alive per channel every
// interval, the channel given up at the tick after four without a success,
// and member changes reported to the host.
#include <iterator>
#include <list>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/signaling/signaling_c_convert.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

// Keeps a chain of timed ticks per channel, with `channels_` holding the state. AddSignalingWork
// replaces an entry of the same id, so the count starts again at 0, and ScheduleDelay starts the
// chain; DoDelay counts the tick, sends one keep-alive and schedules the next without waiting for
// the reply. A good reply goes through CallbackDelay to CheckSignalingWork, which resets the
// count. The map has no lock, so all of this must stay on the core thread.
void YubAVSignalManager::AddSignalingWork(const service::ASRoomDetailedinfo& channel, bool immediate) {
  DCHECK_ON_THREAD(service::kThreadCore);
  const std::string channel_id = channel.room_info.channel_id;
  RemoveSignaling(channel_id);
  auto entry = std::make_unique<SignalingMngInfo>(channel);
  SignalingMngInfo* kept = entry.get();
  channels_[channel_id] = std::move(entry);
  ScheduleDelay(kept, channel_id, immediate);
}

void YubAVSignalManager::RemoveSignaling(const std::string& channel_id) {
  DCHECK_ON_THREAD(service::kThreadCore);
  channels_.erase(channel_id);
}

// The tick is void once the manager or this entry is gone, so an erased or
// replaced channel's chain ends by itself.
void YubAVSignalManager::ScheduleDelay(SignalingMngInfo* entry, const std::string& channel_id, bool immediate) {
  // The tick captures the id, not the entry, and DoDelay looks the entry up again. Both branches
  // post, so even an immediate tick runs after the caller has finished.
  auto tick = entry->ToWeakCallback(ToWeakCallback([this, channel_id] { DoDelay(channel_id); }));
  if (immediate)
    nbase::ThreadManager::PostTask(service::kThreadCore, tick, FROM_HERE);
  else
    nbase::ThreadManager::PostDelayedTask(service::kThreadCore, tick, Timing().signaling_keep_alive_interval,
                                          FROM_HERE);
}

void YubAVSignalManager::DoDelay(const std::string& channel_id) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto it = channels_.find(channel_id);
  if (it == channels_.end())
    return;
  SignalingMngInfo* entry = it->second.get();
  // The count goes up before sending, and only a good reply resets it. With no success, ticks 1 to
  // 4 may still send; tick 5 makes it 5 > 4 and drops the channel without sending or scheduling
  // again.
  if (++entry->delay_count > kDelayLimit) {
    YLOG_ERR("signaling delay err num limit {0}") << entry->delay_count;
    // Destroys `entry`, so the count is logged first and nothing may use the pointer afterwards.
    RemoveSignaling(channel_id);
    return;
  }
  // Without a service nothing goes out, but the tick still counts.
  if (auto* signal = base::core::ServiceOf<service::IAVSignalService>(service::IYubCore_Get())) {
    service::AVSignalDelayRoom delay;
    delay.channel_id = channel_id;
    signal->Invoke_DelayRoom(delay, ToWeakCallback([this, channel_id](base::core::IAsynCallbackParam* param) {
                               CallbackDelay(channel_id, param);
                             }));
  }
  ScheduleDelay(entry, channel_id, false);
}

void YubAVSignalManager::CallbackDelay(const std::string& channel_id, base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* result = dynamic_cast<service::AVSignalDelayRoomRes*>(param);
  // A reply can arrive after its channel was dropped or closed; it must not bring the entry back.
  if (!result || !channels_.count(channel_id))
    return;
  if (result->res_code != base::core::ResultOk) {
    YLOG_ERR("signaling res CallbackDelay err {0}, cid {1}") << result->res_code << channel_id;
    return;
  }
  CheckSignalingWork(service::ASRoomDetailedinfo{result->room_info, result->members});
}

void YubAVSignalManager::CheckSignalingWork(const service::ASRoomDetailedinfo& channel) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto it = channels_.find(channel.room_info.channel_id);
  if (it == channels_.end())
    return;
  SignalingMngInfo* entry = it->second.get();
  entry->delay_count = 0;
  if (CheckMembersDif(entry->channel, channel) && room_info_cb_.IsSet()) {
    CChannelDetailed info(channel);
    room_info_cb_.Run(info.get());
  }
  // Stored even when nothing was reported: uids and times stay current, and a change that came
  // while no callback was set is not reported later.
  entry->channel = channel;
}

// Compares the accounts as a multiset, striking each match from a copy so that duplicates count.
// Old a, a, b against new a, b, b: the sizes agree, the first a is struck, the second finds no
// partner, so the lists differ.
bool YubAVSignalManager::CheckMembersDif(const service::ASRoomDetailedinfo& old_channel,
                                         const service::ASRoomDetailedinfo& new_channel) {
  if (old_channel.members.size() != new_channel.members.size())
    return true;
  std::list<service::ASMemberInfo> remaining = new_channel.members;
  for (const service::ASMemberInfo& member : old_channel.members) {
    auto match = remaining.begin();
    while (match != remaining.end() && match->account_id != member.account_id)
      ++match;
    if (match == remaining.end())
      return true;
    remaining.erase(match);
  }
  return !remaining.empty();
}

}  // namespace yub
