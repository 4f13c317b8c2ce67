/*
 * Builds the C structures a host's callback reads out of the library's signalling records. The
 * Transform functions each fill one structure; the two channel classes add the storage that member
 * arrays need. A notification takes its structure from its event type, and CNotifyDeleter reads
 * that type again to delete it. KindToC and the deleter must therefore agree on each type, and
 * event_type must stay unchanged while the structure lives.
 */
#include "yub_lib/signaling/signaling_c_convert.h"

#include "yub_service/service/avsignal/avsignal_tags.h"

namespace yub {

namespace {

using service::ASNotifyInfo;

// The output is sized first, so the iterator moves in step with the list and keeps its order.
std::vector<YUBSignalingMemberInfo> MembersToC(const std::list<service::ASMemberInfo>& members) {
  std::vector<YUBSignalingMemberInfo> out(members.size());
  auto it = out.begin();
  for (const service::ASMemberInfo& member : members)
    TransformMemberToC(member, *it++);
  return out;
}

// `out` keeps a pointer into `members`, so that vector must outlive it and must not grow
// afterwards.
void FillDetailed(const service::ASRoomInfo& room, std::vector<YUBSignalingMemberInfo>& members,
                  YUBSignalingChannelDetailedinfo& out) {
  TransformRooomInfoToC(room, out.channel_info);
  out.member_count = static_cast<int>(members.size());
  // An empty vector's data() may be non-null, so null is chosen explicitly.
  out.members = members.empty() ? nullptr : members.data();
}

void CommonToC(const ASNotifyInfo& record, YUBSignalingNotifyInfo& out) {
  out.event_type = record.event_type;
  TransformRooomInfoToC(record.channel_info, out.channel_info);
  out.from_account_id = record.from_account_id.c_str();
  out.custom_info = record.custom_info.c_str();
  out.timestamp = record.timestamp;
}

// A kind's structure, its common part filled; `Record` is the record type
// the kind is read as.
template <typename C, typename Record>
C* MakeKind(const ASNotifyInfo& record, const Record** as_kind) {
  *as_kind = dynamic_cast<const Record*>(&record);
  // An event type that does not match the record's class ends here, before anything is allocated.
  if (!*as_kind)
    return nullptr;
  // The parentheses zero the whole structure, so a field that is not filled later reads as null, 0
  // or false.
  C* out = new C();
  CommonToC(record, out->info);
  return out;
}

// Returns an owning raw pointer, which TransformNotifyInfoToC wraps at once.
YUBSignalingNotifyInfo* KindToC(const ASNotifyInfo& record) {
  switch (record.event_type) {
    case service::kAVSignalEventClose:
    case service::kAVSignalEventLeave:
    case service::kAVSignalEventControl: {
      // These three kinds carry only the common part, so the record needs no cast.
      auto* out = new YUBSignalingNotifyInfo();
      CommonToC(record, *out);
      return out;
    }
    case service::kAVSignalEventJoin: {
      const service::ASNotifyInfoMember* member = nullptr;
      auto* out = MakeKind<YUBSignalingNotifyInfoJoin>(record, &member);
      if (out)
        TransformMemberToC(member->member, out->member);
      // The address of `info` is also the address of the whole structure, which is what the
      // deleter casts back to.
      return out ? &out->info : nullptr;
    }
    case service::kAVSignalEventInvite: {
      const service::ASNotifyInfoInvite* invite = nullptr;
      auto* out = MakeKind<YUBSignalingNotifyInfoInvite>(record, &invite);
      if (!out)
        return nullptr;
      out->to_account_id = invite->to_account_id.c_str();
      out->request_id = invite->request_id.c_str();
      TransformPushInfoToC(invite->push_info, out->push_info);
      return &out->info;
    }
    case service::kAVSignalEventCancelInvite:
    case service::kAVSignalEventReject:
    case service::kAVSignalEventAccept: {
      const service::ASNotifyInfoRequest* request = nullptr;
      // Reject and accept are aliases of this structure, so one branch serves the three types.
      auto* out = MakeKind<YUBSignalingNotifyInfoCancelInvite>(record, &request);
      if (!out)
        return nullptr;
      out->to_account_id = request->to_account_id.c_str();
      out->request_id = request->request_id.c_str();
      return &out->info;
    }
    default:
      return nullptr;
  }
}

}  // namespace

void TransformRooomInfoToC(const service::ASRoomInfo& room, YUBSignalingChannelInfo& out) {
  out.channel_type = room.channel_type;
  out.channel_name = room.channel_name.c_str();
  out.channel_id = room.channel_id.c_str();
  out.channel_ext = room.channel_ext.c_str();
  out.create_timestamp = room.create_timestamp;
  out.expire_timestamp = room.expire_timestamp;
  out.creator_id = room.creator_id.c_str();
  out.invalid = room.invalid;
}

void TransformMemberToC(const service::ASMemberInfo& member, YUBSignalingMemberInfo& out) {
  out.account_id = member.account_id.c_str();
  out.uid = static_cast<uint64_t>(member.uid);
  out.create_timestamp = static_cast<uint64_t>(member.join_timestamp);
  out.expire_timestamp = static_cast<uint64_t>(member.expire_timestamp);
}

void TransformPushInfoToC(const service::ASPushInfo& push, YUBSignalingPushInfo& out) {
  out.need_push = push.need_push;
  out.push_title = push.push_title.c_str();
  out.push_content = push.push_content.c_str();
  out.push_payload = push.push_payload.c_str();
  out.need_badge = push.need_badge;
}

// members_ is declared before info_, so the array exists when the body stores its address.
CChannelDetailed::CChannelDetailed(const service::ASRoomInfo& room,
                                   const std::list<service::ASMemberInfo>& members)
    : members_(MembersToC(members)), info_() {
  FillDetailed(room, members_, info_);
}

CChannelList::CChannelList(const std::list<service::ASRoomDetailedinfo>& rooms) {
  members_.reserve(rooms.size());
  infos_.resize(rooms.size());
  auto info = infos_.begin();
  for (const service::ASRoomDetailedinfo& room : rooms) {
    // Entry i of members_ belongs to entry i of infos_. Rooms with 3 and 0 members give a count of
    // 3 with an array, then 0 with null.
    members_.push_back(MembersToC(room.members));
    FillDetailed(room.room_info, members_.back(), *info++);
  }
}

// Each kind's structure embeds the common part as its first member, so the
// pointer handed out converts back to the structure it was made as.
void CNotifyDeleter::operator()(YUBSignalingNotifyInfo* info) const {
  // unique_ptr does not call its deleter for null, so the type can be read without a test.
  switch (info->event_type) {
    case service::kAVSignalEventJoin:
      delete reinterpret_cast<YUBSignalingNotifyInfoJoin*>(info);
      return;
    case service::kAVSignalEventInvite:
      delete reinterpret_cast<YUBSignalingNotifyInfoInvite*>(info);
      return;
    case service::kAVSignalEventCancelInvite:
    case service::kAVSignalEventReject:
    case service::kAVSignalEventAccept:
      delete reinterpret_cast<YUBSignalingNotifyInfoCancelInvite*>(info);
      return;
    default:
      // Covers close, leave and control, which were made as the plain common structure.
      delete info;
  }
}

CNotifyPtr TransformNotifyInfoToC(const service::ASNotifyInfo* record) {
  if (!record)
    return CNotifyPtr();
  // The result is also empty when the record's class does not fit its event type.
  return CNotifyPtr(KindToC(*record));
}

}  // namespace yub
