// The recent-session record that travels between the session store, the
// recent-session manager, the talk road and the C interface. Plain values;
// any thread.
#ifndef YUB_SERVICE_SERVICE_SESSION_SESSION_DEF_H_
#define YUB_SERVICE_SERVICE_SESSION_SESSION_DEF_H_

#include <cstdint>
#include <list>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/session/unread_times.h"

namespace yub {
namespace service {

// The message type of a session that has no last message.
constexpr int32_t kSessionNoLastMsgType = 1000;
constexpr int32_t kSessionDefaultSubStatus = 20;

// Everything of a recent session but its unread list: what the store keeps
// and what the host hears. Updates, reports and store writes carry this, so
// their cost does not grow with the messages a session has waiting.
struct SessionFields {
  SessionFields() = default;
  SessionFields(const std::string& id_in, const std::string& type_in) : id(id_in), type(type_in) {}

  // Takes the last message from a message Property (tags 11, 2, 10, 9, 1000,
  // 1001, 8, 7); a missing tag gives the empty text or 0.
  void UpdateSessionData(const base::core::Property& msg);

  std::string id;
  std::string type;
  uint32_t unread_count = 0;
  int32_t num_ex = 0;
  bool removed = false;
  bool placed_on_top = false;
  int64_t msg_time = 0;
  int32_t msg_type = kSessionNoLastMsgType;
  std::string msg_body;
  std::string msg_attach;
  int32_t msg_status = 0;
  int32_t msg_sub_status = kSessionDefaultSubStatus;
  std::string msg_param;
  int32_t extension_param1 = 0;
  std::string extend_data;
  std::string msg_sender_id;
  std::string msg_client_id;
  int64_t last_readed_msg_timetag = 0;
  bool is_robot_session = false;
  // In memory only.
  bool last_updated_msg = true;
};

struct SessionData : SessionFields {
  SessionData() = default;
  SessionData(const std::string& id_in, const std::string& type_in) : SessionFields(id_in, type_in) {}
  explicit SessionData(const SessionFields& fields) : SessionFields(fields) {}

  SessionFields& fields() { return *this; }
  const SessionFields& fields() const { return *this; }

  // In memory only: the times of the counted messages of other accounts that
  // no read acknowledgement covers yet, bounded however many wait.
  UnreadTimes unread_times;
};

enum SessionCommand : int32_t {
  kSessionCommandAdd = 0,
  kSessionCommandRemove = 1,
  kSessionCommandRemoveAll = 2,
  kSessionCommandRemoveAllP2P = 3,
  kSessionCommandRemoveAllTeam = 4,
  kSessionCommandMsgDeleted = 5,
  kSessionCommandAllMsgDeleted = 6,
  kSessionCommandAllP2PMsgDeleted = 7,
  kSessionCommandAllTeamMsgDeleted = 8,
  kSessionCommandUpdate = 9,
  kSessionCommandRemoveAllSuperTeam = 10,
  kSessionCommandAllSuperTeamMsgDeleted = 11,
};

// The decimal value of a session type text; an empty text or a non-number is 0.
int32_t SessionTypeValue(const std::string& type);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_SESSION_DEF_H_
