/*
 * Translates signalling requests into the tagged property bags that travel to the server, and
 * reads a counted list of such bags back. The overload is chosen by the request's static type. A
 * bag does not say which operation it is for: closing and leaving a channel share one record type,
 * so whoever sends the bag must pair it with the right command.
 */
#include "yub_service/service/avsignal/avsignal_protocol.h"

#include "yub_service/service/avsignal/avsignal_tags.h"

namespace yub {
namespace service {

namespace {

using base::core::Property;

// False is put as 0, not left out.
void PutFlag(Property& property, uint32_t tag, bool flag) { property.put_int32(tag, flag ? 1 : 0); }

// What cancel, reject, accept and invite share.
Property InvitationProperty(const AVSignalCancelInvite& request) {
  // Takes the base record, so an invite's push settings are not seen here and its own overload
  // adds them.
  Property property;
  property.put_string(kAVSignalTagChannelId, request.channel_id);
  property.put_string(kAVSignalTagToAccount, request.to_account_id);
  property.put_string(kAVSignalTagRequestId, request.request_id);
  property.put_string(kAVSignalTagCustomInfo, request.custom_info);
  PutFlag(property, kAVSignalTagOffline, request.offline_enabled);
  return property;
}

}  // namespace

Property ToProperty(const AVSignalCreateRoom& request) {
  Property property;
  property.put_int32(kAVSignalTagChannelType, request.channel_type);
  property.put_string(kAVSignalTagChannelName, request.channel_name);
  property.put_string(kAVSignalTagChannelExt, request.channel_ext);
  return property;
}

Property ToProperty(const AVSignalDelayRoom& request) {
  Property property;
  property.put_string(kAVSignalTagChannelId, request.channel_id);
  return property;
}

Property ToProperty(const AVSignalCloseRoom& request) {
  Property property;
  property.put_string(kAVSignalTagChannelId, request.channel_id);
  property.put_string(kAVSignalTagCustomInfo, request.custom_info);
  PutFlag(property, kAVSignalTagOffline, request.offline_enabled);
  return property;
}

Property ToProperty(const AVSignalJoinRoom& request) {
  Property property;
  property.put_string(kAVSignalTagChannelId, request.channel_id);
  property.put_string(kAVSignalTagCustomInfo, request.custom_info);
  PutFlag(property, kAVSignalTagOffline, request.offline_enabled);
  // The test also guards the cast: a uid of -1 would otherwise become 18446744073709551615.
  if (request.uid > 0)
    property.put_uint64(kAVSignalTagUid, static_cast<uint64_t>(request.uid));
  return property;
}

// Looks the channel up by name; apart from creation, the other requests name it by id.
Property ToProperty(const AVSignalGetRoomInfo& request) {
  Property property;
  property.put_string(kAVSignalTagChannelName, request.channel_name);
  return property;
}

// Also serves reject and accept, which are aliases of this type. An invite passed through a
// reference to this base lands here too and loses its push settings.
Property ToProperty(const AVSignalCancelInvite& request) { return InvitationProperty(request); }

Property ToProperty(const AVSignalInvite& request) {
  Property property = InvitationProperty(request);
  const ASPushInfo& push = request.push_info;
  // Put in both cases. With `need_push` false and `need_badge` true, this 0 is the only push tag
  // in the bag.
  PutFlag(property, kAVSignalTagNeedPush, push.need_push);
  // The texts and the badge mean nothing without a push, so they stay off the wire.
  if (push.need_push) {
    property.put_string(kAVSignalTagPushTitle, push.push_title);
    property.put_string(kAVSignalTagPushContent, push.push_content);
    property.put_string(kAVSignalTagPushPayload, push.push_payload);
    PutFlag(property, kAVSignalTagNeedBadge, push.need_badge);
  }
  return property;
}

Property ToProperty(const AVSignalControl& request) {
  Property property;
  property.put_string(kAVSignalTagChannelId, request.channel_id);
  property.put_string(kAVSignalTagToAccount, request.to_account_id);
  property.put_string(kAVSignalTagCustomInfo, request.custom_info);
  return property;
}

// Appends in wire order and does not clear first, so use a new record for each body. A count of 0
// adds nothing; if a bag fails to read, those before it stay in the list.
void AVSignalPropertyListResponse::unmarshal(const nbase::Unpack& unpack) {
  // A count the body cannot hold ends in the reader's exception at its end,
  // not in an allocation of that size.
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    Property property;
    property.unmarshal(unpack);
    properties.push_back(std::move(property));
  }
}

}  // namespace service
}  // namespace yub
