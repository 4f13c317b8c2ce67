/*
 * Keeps the logged-in clients in one list behind a mutex, looked up by connection or by account.
 * Add leaves at most one entry per connection, which Remove and Find rely on when they stop at the
 * first match. Lookups hand out copies, so callers can use them after the lock is released, though
 * a client may have gone by then.
 */
#include "devserver/dev_sessions.h"

#include <algorithm>

#include "devserver/dev_accounts.h"

namespace testing_support {

WireBag DevClient::ToBag() const {
  WireBag bag;
  bag[3] = std::to_string(client_type);
  bag[4] = os;
  bag[5] = mac;
  bag[13] = device_id;
  bag[19] = account;
  bag[38] = custom_tag;
  bag[109] = std::to_string(login_time);
  return bag;
}

void DevSessions::Add(const DevClient& client) {
  std::lock_guard<std::mutex> guard(lock_);
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [&](const DevClient& c) { return c.connection == client.connection; }),
                 clients_.end());
  clients_.push_back(client);
}

bool DevSessions::Remove(int connection, DevClient* removed) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->connection != connection)
      continue;
    // Copied out before the erase, which destroys the entry.
    if (removed)
      *removed = *it;
    clients_.erase(it);
    return true;
  }
  return false;
}

bool DevSessions::Find(int connection, DevClient* out) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const DevClient& client : clients_) {
    if (client.connection == connection) {
      *out = client;
      return true;
    }
  }
  return false;
}

std::vector<DevClient> DevSessions::OfAccount(const std::string& account) const {
  // Only the name asked for is normalised; stored accounts are compared as they are, so Add must
  // be given them in that same form.
  const std::string name = DevAccountName(account);
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<DevClient> out;
  for (const DevClient& client : clients_)
    if (client.account == name)
      out.push_back(client);
  return out;
}

std::vector<DevClient> DevSessions::All() const {
  std::lock_guard<std::mutex> guard(lock_);
  return clients_;
}

}  // namespace testing_support
