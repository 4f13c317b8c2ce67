// The signalling service's notifications handed to the host's callbacks.
#include <vector>

#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/signaling/signaling_c_convert.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"
#include "yub_service/service/avsignal/avsignal_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

// Turns the service's notifications into C structures for the host and updates the keep-alive on
// the way. The free functions at the end forward to the manager singleton; online and client sync
// notices share DeliverNotice, while offline batches and the channel list have handlers of their
// own. Keep-alive changes come before the check for a host callback, so they happen even when none
// is set. The structures are owned by the handlers' locals, and the host gets pointers to them.
void YubAVSignalManager::DeliverNotice(const char* line, const CallbackSlot<const YUBSignalingNotifyInfo*>& slot,
                                       base::core::IAsynCallbackParam* param, bool ends_keep_alive) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* notice = dynamic_cast<service::ASNotifyInfoRes*>(param);
  if (!notice || !notice->info)
    return;
  const service::ASNotifyInfo& info = *notice->info;
  YLOG_APP(line) << info.event_type << info.from_account_id << info.channel_info.channel_name
                 << info.channel_info.channel_id;
  if (ends_keep_alive && info.event_type == service::kAVSignalEventClose && !info.channel_info.channel_id.empty())
    RemoveSignaling(info.channel_info.channel_id);
  if (!slot.IsSet())
    return;
  if (CNotifyPtr structure = TransformNotifyInfoToC(&info))
    slot.Run(structure.get());
}

void YubAVSignalManager::ASOnlineNotifyCallback(base::core::IAsynCallbackParam* param) {
  // `true` lets a close event end the channel's keep-alive; the client sync notice passes `false`
  // and leaves it running.
  DeliverNotice("signaling online notify type:{0}, form:{1}, name:{2}, cid:{3}", online_cb_, param, true);
}

void YubAVSignalManager::ASClientSyncNotifyCallback(base::core::IAsynCallbackParam* param) {
  DeliverNotice("signaling client sync notify type:{0}, form:{1}, name:{2}, cid:{3}", client_sync_cb_, param, false);
}

void YubAVSignalManager::ASOfflineNotifyCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* batch = dynamic_cast<service::ASNotifyInfoListRes*>(param);
  if (!batch)
    return;
  YLOG_APP("signaling offline notify size:{0}") << static_cast<uint64_t>(batch->infos.size());
  if (!offline_cb_.IsSet())
    return;
  // `structures` owns what `pointers` refers to, so both must last until Run returns. They grow in
  // step: where the conversion gives null, the host's array holds a null at that place.
  std::vector<CNotifyPtr> structures;
  std::vector<const YUBSignalingNotifyInfo*> pointers;
  structures.reserve(batch->infos.size());
  for (const auto& entry : batch->infos) {
    structures.push_back(TransformNotifyInfoToC(entry.second.get()));
    pointers.push_back(structures.back().get());
  }
  // An empty batch still goes to a set callback, as (null, 0).
  offline_cb_.Run(pointers.empty() ? nullptr : pointers.data(), static_cast<int>(pointers.size()));
}

void YubAVSignalManager::ASChannelsSyncNotifyCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* list = dynamic_cast<service::ASNotifyRoomListRes*>(param);
  if (!list)
    return;
  YLOG_APP("signaling channels sync notify count:{0}, old count:{1}") << static_cast<uint64_t>(list->rooms.size())
                                                                      << static_cast<uint64_t>(channels_.size());
  // The list replaces the kept set. With a and b kept and b and c listed, a is dropped, b restarts
  // at count 0 with the listed members as its base, and c is added; an empty list ends every
  // keep-alive. The `true` below posts the first ticks without waiting an interval.
  channels_.clear();
  for (const service::ASRoomDetailedinfo& room : list->rooms)
    AddSignalingWork(room, true);
  if (!rooms_list_cb_.IsSet())
    return;
  CChannelList channels(list->rooms);
  rooms_list_cb_.Run(channels.data(), channels.size());
}

void ASOnlineNotifyCallback(base::core::IAsynCallbackParam* param) {
  YubAVSignalManager::GetInstance()->ASOnlineNotifyCallback(param);
}
void ASClientSyncNotifyCallback(base::core::IAsynCallbackParam* param) {
  YubAVSignalManager::GetInstance()->ASClientSyncNotifyCallback(param);
}
void ASOfflineNotifyCallback(base::core::IAsynCallbackParam* param) {
  YubAVSignalManager::GetInstance()->ASOfflineNotifyCallback(param);
}
void ASChannelsSyncNotifyCallback(base::core::IAsynCallbackParam* param) {
  YubAVSignalManager::GetInstance()->ASChannelsSyncNotifyCallback(param);
}

}  // namespace yub
