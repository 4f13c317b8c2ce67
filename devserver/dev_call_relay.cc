/*
 * Keeps calls and named channels in memory and answers the requests that both kinds of relay
 * service share. OnRequest checks the login, offers the command to the kind's OnCall and then
 * tries the shared commands. Calls and channels draw their ids from one counter under one lock, so
 * an id never stands for both. Join pushes from copies, after the lock has been released.
 */
#include "devserver/dev_call_relay.h"

#include <exception>
#include <set>

namespace testing_support {

void PutTextList(std::string* out, const std::vector<std::string>& texts) {
  PutVarint(out, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    PutVarStr(out, text);
}

std::vector<std::string> ReadTextList(WireReader& reader) {
  std::vector<std::string> texts;
  for (uint32_t count = reader.Varint(); count > 0; --count)
    texts.push_back(reader.VarStr());
  return texts;
}

void PutIdMap(std::string* out, const std::map<uint64_t, std::string>& map) {
  PutVarint(out, static_cast<uint32_t>(map.size()));
  for (const auto& entry : map) {
    PutVarStr(out, entry.second);
    PutU64(out, entry.first);
  }
}

uint64_t DevCallRelay::StartCall(const std::string& caller, const std::vector<std::string>& callees) {
  std::lock_guard<std::mutex> hold(lock_);
  const uint64_t id = next_id_++;
  calls_[id] = Call{caller, callees};
  return id;
}

std::vector<std::string> DevCallRelay::Accounts(uint64_t channel_id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = calls_.find(channel_id);
  if (it == calls_.end())
    return {};
  std::vector<std::string> accounts{it->second.caller};
  // A caller who is also among the callees is listed once: caller "a" with callees "a" and "b"
  // gives "a", "b".
  for (const std::string& callee : it->second.callees)
    if (callee != it->second.caller)
      accounts.push_back(callee);
  return accounts;
}

uint64_t DevCallRelay::CreateChannel(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  Channel& channel = channels_[name];
  // Id 0 marks an entry that the lookup above has just made, so the counter has to start above 0.
  // A name that already has a channel gets the same id again.
  if (channel.id == 0)
    channel.id = next_id_++;
  return channel.id;
}

bool DevCallRelay::JoinChannel(const std::string& name, const std::string& account, std::vector<std::string>* before,
                               Channel* after) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = channels_.find(name);
  if (it == channels_.end())
    return false;
  for (const auto& member : it->second.members)
    before->push_back(member.second);
  // The uid is the member count plus one, so the third to join gets 3. Members are not removed,
  // which keeps the numbers unique; an account that joins twice holds two uids.
  it->second.members[it->second.members.size() + 1] = account;
  *after = it->second;
  return true;
}

void DevCallRelay::PushToAccounts(DevServerContext& server, const std::vector<std::string>& accounts,
                                  const LoopbackFrame& push) {
  // An account named twice in the list gets the push once on each of its clients, not twice.
  std::set<std::string> done;
  for (const std::string& account : accounts)
    if (done.insert(account).second)
      for (const DevClient& client : server.sessions().OfAccount(account))
        server.PushTo(client.connection, push);
}

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kUnreadable = 414;

}  // namespace

LoopbackAction DevCallService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireReader body(request.body);
  try {
    if (std::optional<LoopbackAction> answer = OnCall(server, client, request.cid, body))
      return *answer;
    // OnCall had the same reader, so a kind that returns nothing must leave the body unread, or
    // the name below would be read from the wrong place.
    if (request.cid == 13) {
      std::string reply;
      PutU64(&reply, relay_.CreateChannel(body.VarStr()));
      return LoopbackAction::Answer(200, reply);
    }
    return LoopbackAction::Answer(request.cid == 16 ? 200 : kUnknown);
  } catch (const std::exception&) {
    return LoopbackAction::Answer(kUnreadable);
  }
}

bool DevCallService::Join(DevServerContext& server, const DevClient& from, const std::string& name,
                          std::string* reply) {
  DevCallRelay::Channel joined;
  std::vector<std::string> others;
  if (!relay_.JoinChannel(name, from.account, &others, &joined))
    return false;
  PutU64(reply, joined.id);
  PutU64(reply, NowMs());
  PutIdMap(reply, joined.members);
  std::string push;
  PutU64(&push, joined.id);
  // The newcomer's uid equals the size of the copied member map: with two accounts already in, the
  // push carries the number 3 and the new account.
  PutIdMap(&push, {{joined.members.size(), from.account}});
  DevCallRelay::PushToAccounts(server, others, DevPushFrame(sid_, 15, push));
  return true;
}

}  // namespace testing_support
