/*
 * Relays video call signalling between accounts: it reads a request, looks up or creates the call
 * in relay_, pushes to the clients concerned and answers the sender. Start registers a call and
 * hands out its channel id; later requests carry that id and are answered kUnknown when the relay
 * has no accounts for it. Bodies have no field names, so each read and write must keep its place
 * in the order, and fields that are not needed must still be read.
 */
#include "devserver/dev_videochat_service.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

std::optional<LoopbackAction> DevVideoChatService::OnCall(DevServerContext& server, const DevClient& from, uint8_t cid,
                                                          WireReader& body) {
  switch (cid) {
    case 1:
      return Start(server, from, body);
    case 3: {
      // This byte and the number after the list are read just to move past them; the answer is the
      // list of texts sent back.
      body.U8();
      const std::vector<std::string> texts = ReadTextList(body);
      body.U64();
      std::string reply;
      PutTextList(&reply, texts);
      return LoopbackAction::Answer(200, reply);
    }
    case 4:
      return CalleeAck(server, from, body);
    case 6:
    case 8:
      return ToCall(server, from, cid, body);
    case 10: {
      const uint64_t channel_id = body.U64();
      return LoopbackAction::Answer(relay_.Accounts(channel_id).empty() ? kUnknown : 200);
    }
    case 14:
      return JoinChannel(server, from, body);
    default:
      // An empty result means the cid was not handled here, which is different from an answer with
      // an error code.
      return std::nullopt;
  }
}

// The answer and the push carry the same channel id and time but lay them out differently: the
// answer begins with the id, the push with the time and the type. The property bag goes to the
// callees alone.
LoopbackAction DevVideoChatService::Start(DevServerContext& server, const DevClient& from, WireReader& body) {
  const uint8_t type = body.U8();
  const std::vector<std::string> callees = DevAccountNames(ReadTextList(body));
  const std::string text1 = body.VarStr();
  const std::string text2 = body.VarStr();
  const WireBag property = ReadBag(body);
  const std::string text3 = body.VarStr();
  // Registered before the push, so an acknowledgement that comes back at once already finds the
  // call.
  const uint64_t channel_id = relay_.StartCall(from.account, callees);
  const uint64_t now = NowMs();
  std::string reply;
  PutU64(&reply, channel_id);
  PutU64(&reply, now);
  PutU64(&reply, 0);
  PutTextList(&reply, callees);
  PutTextList(&reply, {});
  PutTextList(&reply, {});
  PutTextList(&reply, {text1});
  PutIdMap(&reply, {{channel_id, from.account}});
  PutVarStr(&reply, text2);
  PutVarStr(&reply, text3);

  std::string push;
  PutU64(&push, now);
  push.push_back(static_cast<char>(type));
  PutU64(&push, channel_id);
  PutVarStr(&push, from.account);
  PutU64(&push, 0);
  PutTextList(&push, callees);
  PutTextList(&push, {});
  PutTextList(&push, {text1});
  PutIdMap(&push, {{channel_id, from.account}});
  PutVarStr(&push, text2);
  PutVarStr(&push, "");
  push += WriteBag(property);
  PutVarStr(&push, text3);
  DevCallRelay::PushToAccounts(server, callees, DevPushFrame(kSid, 2, push));
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevVideoChatService::CalleeAck(DevServerContext& server, const DevClient& from, WireReader& body) {
  // The text at the front is skipped; the account in the push below comes from the sender's
  // session instead.
  body.VarStr();
  const uint64_t channel_id = body.U64();
  const uint8_t type = body.U8();
  const uint8_t accept = body.U8();
  const std::vector<std::string> accounts = relay_.Accounts(channel_id);
  if (accounts.empty())
    return LoopbackAction::Answer(kUnknown);
  std::string ack;
  PutVarStr(&ack, from.account);
  PutU64(&ack, channel_id);
  ack.push_back(static_cast<char>(type));
  ack.push_back(static_cast<char>(accept));
  // The first account of the call is taken as the caller, so this relies on the relay keeping the
  // caller ahead of the callees.
  DevCallRelay::PushToAccounts(server, {accounts.front()}, DevPushFrame(kSid, 5, ack));
  // Tells the clients of the acknowledging account how the call was answered and, by client_type,
  // from which kind of client.
  std::string sync;
  PutU64(&sync, channel_id);
  PutU64(&sync, NowMs());
  sync.push_back(static_cast<char>(type));
  sync.push_back(static_cast<char>(accept));
  sync.push_back(static_cast<char>(from.client_type));
  DevCallRelay::PushToAccounts(server, {from.account}, DevPushFrame(kSid, 12, sync));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevVideoChatService::ToCall(DevServerContext& server, const DevClient& from, uint8_t cid,
                                           WireReader& body) {
  const uint64_t channel_id = body.U64();
  const std::vector<std::string> accounts = relay_.Accounts(channel_id);
  if (accounts.empty())
    return LoopbackAction::Answer(kUnknown);
  std::string push;
  // A hang-up goes out twice, as push 7 with plain fields and as push 11 with a bag: for channel
  // 42 hung up by alice, tags 1 to 3 are "42", "alice" and "hangup".
  if (cid == 6) {
    PutU64(&push, channel_id);
    PutVarStr(&push, from.account);
    PutU64(&push, NowMs());
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 7, push));
    const WireBag notice{{1, std::to_string(channel_id)}, {2, from.account}, {3, "hangup"}};
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 11, WriteBag(notice)));
  } else {
    // Read in this branch alone, since the hang-up body is read no further than the channel id.
    // Push 9 also puts the account first and the channel id last.
    const uint8_t control = body.U8();
    PutVarStr(&push, from.account);
    push.push_back(static_cast<char>(control));
    PutU64(&push, channel_id);
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 9, push));
  }
  return LoopbackAction::Answer(200);
}

LoopbackAction DevVideoChatService::JoinChannel(DevServerContext& server, const DevClient& from, WireReader& body) {
  const std::string name = body.VarStr();
  ReadBag(body);
  body.VarStr();
  std::string reply;
  // Join writes the front of the answer, so the name and the two empty texts must be appended
  // after it. When it fails, whatever is in the reply is discarded.
  if (!Join(server, from, name, &reply))
    return LoopbackAction::Answer(kUnknown);
  PutVarStr(&reply, name);
  PutVarStr(&reply, "");
  PutVarStr(&reply, "");
  return LoopbackAction::Answer(200, reply);
}

}  // namespace testing_support
