// One stored system message and its status codes. Plain values; any thread.
#ifndef YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_DEF_H_
#define YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_DEF_H_

#include <cstdint>
#include <string>

namespace yub {
namespace service {

// The host's YUBSysMsgStatus numbers: 0 is the only unread status; other
// values than those named are stored as the host gives them.
enum SysMsgStatus : int32_t {
  kSysMsgStatusNone = 0,
  kSysMsgStatusRead = 3,
  kSysMsgStatusDeleted = 4,
};

// The host's YUBSysMsgType numbers; 1000 is a record never given a type.
using SysMsgType = int32_t;
constexpr SysMsgType kSysMsgTypeUnknown = 1000;

struct SysMsgLog {
  int64_t serial = 0;
  int64_t uuid = 0;
  std::string to_account;
  std::string from_account;
  std::string msg_body;
  std::string msg_attach;
  int32_t msg_content_type = kSysMsgTypeUnknown;
  int64_t msg_time = 0;
  int32_t msg_status = kSysMsgStatusNone;
  int32_t msg_sub_status = 0;
  std::string msg_param;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_DEF_H_
