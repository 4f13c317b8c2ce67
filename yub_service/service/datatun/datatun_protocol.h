// Bodies and parameters of the data-tunnel service (11). Bodies are plain
// members back to back (no tags); the service reads only the result code, the
// new tunnel's channel id and what its operations take by name. Every other
// member is carried through unchanged, so it is named by its place.
#ifndef YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"

namespace yub {
namespace service {

enum DataTunCommand : uint8_t {
  kDataTunCidCreate = 1,
  kDataTunCidKeepCalling = 2,
  kDataTunCidNewTunNotify = 3,  // push
  kDataTunCidCalleeAck = 4,
  kDataTunCidCalleeAckNotify = 5,  // push
  kDataTunCidOlAckSyncNotify = 6,  // push
  kDataTunCidClose = 8,
  kDataTunCidCloseNotify = 9,  // push
  kDataTunCidControl = 10,
  kDataTunCidControlNotify = 11,    // push
  kDataTunCidTunFinishNotify = 12,  // push
  kDataTunCidCreateChannel = 13,
  kDataTunCidJoinChannel = 14,
  kDataTunCidMemberJoinNotify = 15,  // push
  kDataTunCidLoseMembers = 16,
};

struct DataTunRequestBody : public nbase::Marshallable {
  void unmarshal(const nbase::Unpack&) override {}
};
struct DataTunResponseBody : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
};

// ---- requests ----

// The create operation's second list goes first on the wire.
struct DataTunCreateRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override;
  TextList second_list;  // the operation's second list
  TextList first_list;   // its first list
  std::string text1, text2;
  base::core::Property property;
};

struct DataTunKeepCallingRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override;
  TextList text_list;
  uint64_t channel_id = 0;
};

struct DataTunCalleeAckRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  bool accept = false;
};

struct DataTunCloseRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override { pack.push_uint64(channel_id); }
  uint64_t channel_id = 0;
};

struct DataTunControlRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override;
  uint64_t channel_id = 0;
  uint8_t byte = 0;  // always 0 from this side
  std::string data;
};

struct DataTunCreateChannelRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  std::string text;
};

struct DataTunJoinChannelRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override { pack.push_varstr(channel_name); }
  std::string channel_name;
};

struct DataTunQueryLoseMemebersRequest : public DataTunRequestBody {
  void marshal(nbase::Pack& pack) const override;
  std::string channel_name;
  NumberList member_ids;
};

// ---- replies ----

struct DataTunCreateResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  PropertyList properties;
  TextList text_list;
  IdMap id_map;
  bool flag = false;
  std::string text;  // only when bytes remain
};

struct DataTunKeepCallingResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override { text_list = UnpackTextList(unpack); }
  TextList text_list;
};

struct DataTunChannelIdResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override { channel_id = unpack.pop_uint64(); }
  uint64_t channel_id = 0;
};

struct DataTunJoinChannelResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  base::core::Property property;
  std::string text;
};

// ---- pushes ----

// On the wire: number1, text1, channel_id, properties, id_map, flag, text2,
// number2, text3, property.
struct DataTunNewTunNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0;
  std::string text1;
  uint64_t number2 = 0;
  uint64_t channel_id = 0;
  PropertyList properties;
  IdMap id_map;
  bool flag = false;
  std::string text2, text3;
  base::core::Property property;  // read, not handed on
};

struct DataTunCalleeAckNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number = 0;
  std::string text;
  bool accept = false;
};

struct DataTunOlAckSyncNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  bool flag = false;
  base::core::Property property;
};

struct DataTunCloseNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number1 = 0, number2 = 0;
  std::string text;
};

// On the wire: text1, byte, text2, number.
struct DataTunControlNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string text1, text2;
  uint8_t byte = 0;  // read, not handed on
  uint64_t number = 0;
};

struct DataTunFinishNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }
  base::core::Property property;
};

struct DataTunMemberJoinNotifyResponse : public DataTunResponseBody {
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t number = 0;
  IdMap id_map;
};

// ---- result parameters (reply-derived members only on 200) ----

struct DataTunCreateResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t number1 = 0, number2 = 0, number3 = 0;
  TextList request_second_list;  // the request's first member on the wire
  PropertyList properties;
  TextList text_list;
  IdMap id_map;
  TextList request_first_list;
  bool flag = false;
  std::string text;
};

struct DataTunKeepCallingResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  TextList text_list;
};

struct DataTunCalleeAckResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  bool accept = false;
};

struct DataTunCloseResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
};

struct DataTunCtrlResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  uint64_t channel_id = 0;
  std::string data;
};

struct DataTunCreateChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t channel_id = 0;
};

struct DataTunJoinChannelResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  std::string channel_name;
  uint64_t number1 = 0, number2 = 0;
  IdMap id_map;
  base::core::Property property;
  std::string text;
};

struct DataTunLoseMembersResParam : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
};

// ---- push parameters ----

struct DataTunNewTunParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0;
  std::string text1;
  uint64_t number2 = 0;
  uint64_t channel_id = 0;
  PropertyList properties;
  IdMap id_map;
  bool flag = false;
  std::string text2, text3;
};

struct DataTunCalleeAckNotifyParam : public base::core::IAsynCallbackParam {
  std::string text;
  uint64_t number = 0;
  bool accept = false;
};

struct DataTunNotifyOlAckSyncParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0, number2 = 0;
  bool flag = false;
  base::core::Property property;
};

struct DataTunCloseNotifyParam : public base::core::IAsynCallbackParam {
  uint64_t number1 = 0, number2 = 0;
  std::string text;
};

struct DataTunCtrlNotifyParam : public base::core::IAsynCallbackParam {
  std::string text1, text2;
  uint64_t number = 0;
};

struct DataTunFinishNoticeParam : public base::core::IAsynCallbackParam {
  base::core::Property property;
};

struct DataTunMemberJoinNotifyParam : public base::core::IAsynCallbackParam {
  uint64_t number = 0;
  IdMap id_map;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATATUN_DATATUN_PROTOCOL_H_
