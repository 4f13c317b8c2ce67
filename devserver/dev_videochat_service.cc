#include "devserver/dev_videochat_service.h"

#include <exception>

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kUnknown = 404;
constexpr uint16_t kUnreadable = 414;

}  // namespace

LoopbackAction DevVideoChatService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireReader body(request.body);
  try {
    switch (request.cid) {
      case 1:
        return Start(server, client, body);
      case 3: {
        body.U8();
        const std::vector<std::string> texts = ReadTextList(body);
        body.U64();
        std::string reply;
        PutTextList(&reply, texts);
        return LoopbackAction::Answer(200, reply);
      }
      case 4:
        return CalleeAck(server, client, body);
      case 6:
      case 8:
        return ToCall(server, client, request.cid, body);
      case 10: {
        const uint64_t channel_id = body.U64();
        return LoopbackAction::Answer(relay_.Accounts(channel_id).empty() ? kUnknown : 200);
      }
      case 13:
        return CreateChannel(body);
      case 14:
        return JoinChannel(server, client, body);
      case 16:
        return LoopbackAction::Answer(200);
      default:
        return LoopbackAction::Answer(kUnknown);
    }
  } catch (const std::exception&) {
    return LoopbackAction::Answer(kUnreadable);
  }
}

LoopbackAction DevVideoChatService::Start(DevServerContext& server, const DevClient& from, WireReader& body) {
  const uint8_t type = body.U8();
  const std::vector<std::string> callees = ReadTextList(body);
  const std::string text1 = body.VarStr();
  const std::string text2 = body.VarStr();
  const WireBag property = ReadBag(body);
  const std::string text3 = body.VarStr();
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
  DevCallRelay::PushToAccounts(server, {accounts.front()}, DevPushFrame(kSid, 5, ack));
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
  if (cid == 6) {
    PutU64(&push, channel_id);
    PutVarStr(&push, from.account);
    PutU64(&push, NowMs());
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 7, push));
    const WireBag notice{{1, std::to_string(channel_id)}, {2, from.account}, {3, "hangup"}};
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 11, WriteBag(notice)));
  } else {
    const uint8_t control = body.U8();
    PutVarStr(&push, from.account);
    push.push_back(static_cast<char>(control));
    PutU64(&push, channel_id);
    DevCallRelay::PushToAccounts(server, accounts, DevPushFrame(kSid, 9, push));
  }
  return LoopbackAction::Answer(200);
}

LoopbackAction DevVideoChatService::CreateChannel(WireReader& body) {
  std::string reply;
  PutU64(&reply, relay_.CreateChannel(body.VarStr()));
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevVideoChatService::JoinChannel(DevServerContext& server, const DevClient& from, WireReader& body) {
  const std::string name = body.VarStr();
  ReadBag(body);
  body.VarStr();
  DevCallRelay::Channel joined;
  std::vector<std::string> others;
  if (!relay_.JoinChannel(name, from.account, &others, &joined))
    return LoopbackAction::Answer(kUnknown);
  std::string reply;
  PutU64(&reply, joined.id);
  PutU64(&reply, NowMs());
  PutIdMap(&reply, joined.members);
  PutVarStr(&reply, name);
  PutVarStr(&reply, "");
  PutVarStr(&reply, "");
  std::string push;
  PutU64(&push, joined.id);
  PutIdMap(&push, {{joined.members.size(), from.account}});
  DevCallRelay::PushToAccounts(server, others, DevPushFrame(kSid, 15, push));
  return LoopbackAction::Answer(200, reply);
}

}  // namespace testing_support
