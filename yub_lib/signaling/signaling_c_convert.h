// The signalling records turned into the C structures a host's callback
// receives. The structures point into the records (no string is copied), so a
// record outlives every structure made from it.
#ifndef YUB_LIB_SIGNALING_SIGNALING_C_CONVERT_H_
#define YUB_LIB_SIGNALING_SIGNALING_C_CONVERT_H_

#include <list>
#include <memory>
#include <vector>

#include "yub_lib/signaling/signaling_c_types.h"
#include "yub_service/service/avsignal/avsignal_protocol.h"

namespace yub {

void TransformRooomInfoToC(const service::ASRoomInfo& room, YUBSignalingChannelInfo& out);
void TransformMemberToC(const service::ASMemberInfo& member, YUBSignalingMemberInfo& out);
void TransformPushInfoToC(const service::ASPushInfo& push, YUBSignalingPushInfo& out);

// A channel with its members as one structure, owning the member array.
class CChannelDetailed {
 public:
  CChannelDetailed(const service::ASRoomInfo& room, const std::list<service::ASMemberInfo>& members);
  explicit CChannelDetailed(const service::ASRoomDetailedinfo& room)
      : CChannelDetailed(room.room_info, room.members) {}
  CChannelDetailed(const CChannelDetailed&) = delete;
  CChannelDetailed& operator=(const CChannelDetailed&) = delete;

  YUBSignalingChannelDetailedinfo* get() { return &info_; }

 private:
  std::vector<YUBSignalingMemberInfo> members_;
  YUBSignalingChannelDetailedinfo info_;
};

// Channels in one array (null when there are none), each owning its members.
class CChannelList {
 public:
  explicit CChannelList(const std::list<service::ASRoomDetailedinfo>& rooms);
  YUBSignalingChannelDetailedinfo* data() { return infos_.empty() ? nullptr : infos_.data(); }
  int size() const { return static_cast<int>(infos_.size()); }

 private:
  std::vector<std::vector<YUBSignalingMemberInfo>> members_;
  std::vector<YUBSignalingChannelDetailedinfo> infos_;
};

// Deletes a notification structure as the kind it was made as.
struct CNotifyDeleter {
  void operator()(YUBSignalingNotifyInfo* info) const;
};
using CNotifyPtr = std::unique_ptr<YUBSignalingNotifyInfo, CNotifyDeleter>;

// The structure of the record's event type; null for a null record or a type
// outside 1 to 8.
CNotifyPtr TransformNotifyInfoToC(const service::ASNotifyInfo* record);

}  // namespace yub

#endif  // YUB_LIB_SIGNALING_SIGNALING_C_CONVERT_H_
