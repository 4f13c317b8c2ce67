/*
 * Answers session-list requests from a table in memory that holds one list per account. OnRequest
 * finds the caller's account through its connection, takes the table lock, has SessionsOf load the
 * list on first use and passes it by reference to the handler for the command. The handlers thus
 * run under a lock their caller holds and must not take it again. Sessions are matched by token
 * text, so the fixture loader and the request reader both put account names through
 * DevAccountName. Changes stay in memory and are not written back to the fixture.
 */
#include "devserver/dev_session_list_service.h"

#include <json/json.h>

#include <algorithm>

#include "devserver/link/loopback_wire.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kNotFound = 404;

// Text with no leading digits reads as 0, which GetList treats as an open bound on either side.
uint64_t Number(const WireBag& bag, uint32_t tag) { return std::strtoull(BagTag(bag, tag).c_str(), nullptr, 10); }

constexpr char kP2PPrefix[] = "p2p|";

// The session token a request names (tag 1 of `bag`): a one-to-one session's
// names an account, in its one form.
std::string RequestToken(const WireBag& bag) {
  const std::string token = BagTag(bag, 1);
  const std::string prefix = kP2PPrefix;
  // Only one-to-one tokens are rewritten; a token such as "team|42" is compared exactly as sent.
  if (token.compare(0, prefix.size(), prefix) != 0)
    return token;
  return prefix + DevAccountName(token.substr(prefix.size()));
}

WireBag SessionBag(const DevSessionListService::Entry& entry, bool with_last_msg) {
  WireBag bag;
  bag[1] = entry.token;
  bag[2] = std::to_string(entry.update_time);
  bag[3] = entry.ext;
  // Without the flag tag 4 is left out of the bag; with it, an entry that has no last message
  // sends the tag empty.
  if (with_last_msg)
    bag[4] = entry.last_msg;
  return bag;
}

}  // namespace

// Builds the text that Get, Update and Delete compare against, so its form must match what
// RequestToken returns. Type 1 with id 42 gives "team|42", type 5 gives "super_team|42".
std::string DevSessionListService::Token(int type, const std::string& id) {
  if (type == 0)
    return kP2PPrefix + DevAccountName(id);
  const char* word = type == 1 ? "team" : type == 5 ? "super_team" : "";
  return std::string(word) + "|" + id;
}

// The reference points into a map node, which stays in place when lists for other accounts are
// added. It must only be used while the caller holds the lock.
std::vector<DevSessionListService::Entry>& DevSessionListService::SessionsOf(DevServerContext& server,
                                                                             const std::string& account) {
  auto it = sessions_.find(account);
  // An existing list is returned even when it is empty, so sessions removed by Delete do not come
  // back from the fixture.
  if (it != sessions_.end())
    return it->second;
  std::vector<Entry>& list = sessions_[account];
  const Json::Value& fixture = server.accounts().FixtureOf("sessions", account);
  for (const Json::Value& item : fixture) {
    Entry entry;
    entry.token = Token(item["type"].asInt(), item["id"].asString());
    entry.update_time = item["update_time"].asUInt64();
    entry.ext = item["ext"].asString();
    if (item.isMember("last_msg")) {
      Json::StreamWriterBuilder writer;
      // Empty indentation makes the writer put the JSON on one line.
      writer["indentation"] = "";
      entry.last_msg = Json::writeString(writer, item["last_msg"]);
    }
    list.push_back(entry);
  }
  return list;
}

LoopbackAction DevSessionListService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<Entry>& sessions = SessionsOf(server, client.account);
  // An exception thrown while a handler reads the body becomes a 414 answer instead of leaving the
  // connection thread.
  try {
    switch (request.cid) {
      case kGetList:
        return GetList(sessions, request);
      case kGet:
        return Get(sessions, request);
      case kUpdate:
        return Update(server, client.account, sessions, request);
      case kDelete:
        return Delete(sessions, request);
      default:
        return LoopbackAction::Answer(kNotFound);
    }
  } catch (const std::exception&) {
    return LoopbackAction::Answer(414);
  }
}

