#ifndef CORE_CORE_SERVICE_ID_H_
#define CORE_CORE_SERVICE_ID_H_

namespace base {
namespace core {

// Service ids of the protocol services. Ids above 43600 are local services and
// never appear on the wire.
enum ServiceId : unsigned short {
  SVID_YUB_LINK = 1,
  SVID_YUB_AUTH = 2,
  SVID_YUB_USER = 3,
  SVID_YUB_NOTIFY = 4,
  SVID_YUB_SYNC = 5,
  SVID_YUB_MISC = 6,
  SVID_YUB_TALK = 7,
  SVID_YUB_TEAM = 8,
  SVID_YUB_VIDEOCHAT = 9,
  SVID_YUB_DATATUN = 11,
  SVID_YUB_FRIEND = 12,
  SVID_YUB_CHATROOM = 13,
  SVID_YUB_SUBSCRIBE_EVENT = 14,
  SVID_YUB_AVSIGNAL = 15,
  SVID_YUB_SUPER_TEAM = 21,
  SVID_YUB_SRV_PROXY = 22,
  SVID_YUB_MSGLOG = 43601,
  SVID_YUB_SYSMSG = 43602,
  SVID_YUB_SESSION = 43603,
  SVID_YUB_ULKLOG = 43604,
  SVID_YUB_SDKDB_ERROR = 43605,
  SVID_YUB_SESSION_ONLINE = 43606,
  SVID_YUB_LBS = 43616,
  SVID_YUB_DATA_MIGRATE = 43621,
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SERVICE_ID_H_
