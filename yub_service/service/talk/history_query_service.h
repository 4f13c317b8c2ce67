// The server-side history requests that the talk, team and super-team
// services answer: a page of roaming messages, a keyword search and the
// deletion of a session's history on the server. Replies come back on the
// core thread.
#ifndef YUB_SERVICE_SERVICE_TALK_HISTORY_QUERY_SERVICE_H_
#define YUB_SERVICE_SERVICE_TALK_HISTORY_QUERY_SERVICE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"

namespace yub {
namespace service {

// The host's query-result function: code, session id, session type text,
// result JSON, extension text.
using QueryMsglogResultCallback = std::function<void(int32_t, const std::string&, const std::string&,
                                                     const std::string&, const std::string&)>;

struct QueryMsglogOnlineRequestParam {
  int64_t from_time = 0;
  int64_t end_time = 0;
  int64_t end_msg_id = 0;
  uint32_t limit_count = 0;
  bool reverse = false;
  bool need_save_to_local = false;
  bool need_auto_download_attachment = false;
  std::list<int32_t> msg_type_list;
};

struct QueryMsgsByKeywordOnlineRequestParam {
  std::string session_id;
  std::string keyword;
  uint32_t limit_count = 0;
  int64_t from_time = 0;
  int64_t end_time = 0;
  bool reverse = false;
};

// The reply of a roaming page or a keyword search.
class QueryMsglogOnlineParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
  std::string session_id;
  std::string session_type;
  std::list<base::core::Property> msgs;  // filled only with 200
  uint32_t count = 0;
  bool need_save_to_local = false;
  bool need_auto_download_attachment = false;
  QueryMsglogResultCallback callback;
};

// The reply of a server-side deletion.
class DeleteHistoryOnlineParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
  std::string session_id;
  int32_t delete_roam = 0;
};

using QueryMsglogOnlineReply = std::function<void(QueryMsglogOnlineParam&)>;
using DeleteHistoryOnlineReply = std::function<void(DeleteHistoryOnlineParam&)>;

// Implemented by the talk (7), team (8) and super-team (21) services; each
// posts its request to the core thread and calls the reply there. A service
// that offers no keyword search or deletion keeps the defaults, which answer
// nothing.
class IHistoryQueryService {
 public:
  virtual ~IHistoryQueryService() = default;
  virtual void Invoke_GetRoamingMsgs(const std::string& session_id, const QueryMsglogOnlineRequestParam& request,
                                     const QueryMsglogOnlineReply& reply,
                                     const QueryMsglogResultCallback& callback) = 0;
  virtual void Invoke_GetMsgsByKeyword(const std::string& session_id,
                                       const QueryMsgsByKeywordOnlineRequestParam& request,
                                       const QueryMsglogOnlineReply& reply,
                                       const QueryMsglogResultCallback& callback) {
    (void)session_id, (void)request, (void)reply, (void)callback;
  }
  virtual void Invoke_DeleteHistoryAndRaom(const std::string& session_id, int32_t delete_roam,
                                           const DeleteHistoryOnlineReply& reply) {
    (void)session_id, (void)delete_roam, (void)reply;
  }
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_HISTORY_QUERY_SERVICE_H_
