// The signalling service's readers of what the server sends: channels,
// members, push settings and notifications. They keep no state.
#include <json/value.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "core/core/json_config_field.h"
#include "extension/json/json_reader.h"
#include "yub_service/service/avsignal/avsignal_service.h"
#include "yub_service/service/avsignal/avsignal_tags.h"

namespace yub {
namespace service {

namespace {

using base::core::Property;

// A server's text is hostile: what is not JSON, or nests deeper than the
// reader allows, is no value at all.
Json::Value ParseServerJson(const std::string& text) {
  Json::Value value;
  (void)base::extension::ParseJson(text, value);
  return value;
}

bool Flag(const Property& property, uint32_t tag) { return property.get_int32(tag) > 0; }

// A member value as text: a string as it is, a number or a flag as JSON
// writes it; an object or array has none.
std::string ValueText(const Json::Value& value) {
  if (value.isString())
    return value.asString();
  if (value.isBool())
    return value.asBool() ? "true" : "false";
  if (value.isInt64())
    return std::to_string(value.asInt64());
  if (value.isUInt64())
    return std::to_string(value.asUInt64());
  if (value.isDouble())
    return std::to_string(value.asDouble());
  return std::string();
}

// A member number given as a JSON number or as decimal text: its leading
// digits, anything else (a flag included) 0.
int64_t MemberNumber(const Json::Value& value) { return std::strtoll(ValueText(value).c_str(), nullptr, 10); }

ASMemberInfo ReadMember(const Json::Value& object) {
  ASMemberInfo member;
  if (object.isMember(kAVSignalMemberAccount))
    member.account_id = ValueText(object[kAVSignalMemberAccount]);
  if (object.isMember(kAVSignalMemberUid))
    member.uid = MemberNumber(object[kAVSignalMemberUid]);
  if (object.isMember(kAVSignalMemberJoinTime))
    member.join_timestamp = MemberNumber(object[kAVSignalMemberJoinTime]);
  if (object.isMember(kAVSignalMemberExpireTime))
    member.expire_timestamp = MemberNumber(object[kAVSignalMemberExpireTime]);
  return member;
}

// The kind of a tag-19 text: its integer "type", else 0.
int32_t NotifyKind(const Json::Value& descriptor) {
  int32_t kind = 0;
  if (descriptor.isObject() && !base::core::ReadJsonInteger(descriptor["type"], kind))
    kind = 0;
  return kind;
}

std::unique_ptr<ASNotifyInfo> MakeNotifyInfo(int32_t kind, const Property& property, const std::string& descriptor) {
  switch (kind) {
    case kAVSignalEventClose:
    case kAVSignalEventLeave:
    case kAVSignalEventControl:
      return std::make_unique<ASNotifyInfo>();
    case kAVSignalEventJoin: {
      auto info = std::make_unique<ASNotifyInfoMember>();
      info->member = AVSignalService::GetMember(descriptor);
      return info;
    }
    case kAVSignalEventInvite: {
      auto info = std::make_unique<ASNotifyInfoInvite>();
      info->to_account_id = property.get_string(kAVSignalTagToAccount);
      info->request_id = property.get_string(kAVSignalTagRequestId);
      AVSignalService::GetPushInfo(property, info->push_info);
      return info;
    }
    case kAVSignalEventCancelInvite:
    case kAVSignalEventReject:
    case kAVSignalEventAccept: {
      auto info = std::make_unique<ASNotifyInfoRequest>();
      info->to_account_id = property.get_string(kAVSignalTagToAccount);
      info->request_id = property.get_string(kAVSignalTagRequestId);
      return info;
    }
    default:
      return nullptr;
  }
}

// In the kinds about an invitation tag 12 is its request id, not the
// channel's invalid flag.
bool CarriesInvalidFlag(int32_t kind) { return kind < kAVSignalEventInvite || kind > kAVSignalEventAccept; }

}  // namespace

void AVSignalService::GetRoomInfo(const Property& property, ASRoomInfo& out) {
  out.channel_type = property.get_int32(kAVSignalTagChannelType);
  out.channel_name = property.get_string(kAVSignalTagChannelName);
  out.channel_id = property.get_string(kAVSignalTagChannelId);
  out.channel_ext = property.get_string(kAVSignalTagChannelExt);
  out.create_timestamp = property.get_uint64(kAVSignalTagCreateTime);
  out.expire_timestamp = property.get_uint64(kAVSignalTagExpireTime);
  out.creator_id = property.get_string(kAVSignalTagCreator);
  out.invalid = Flag(property, kAVSignalTagInvalid);
}

std::list<ASMemberInfo> AVSignalService::GetMembers(const std::string& json) {
  std::list<ASMemberInfo> members;
  const Json::Value array = ParseServerJson(json);
  if (!array.isArray())
    return members;
  for (const Json::Value& element : array) {
    if (!element.isObject())
      continue;
    ASMemberInfo member = ReadMember(element);
    if (!member.account_id.empty())
      members.push_back(std::move(member));
  }
  return members;
}

ASMemberInfo AVSignalService::GetMember(const std::string& json) {
  const Json::Value descriptor = ParseServerJson(json);
  if (!descriptor.isObject() || !descriptor["member"].isObject())
    return ASMemberInfo();
  return ReadMember(descriptor["member"]);
}

void AVSignalService::GetPushInfo(const Property& property, ASPushInfo& out) {
  out.need_push = Flag(property, kAVSignalTagNeedPush);
  out.push_title = property.get_string(kAVSignalTagPushTitle);
  out.push_content = property.get_string(kAVSignalTagPushContent);
  out.push_payload = property.get_string(kAVSignalTagPushPayload);
  out.need_badge = Flag(property, kAVSignalTagNeedBadge);
}

std::unique_ptr<ASNotifyInfo> AVSignalService::GetNotifyInfoByProp(const Property& property) {
  const std::string descriptor = property.get_string(kAVSignalTagNotifyKind);
  const int32_t kind = NotifyKind(ParseServerJson(descriptor));
  std::unique_ptr<ASNotifyInfo> info = MakeNotifyInfo(kind, property, descriptor);
  if (!info)
    return nullptr;
  info->event_type = kind;
  GetRoomInfo(property, info->channel_info);
  if (!CarriesInvalidFlag(kind))
    info->channel_info.invalid = false;
  info->from_account_id = property.get_string(kAVSignalTagFromAccount);
  info->custom_info = property.get_string(kAVSignalTagCustomInfo);
  info->msg_id = property.get_uint64(kAVSignalTagMsgId);
  info->timestamp = property.get_uint64(kAVSignalTagNotifyTime);
  return info;
}

ASRoomDetailedinfo AVSignalService::GetRoomDetailedInfo(const Property& property) {
  ASRoomDetailedinfo room;
  GetRoomInfo(property, room.room_info);
  room.members = GetMembers(property.get_string(kAVSignalTagMembers));
  return room;
}

}  // namespace service
}  // namespace yub
