/*
 * Packs the request bodies and unpacks the pushed ones for read acks, receipts, recalls, history
 * queries and deletions. Outside the Properties no field is labelled, so the order of the push and
 * pop calls is itself the format and must not change. The query helpers write just the part after
 * the session id, which their caller has to push first.
 */
#include "yub_service/service/talk/talk_receipt_protocol.h"

#include <cstdlib>

#include "yub_service/service/talk/talk_receive_list.h"

namespace yub {
namespace service {

std::string SessionTypeOfRecallKind(int32_t kind) {
  switch (kind) {
    case kRecallKindP2P:
      return "0";
    case kRecallKindTeam:
      return "1";
    case kRecallKindSuperTeam:
      return "5";
    default:
      return std::string();
  }
}

// The type text becomes a number: "5" gives 5, while text that is not a number gives 0, the same
// as a one-to-one session.
SetSessionAckRequest::SetSessionAckRequest(const SessionData& session)
    : session_type(static_cast<uint8_t>(std::atoi(session.type.c_str()))),
      session_id(session.id),
      read_time(static_cast<uint64_t>(session.msg_time)) {}

void SetSessionAckRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint8(session_type);
  pack.push_varstr(session_id);
  pack.push_uint64(read_time);
}

void PushRoamingQuery(nbase::Pack& pack, const QueryMsglogOnlineRequestParam& query) {
  pack.push_uint64(static_cast<uint64_t>(query.from_time));
  pack.push_uint64(static_cast<uint64_t>(query.end_time));
  pack.push_uint64(static_cast<uint64_t>(query.end_msg_id));
  pack.push_uint32(query.limit_count);
  pack.push_uint8(query.reverse ? 1 : 0);
  // An empty filter writes nothing, not even a zero count, so the body then ends with the reverse
  // byte.
  if (query.msg_type_list.empty())
    return;
  pack.push_varint(static_cast<uint32_t>(query.msg_type_list.size()));
  // Sign-extended to 64 bits, so a type of -1 goes out with all bits set.
  for (int32_t type : query.msg_type_list)
    pack.push_uint64(static_cast<uint64_t>(static_cast<int64_t>(type)));
}

void PushKeywordQuery(nbase::Pack& pack, const QueryMsgsByKeywordOnlineRequestParam& query) {
  pack.push_uint64(static_cast<uint64_t>(query.from_time));
  pack.push_uint64(static_cast<uint64_t>(query.end_time));
  pack.push_varstr(query.keyword);
  pack.push_uint32(query.limit_count);
  pack.push_uint8(query.reverse ? 1 : 0);
}

void TalkRoamingMsgsRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(session_id);
  PushRoamingQuery(pack, query);
}

void TalkQueryMsgsByKeywordRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(query.session_id);
  PushKeywordQuery(pack, query);
}

void DeleteSessionRequest::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(sessions.size()));
  for (const base::core::Property& session : sessions) {
    const std::string type = session.get_string(0);
    const std::string id = session.get_string(1);
    // Type "0" with id "bob" becomes "p2p|bob". Other types still push an empty string, because
    // the count written above promises one entry per session.
    if (type == "0")
      pack.push_varstr("p2p|" + id);
    else if (type == "1")
      pack.push_varstr("team|" + id);
    else
      pack.push_varstr(std::string());
  }
}

void DeleteHistoryAndRaomRequest::marshal(nbase::Pack& pack) const {
  base::core::Property body;
  body.put_string(1, session_id);
  body.put_int32(2, session_type);
  body.marshal(pack);
}

std::list<base::core::Property> ReadPropertyList(const nbase::Unpack& body) {
  ReceiveMessageListResponse list;
  list.unmarshal(body);
  return std::move(list.msgs);
}

void SyncReceiptResponse::Read(const nbase::Unpack& body) {
  // The list has to be read first, as the time tag follows its last Property.
  receipts = ReadPropertyList(body);
  timetag = body.pop_uint64();
}

void NotifyRecallMsgsResponse::Read(const nbase::Unpack& body) {
  notices = ReadPropertyList(body);
  timetag = body.pop_uint64();
  feature = body.pop_uint8();
}

void SyncAckSessionResponse::Read(const nbase::Unpack& body) {
  session_type = body.pop_uint8();
  session_id = body.pop_varstr();
  read_time = body.pop_uint64();
}

void SyncAckListResponse::Read(const nbase::Unpack& body) {
  uint32_t count = body.pop_varint();
  // The test comes before the decrement, so a count of 0 skips the loop; the wrapped value left
  // behind is overwritten before the next one.
  while (count-- > 0) {
    // Popped in its own statement: inside the assignment below, the right side would run first and
    // take the time before the id.
    std::string id = body.pop_varstr();
    p2p_acks[id] = body.pop_uint64();
  }
  count = body.pop_varint();
  while (count-- > 0) {
    const uint64_t team = body.pop_uint64();
    team_acks[std::to_string(team)] = body.pop_uint64();
  }
  timetag = body.pop_uint64();
}

void SyncSuperTeamAckResponse::Read(const nbase::Unpack& body) {
  uint32_t count = body.pop_varint();
  while (count-- > 0) {
    const uint64_t team = body.pop_uint64();
    // The numeric id becomes decimal text, so team 42 is stored under "42", and a team listed
    // twice keeps its later time.
    acks[std::to_string(team)] = body.pop_uint64();
  }
  timetag = body.pop_uint64();
}

}  // namespace service
}  // namespace yub
