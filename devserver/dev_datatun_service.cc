/*
 * Relays tunnel set-up, acknowledgement, control data and close between the accounts of a channel.
 * Requests enter through OnCall, which picks a step by command; the step reads the body in wire
 * order, asks the relay for the channel's accounts, and builds the pushes before returning the
 * answer. The channel id made at creation ties the later commands to the tunnel, and an id without
 * accounts is answered as unknown.
 */
#include "devserver/dev_datatun_service.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

std::optional<LoopbackAction> DevDataTunService::OnCall(DevServerContext& server, const DevClient& from, uint8_t cid,
                                                        WireReader& body) {
  switch (cid) {
    case 1:
      return Create(server, from, body);
    case 2: {
      std::string reply;
      // Echoes the list it was sent; the number after it is read but plays no part in the reply.
      PutTextList(&reply, ReadTextList(body));
      body.U64();
      return LoopbackAction::Answer(200, reply);
    }
    case 4:
      return CalleeAck(server, from, body);
    case 8:
    case 10:
      return ToTunnel(server, from, cid, body);
    case 14:
      return JoinChannel(server, from, body);
    default:
      // No answer from here: the caller of OnCall decides what becomes of the command. Command 13
      // takes this way too.
      return std::nullopt;
  }
}

LoopbackAction DevDataTunService::Create(DevServerContext& server, const DevClient& from, WireReader& body) {
  // The reads must keep this order, as the body has no field names. Only the first list names
  // accounts to be called; the second is just returned to the creator.
  const std::vector<std::string> callees = DevAccountNames(ReadTextList(body));
  const std::vector<std::string> others = ReadTextList(body);
  const std::string text1 = body.VarStr();
  const std::string text2 = body.VarStr();
  const WireBag property = ReadBag(body);
  const uint64_t channel_id = relay_.StartCall(from.account, callees);
  // Taken once, so that the reply and the push carry the same time.
  const uint64_t now = NowMs();
  std::string reply;
  PutU64(&reply, channel_id);
  PutU64(&reply, now);
  PutU64(&reply, 0);
  PutVarint(&reply, 1);
  reply += WriteBag(property);
  PutTextList(&reply, others);
  PutIdMap(&reply, {{channel_id, from.account}});
  reply.push_back(1);
  PutVarStr(&reply, text1);

  // Differs from the reply: it names the caller, carries the second text, which the reply leaves
  // out, and holds the property bag twice.
  std::string push;
  PutU64(&push, now);
  PutVarStr(&push, from.account);
  PutU64(&push, channel_id);
  PutVarint(&push, 1);
  push += WriteBag(property);
  PutIdMap(&push, {{channel_id, from.account}});
  push.push_back(1);
  PutVarStr(&push, text1);
  PutU64(&push, 0);
  PutVarStr(&push, text2);
  push += WriteBag(property);
  DevCallRelay::PushToAccounts(server, callees, DevPushFrame(kSid, 3, push));
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevDataTunService::CalleeAck(DevServerContext& server, const DevClient& from, WireReader& body) {
  const uint64_t channel_id = body.U64();
  const uint8_t accept = body.U8();
  const std::vector<std::string> accounts = relay_.Accounts(channel_id);
  // An empty list means the relay does not know the channel. The check must come before front()
  // below, which is undefined on an empty vector.
  if (accounts.empty())
    return LoopbackAction::Answer(kUnknown);
  std::string ack;
  PutU64(&ack, channel_id);
  PutVarStr(&ack, from.account);
  ack.push_back(static_cast<char>(accept));
  // The first account is taken to be the caller, whom Create hands to StartCall ahead of the
  // callees. The accept byte is passed on as received, so a refusal travels the same way.
  DevCallRelay::PushToAccounts(server, {accounts.front()}, DevPushFrame(kSid, 5, ack));
  std::string sync;
  PutU64(&sync, channel_id);
  PutU64(&sync, NowMs());
  sync.push_back(static_cast<char>(accept));
  sync += WriteBag({{1, from.account}});
  DevCallRelay::PushToAccounts(server, {from.account}, DevPushFrame(kSid, 6, sync));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevDataTunService::ToTunnel(DevServerContext& server, const DevClient& from, uint8_t cid,
                                           WireReader& body) {
  const uint64_t channel_id = body.U64();
  // The list is not narrowed below, so a sender that belongs to the tunnel has its own account
  // pushed to as well.
  const std::vector<std::string> accounts = relay_.Accounts(channel_id);
  if (accounts.empty())
    return LoopbackAction::Answer(kUnknown);
  std::string push;
  if (cid == 8) {
    PutU64(&push, channel_id);
    PutU64(&push, NowMs());
    PutVarStr(&push, from.account);
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 9, push));
    // The second push of a close names the channel as text: id 42 is eight binary bytes in push 9
    // and the string "42" under key 1 here.
    const WireBag finished{{1, std::to_string(channel_id)}, {2, from.account}};
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 12, WriteBag(finished)));
  } else {
    const uint8_t byte = body.U8();
    const std::string data = body.VarStr();
    PutVarStr(&push, from.account);
    push.push_back(static_cast<char>(byte));
    PutVarStr(&push, data);
    // The channel id comes first in the request but last in this push; the byte and the data go
    // through unchanged.
    PutU64(&push, channel_id);
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 11, push));
  }
  return LoopbackAction::Answer(200);
}

LoopbackAction DevDataTunService::JoinChannel(DevServerContext& server, const DevClient& from, WireReader& body) {
  const std::string name = body.VarStr();
  std::string reply;
  // Join writes the start of the reply, so the bag and the name have to be appended after it.
  if (!Join(server, from, name, &reply))
    return LoopbackAction::Answer(kUnknown);
  reply += WriteBag({{1, name}});
  PutVarStr(&reply, name);
  return LoopbackAction::Answer(200, reply);
}

}  // namespace testing_support
