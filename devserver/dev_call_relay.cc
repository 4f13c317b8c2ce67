#include "devserver/dev_call_relay.h"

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
  for (const std::string& callee : it->second.callees)
    if (callee != it->second.caller)
      accounts.push_back(callee);
  return accounts;
}

uint64_t DevCallRelay::CreateChannel(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  Channel& channel = channels_[name];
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
  it->second.members[it->second.members.size() + 1] = account;
  *after = it->second;
  return true;
}

void DevCallRelay::PushToAccounts(DevServerContext& server, const std::vector<std::string>& accounts,
                                  const LoopbackFrame& push) {
  std::set<std::string> done;
  for (const std::string& account : accounts)
    if (done.insert(account).second)
      for (const DevClient& client : server.sessions().OfAccount(account))
        server.PushTo(client.connection, push);
}

}  // namespace testing_support
