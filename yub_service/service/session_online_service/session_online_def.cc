#include "yub_service/service/session_online_service/session_online_def.h"

#include <vector>

#include "core/core/host_named_ids.h"

namespace yub {
namespace service {

namespace {

const char* TypeWord(int32_t type) {
  switch (type) {
    case kSessionTypeP2P:
      return "p2p";
    case kSessionTypeTeam:
      return "team";
    case kSessionTypeSuperTeam:
      return "super_team";
    default:
      return "";
  }
}

int32_t TypeOfWord(const std::string& word) {
  if (word == "team")
    return kSessionTypeTeam;
  if (word == "super_team")
    return kSessionTypeSuperTeam;
  return kSessionTypeP2P;
}

}  // namespace

std::string SessionOnLineInfo::MakeSrvSessionTokenTag(int32_t type, const std::string& id) {
  return std::string(TypeWord(type)) + "|" + id;
}

void SessionOnLineInfo::PickSessionTokenFromSrvTag(const std::string& token, int32_t& type, std::string& id) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= token.size()) {
    const size_t end = token.find('|', start);
    const std::string piece = token.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty())
      pieces.push_back(piece);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  if (pieces.size() < 2)
    return;
  type = TypeOfWord(pieces[0]);
  id = pieces[1];
}

bool SessionHostCanName(const base::core::Property& session, const char* road) {
  return base::core::RecordHostCanName(session, {kSessionOnLineTagToken, kSessionOnLineTagLastMsg}, road);
}

SessionOnLineInfo SessionOnLineInfo::FromProperty(const base::core::Property& session) {
  SessionOnLineInfo info;
  PickSessionTokenFromSrvTag(session.get_string(kSessionOnLineTagToken), info.session_type, info.session_id);
  info.update_time = session.get_uint64(kSessionOnLineTagUpdateTime);
  info.ext = session.get_string(kSessionOnLineTagExt);
  info.last_msg = session.get_string(kSessionOnLineTagLastMsg);
  return info;
}

}  // namespace service
}  // namespace yub
