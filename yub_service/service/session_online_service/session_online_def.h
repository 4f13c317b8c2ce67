// The server-side session list: one session as the server keeps it, the
// token that names it on the wire, and the request and answer records of the
// four commands. Plain values; any thread.
#ifndef YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_DEF_H_
#define YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_DEF_H_

#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "core/core/property.h"

namespace yub {
namespace service {

enum SessionType : int32_t {
  kSessionTypeP2P = 0,
  kSessionTypeTeam = 1,
  kSessionTypeSuperTeam = 5,
};

// Tags of a session record of the wire.
enum SessionOnLineTag : uint32_t {
  kSessionOnLineTagToken = 1,
  kSessionOnLineTagUpdateTime = 2,
  kSessionOnLineTagExt = 3,
  kSessionOnLineTagLastMsg = 4,
};

// True when the host can name the session of a record of the wire and the
// ids its last message (JSON) holds; else logs it as a record of `road`
// dropped.
[[nodiscard]] bool SessionHostCanName(const base::core::Property& session, const char* road);

struct SessionOnLineInfo {
  // "p2p|id", "team|id", "super_team|id"; another type gives "|id".
  static std::string MakeSrvSessionTokenTag(int32_t type, const std::string& id);
  // Splits at "|" dropping empty pieces; with two or more pieces sets the
  // type from the first (an unknown word is 0) and the id from the second.
  static void PickSessionTokenFromSrvTag(const std::string& token, int32_t& type, std::string& id);
  // A session record of the wire.
  static SessionOnLineInfo FromProperty(const base::core::Property& session);

  int32_t session_type = kSessionTypeP2P;
  std::string session_id;
  uint64_t update_time = 0;
  std::string ext;
  std::string last_msg;
};

struct QuerySessionOnLineListRequestParam {
  uint64_t min_time = 0;
  uint64_t max_time = 0;
  bool need_last_msg = false;
  int32_t limit = 0;
};

struct QuerySessionOnLineListResponseParam {
  int32_t res_code = 0;
  bool has_more = false;
  std::list<SessionOnLineInfo> sessions;
};

struct QuerySessionOnLineRequestParam {
  int32_t session_type = kSessionTypeP2P;
  std::string session_id;
};

struct QuerySessionOnLineResponseParam {
  int32_t res_code = 0;
  SessionOnLineInfo info;
};

struct UpdateSessionOnLineRequestParam {
  int32_t session_type = kSessionTypeP2P;
  std::string session_id;
  std::string ext;
};

// Also the answer of a delete.
struct UpdateSessionOnLineResponseParam {
  int32_t res_code = 0;
};

struct DeleteSessionOnLineRequestParam {
  std::list<std::pair<int32_t, std::string>> sessions;
};

// Command ids on the talk service's id.
enum SessionOnLineCommand : uint8_t {
  kSessionOnLineCidGetList = 19,
  kSessionOnLineCidGet = 20,
  kSessionOnLineCidUpdate = 21,
  kSessionOnLineCidDelete = 22,
  kSessionOnLineCidChanged = 121,
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_DEF_H_
