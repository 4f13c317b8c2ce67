// The wire side of the talk service's one-to-one exchanges besides sending:
// read receipts, recall, session read acks, the server-side history page and
// keyword search, and the deletion of server-side sessions and history. Their
// command ids, request bodies, the pushed lists and the parameters handed to
// callers. Pure data and codecs; any thread.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_RECEIPT_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_RECEIPT_PROTOCOL_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/service/session/session_def.h"
#include "yub_service/service/talk/history_query_service.h"
#include "yub_service/service/talk/talk_protocol.h"
#include "yub_service/service/talk/talk_receive_param.h"

namespace yub {
namespace service {

enum TalkExchangeCommand : uint8_t {
  kTalkCidGetRoamingMsgs = 6,
  kTalkCidGetMsgsByKeyword = 8,
  kTalkCidDelRemoteSessions = 9,
  kTalkCidSendReceipt = 11,
  kTalkCidReceiptPush = 12,
  kTalkCidRecallMsg = 13,
  kTalkCidRecallPush = 14,
  kTalkCidRecallListPush = 15,
  kTalkCidSessionAck = 16,
  kTalkCidDeleteHistoryAndRoam = 18,
  kTalkCidSessionAckPush = 116,
  kTalkCidReceiptSyncPush = 204,
  kTalkCidSessionAckSyncPush = 205,
  kTalkCidRecallSyncPush = 208,
  kTalkCidSuperTeamAckSyncPush = 210,
};

// Tags of a receipt Property (sent: 1 and 11; pushed: 2, 7 and 11).
enum ReceiptTag : uint32_t {
  kReceiptTagPeer = 1,
  kReceiptTagReader = 2,
  kReceiptTagTime = 7,
  kReceiptTagClientMsgId = 11,
};

// Tags of a recall request and of a recall notice.
enum RecallTag : uint32_t {
  kRecallTagTime = 0,
  kRecallTagKind = 1,
  kRecallTagTo = 2,
  kRecallTagFrom = 3,
  kRecallTagNotify = 4,
  kRecallTagNoticeId = 6,
  kRecallTagClientMsgId = 10,
  kRecallTagServerMsgId = 11,
  kRecallTagMsgTime = 14,
  kRecallTagFromNick = 15,
  kRecallTagOperator = 16,
  kRecallTagExtension = 1002,
};

// Recall kinds (tag 1).
enum RecallKind : int32_t {
  kRecallKindP2P = 7,
  kRecallKindTeam = 8,
  kRecallKindSuperTeam = 12,
};
// The session type text of a recall kind ("" for an unknown kind).
std::string SessionTypeOfRecallKind(int32_t kind);

// How a notice arrived (MsgFeature): 0 online, 1 offline, 2/3 roaming, 4 custom.
constexpr int32_t kRecallFeatureOnline = 0;
constexpr int32_t kRecallFeatureOffline = 1;

// The result functions callers hand through a request: a receipt's (code,
// result JSON), a recall's (code, result JSON, extension).
using ReceiptResultCallback = std::function<void(int32_t, const std::string&)>;
using RecallResultCallback = std::function<void(int32_t, const std::string&, const std::string&)>;

// ---- parameters handed to callers and callbacks ----

class SendReceiptAckParam : public ReceiveMsgsParam {
 public:
  int32_t res_code = 0;
  std::string peer_id;
  ReceiptResultCallback callback;
};

class RecallMsgAckParam : public SendMsgAckParam {
 public:
  RecallResultCallback callback;
  std::string notify;
  std::string session_type;
  std::string operator_id;
  std::string from_id;
};

class ReceiveReceiptParam : public ReceiveMsgsParam {
 public:
  bool is_sync = false;
};

class ReceiveRecallMsgsParam : public ReceiveMsgsParam {
 public:
  int32_t feature = kRecallFeatureOnline;
};

class SetSessionAckParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
  int32_t session_type = 0;
  std::map<std::string, uint64_t> acks;
  uint64_t timetag = 0;
  bool is_sync = false;
};

// ---- request bodies (the in-memory members never reach the wire) ----

class SendReceiptRequest : public nbase::Marshallable {
 public:
  SendReceiptRequest() = default;
  SendReceiptRequest(base::core::Property receipt_in, ReceiptResultCallback callback_in)
      : receipt(std::move(receipt_in)), callback(std::move(callback_in)) {}
  void marshal(nbase::Pack& pack) const override { receipt.marshal(pack); }
  void unmarshal(const nbase::Unpack&) override {}

