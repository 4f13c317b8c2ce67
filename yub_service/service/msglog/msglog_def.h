// The stored message and the small records of the message-history store.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_DEF_H_
#define YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_DEF_H_

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/core/core_callback_param.h"
#include "core/core/result_code.h"

namespace yub {
namespace service {

enum MsgLogStatus : int32_t {
  kMsgLogStatusNone = 0,
  kMsgLogStatusUnread = 1,
  kMsgLogStatusRead = 2,
  kMsgLogStatusDeleted = 3,
  kMsgLogStatusSending = 4,
  kMsgLogStatusSendFailed = 5,
  kMsgLogStatusSent = 6,
  // Only in page results: a sent one-to-one message the peer has read.
  kMsgLogStatusReceipt = 7,
  kMsgLogStatusSendCancel = 9,
  kMsgLogStatusRefused = 10,
};

constexpr int32_t kMsgLogSubStatusDefault = 20;

enum MsgLogContentType : int32_t {
  kMsgLogContentText = 0,
  kMsgLogContentImage = 1,
  kMsgLogContentAudio = 2,
  kMsgLogContentVideo = 3,
  kMsgLogContentLocation = 4,
  kMsgLogContentNotification = 5,
  kMsgLogContentFile = 6,
  kMsgLogContentCustom = 100,
  // Default of a fresh record; in type filters: every type the store shows.
  kMsgLogContentNone = 1000,
};

// True for the types whose content lives in the attachment text.
inline bool IsAttachmentContentType(int32_t type) {
  return (type >= 1 && type <= 4) || type == 6 || type == 100;
}

enum MsgLogQueryRange : int32_t {
  kMsgLogQueryRangeP2P = 0,
  kMsgLogQueryRangeTeam = 1,
  kMsgLogQueryRangeSuperTeam = 5,
  kMsgLogQueryRangeAll = 100,
  kMsgLogQueryRangeAllP2P = 101,
  kMsgLogQueryRangeAllTeam = 102,
  kMsgLogQueryRangeAllSuperTeam = 103,
  kMsgLogQueryRangeUnknown = 200,
};

// One row of `msglog`. `to_account` holds the session id in the table; a
// one-to-one row read back whose `to_account` equals `from_account` gets the
// logged-in account instead.
struct MsgLog {
  int64_t serial = 0;
  std::string uuid;
  std::string to_type;
  std::string to_account;
  std::string from_account;
  std::string from_nick;
  std::string from_device_id;
  int32_t from_client_type = 0;
  std::string msg_body;
  std::string msg_attach;
  int32_t msg_content_type = kMsgLogContentNone;
  int64_t msg_time = 0;
  int32_t msg_status = kMsgLogStatusNone;
  int32_t msg_sub_status = kMsgLogSubStatusDefault;
  std::string msg_param;
  std::string local_ext;
  std::string remote_ext;
  std::string setting;
  std::string backup_ext1;
  std::string backup_ext2;
};

// A page of one session.
struct QueryMsglogParams {
  std::string session_id;
  std::string session_type;
  int32_t limit_count = 0;
  int64_t anchor_time = 0;
  bool reverse = false;  // true: oldest first
  int32_t direction = 0;  // non-zero: newer than the anchor
  int64_t end_time = 0;
};

struct QueryMsglogOptionsRequestParam {
  MsgLogQueryRange query_range = kMsgLogQueryRangeUnknown;
  std::list<std::string> ids;
  int32_t limit_count = 0;
  int64_t from_time = 0;
  int64_t end_time = 0;
  std::string end_client_msg_id;
  bool reverse = false;  // true: newest first
  MsgLogContentType msg_type = kMsgLogContentNone;
  std::string search_content;
  std::list<MsgLogContentType> msg_types;
};

struct QueryLastMsgParams {
  std::string session_id;
  std::string session_type;
  int64_t read_time = 0;
};

struct MsgItem {
  int32_t unread_count = 0;
  MsgLog last_msglog;
  std::string session_id;
  // The times of the session's unread messages, of the first 100 of them.
  std::vector<int64_t> unread_times;
};

struct MsglogReceiptData {
  std::string session_id;
  int64_t last_receipt_time = 0;
  int64_t last_read_time = 0;
  int64_t sync_time = 0;
  std::string extend;
};

enum ImportDBResCode : int32_t {
  kImportDBResOk = base::core::kResSuccess,
  kImportDBResOpenFailed = base::core::kResImportOpenFailed,
  kImportDBResPageFailed = base::core::kResImportPageFailed,
};

// Handed to the import progress function after each page.
class ImportDBProgressCallbackParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
  uint64_t imported_count = 0;
  uint64_t total_count = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_DEF_H_
