/*
 * Holds the video-call codecs that need more than one plain member list: the join request wraps
 * its flag in a property, and two incoming bodies may end with an extra text.
 */
#include "yub_service/service/videochat/videochat_protocol.h"

namespace yub {
namespace service {

void VideoChatJoinChannelRequest::marshal(nbase::Pack& pack) const {
  base::core::Property property;
  property.put_string(1, flag ? "1" : "0");
  PackMembers(pack, channel_name, property, text);
}

void VideoChatStartResponse::unmarshal(const nbase::Unpack& unpack) {
  UnpackMembers(unpack, number1, number2, number3, list1, list2, list3, list4, id_map, text1);
  // Reading consumes the body even though it is const, so empty() tells whether the optional text
  // follows. Without the check a shorter body would be read past its end.
  if (!unpack.empty())
    UnpackMembers(unpack, text2);
}

void VideoChatStartNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  // WidenedByte takes one byte off the wire for an int32_t member; reading four would shift every
  // later member.
  UnpackMembers(unpack, number1, WidenedByte{byte}, channel_id, text1, number2, list1, list2, list3, id_map, text2,
                text3, property);
  if (!unpack.empty())
    UnpackMembers(unpack, text4);
}

}  // namespace service
}  // namespace yub