LoopbackAction DevSessionListService::GetList(std::vector<Entry>& sessions, const LoopbackFrame& request) {
  WireReader reader(request.body);
  const WireBag query = ReadBag(reader);
  const uint64_t min_time = Number(query, 1);
  const uint64_t max_time = Number(query, 2);
  const bool with_last_msg = BagTag(query, 3) == "1";
  const long limit = std::strtol(BagTag(query, 4).c_str(), nullptr, 10);
  std::vector<Entry> matching;
  // Both bounds are inclusive and a maximum of 0 means no upper bound: 100 and 200 keep entries at
  // 100 and at 200, while 100 and 0 keep everything from 100 on.
  for (const Entry& entry : sessions)
    if (entry.update_time >= min_time && (max_time == 0 || entry.update_time <= max_time))
      matching.push_back(entry);
  // Newest first, so cutting the list to a page drops the oldest. Entries with equal times come in
  // no fixed order.
  std::sort(matching.begin(), matching.end(),
            [](const Entry& a, const Entry& b) { return a.update_time > b.update_time; });
  // A missing, zero or negative limit means one page with everything. With 5 matches, limit 2
  // sends 2 entries and has_more "1"; limit 0 sends all 5 and "0".
  const size_t page = limit > 0 ? static_cast<size_t>(limit) : matching.size();
  const bool has_more = matching.size() > page;
  if (has_more)
    matching.resize(page);
  // The body is a bag with the has_more flag, then the entry count, then that many session bags;
  // the count must be taken after the cut.
  std::string body = WriteBag({{5, has_more ? "1" : "0"}});
  PutVarint(&body, static_cast<uint32_t>(matching.size()));
  for (const Entry& entry : matching)
    body += WriteBag(SessionBag(entry, with_last_msg));
  return LoopbackAction::Answer(200, body);
}

LoopbackAction DevSessionListService::Get(std::vector<Entry>& sessions, const LoopbackFrame& request) {
  WireReader reader(request.body);
  const std::string token = RequestToken(ReadBag(reader));
  for (const Entry& entry : sessions)
    if (entry.token == token)
      return LoopbackAction::Answer(200, WriteBag(SessionBag(entry, true)));
  return LoopbackAction::Answer(kNotFound);
}

LoopbackAction DevSessionListService::Update(DevServerContext& server, const std::string& account,
                                             std::vector<Entry>& sessions, const LoopbackFrame& request) {
  WireReader reader(request.body);
  const WireBag update = ReadBag(reader);
  const std::string token = RequestToken(update);
  auto it = std::find_if(sessions.begin(), sessions.end(), [&](const Entry& e) { return e.token == token; });
  if (it == sessions.end())
    return LoopbackAction::Answer(kNotFound);
  it->ext = BagTag(update, 3);
  // The time grows with each update even if the clock stands still or lies behind the stored
  // value: with 5000 stored and a clock of 4000 the entry gets 5001.
  it->update_time = std::max(NowMs(), it->update_time + 1);
  // The account's other clients hear of the change.
  const LoopbackFrame push = DevPushFrame(kSid, kChangedPush, WriteBag(SessionBag(*it, true)));
  for (const DevClient& other : server.sessions().OfAccount(account))
    if (other.connection != request.connection)
      server.PushTo(other.connection, push);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevSessionListService::Delete(std::vector<Entry>& sessions, const LoopbackFrame& request) {
  WireReader reader(request.body);
  // An empty body counts as zero tokens and is answered 200 with nothing removed.
  const uint32_t count = reader.AtEnd() ? 0 : reader.Varint();
  for (uint32_t i = 0; i < count; ++i) {
    // Each bag must be read even if its token matches no session, because the next one starts
    // where it ends. An unknown token changes nothing and is no error.
    const std::string token = RequestToken(ReadBag(reader));
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(), [&](const Entry& e) { return e.token == token; }),
                   sessions.end());
  }
  return LoopbackAction::Answer(200);
}

}  // namespace testing_support