  base::core::Property receipt;
  ReceiptResultCallback callback;
};

class RecallMsgRequest : public nbase::Marshallable {
 public:
  RecallMsgRequest() = default;
  RecallMsgRequest(base::core::Property recall_in, RecallResultCallback callback_in)
      : recall(std::move(recall_in)), callback(std::move(callback_in)) {}
  void marshal(nbase::Pack& pack) const override { recall.marshal(pack); }
  void unmarshal(const nbase::Unpack&) override {}

  base::core::Property recall;
  RecallResultCallback callback;
};

// The answer of a recall with `code`: the parameter describes the request
// (the server's body is not read).
RecallMsgAckParam RecallAnswerOf(const RecallMsgRequest& request, int32_t code);

class SetSessionAckRequest : public nbase::Marshallable {
 public:
  SetSessionAckRequest() = default;
  // Type, id and read time (msg_time) of the session.
  explicit SetSessionAckRequest(const SessionData& session);
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  uint8_t session_type = 0;
  std::string session_id;
  uint64_t read_time = 0;
};

// The fields of a roaming page and of a keyword search after the session
// id; the team and super-team services send them after their team id.
void PushRoamingQuery(nbase::Pack& pack, const QueryMsglogOnlineRequestParam& query);
void PushKeywordQuery(nbase::Pack& pack, const QueryMsgsByKeywordOnlineRequestParam& query);

class TalkRoamingMsgsRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  std::string session_id;
  QueryMsglogOnlineRequestParam query;
  QueryMsglogResultCallback callback;
  QueryMsglogOnlineReply reply;
};

class TalkQueryMsgsByKeywordRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  QueryMsgsByKeywordOnlineRequestParam query;
  QueryMsglogResultCallback callback;
  QueryMsglogOnlineReply reply;
};

class DeleteSessionRequest : public nbase::Marshallable {
 public:
  DeleteSessionRequest() = default;
  explicit DeleteSessionRequest(std::list<base::core::Property> sessions_in) : sessions(std::move(sessions_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  // tag 0 session type text, tag 1 session id
  std::list<base::core::Property> sessions;
};

class DeleteHistoryAndRaomRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

  std::string session_id;
  int32_t session_type = 0;
  DeleteHistoryOnlineReply reply;
};

// ---- pushed bodies (each read throws nbase::NException on a short body) ----

// varint n, then n Properties.
std::list<base::core::Property> ReadPropertyList(const nbase::Unpack& body);

// The reply body of a history page or search: its messages.
struct MessageListReply {
  void unmarshal(const nbase::Unpack& body) { msgs = ReadPropertyList(body); }
  std::list<base::core::Property> msgs;
};

struct SyncReceiptResponse {
  void Read(const nbase::Unpack& body);
  std::list<base::core::Property> receipts;
  uint64_t timetag = 0;
};

struct NotifyRecallMsgsResponse {
  void Read(const nbase::Unpack& body);
  std::list<base::core::Property> notices;
  uint64_t timetag = 0;
  uint8_t feature = 0;
};

struct SyncAckSessionResponse {
  void Read(const nbase::Unpack& body);
  uint8_t session_type = 0;
  std::string session_id;
  uint64_t read_time = 0;
};

// Ids that repeat keep their later read time.
struct SyncAckListResponse {
  void Read(const nbase::Unpack& body);
  std::map<std::string, uint64_t> p2p_acks;
  std::map<std::string, uint64_t> team_acks;
  uint64_t timetag = 0;
};

struct SyncSuperTeamAckResponse {
  void Read(const nbase::Unpack& body);
  std::map<std::string, uint64_t> acks;
  uint64_t timetag = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_RECEIPT_PROTOCOL_H_
