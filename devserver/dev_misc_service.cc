/*
 * Answers a set of small, mostly independent requests of logged-in clients and offers calls to
 * push commands to them and to look at what they sent. IssueTokens and GrantObject record a Grant
 * for each token they hand out, which FindGrant later resolves. The switch in OnRequest takes
 * lock_ case by case and not once at the top, because IssueTokens and ListBackups lock it
 * themselves and std::mutex cannot be locked twice by one thread.
 */
#include "devserver/dev_misc_service.h"

#include <algorithm>

#include "devserver/dev_server.h"
#include "support/hex.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
// A client asks for 50; more than this is not handed out at once.
constexpr uint32_t kMostTokensPerRequest = 200;

// A safe URL's origin: the URL without its "_im_url" parameter; empty for a
// URL that is not safe.
std::string OriginOf(const std::string& safe) {
  // "p?a=1&_im_url=1&b=2" becomes "p?a=1&b=2", and "p?_im_url=1" becomes "p" without a dangling
  // question mark.
  const size_t mark = safe.find('?');
  if (mark == std::string::npos)
    return std::string();
  std::string kept;
  bool marked = false;
  size_t start = mark + 1;
  // After the last piece start is size + 1, which ends the loop; start equal to size is still an
  // empty piece and is skipped below.
  while (start <= safe.size()) {
    size_t end = safe.find('&', start);
    if (end == std::string::npos)
      end = safe.size();
    const std::string piece = safe.substr(start, end - start);
    start = end + 1;
    // The "=" is part of the match, so a bare "_im_url" does not mark the URL as safe.
    if (piece.compare(0, 8, "_im_url=") == 0) {
      marked = true;
      continue;
    }
    if (!piece.empty())
      kept += (kept.empty() ? "" : "&") + piece;
  }
  if (!marked)
    return std::string();
  return safe.substr(0, mark) + (kept.empty() ? "" : "?" + kept);
}

}  // namespace

LoopbackAction DevMiscService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireReader body(request.body);
  switch (request.cid) {
    case kServerTime: {
      std::string time;
      std::lock_guard<std::mutex> hold(lock_);
      // A server_time_ of 0 means that no time was set and the real clock is used.
      PutU64(&time, server_time_ ? server_time_ : NowMs());
      return LoopbackAction::Answer(200, time);
    }
    case kGetUlkToken: {
      const uint32_t count = body.U32();
      const WireBag scene = ReadBag(body);
      return LoopbackAction::Answer(200, IssueTokens(client.account, count, scene));
    }
    case kCommitSDKLogUrl: {
      const std::string url = body.VarStr();
      std::lock_guard<std::mutex> hold(lock_);
      log_urls_.push_back(url);
      return LoopbackAction::Answer(200);
    }
    case kTransAudio: {
      const WireBag audio = ReadBag(body);
      // Tag 2 is required; without it there is nothing to answer for and the request fails with
      // 414.
      if (BagTag(audio, 2).empty())
        return LoopbackAction::Answer(414);
      std::string text;
      PutVarStr(&text, AudioText(audio));
      return LoopbackAction::Answer(200, text);
    }
    case kBackupUpload: {
      WireBag record = ReadBag(body);
      std::lock_guard<std::mutex> hold(lock_);
      // Ids come from one counter for all accounts. Tag 7 is overwritten with the id, and the
      // reply returns the record so the client learns it.
      const uint64_t id = next_backup_++;
      record[7] = std::to_string(id);
      backups_[client.account][id] = record;
      return LoopbackAction::Answer(200, WriteBag(record));
    }
    case kBackupList:
      (void)ReadBag(body);
      return ListBackups(client.account);
    case kBackupDelete: {
      const uint64_t id = body.U64();
      std::lock_guard<std::mutex> hold(lock_);
      // Looks only among the caller's own backups. An id that is not there, or was deleted before,
      // still gets a 200.
      backups_[client.account].erase(id);
      return LoopbackAction::Answer(200, WriteBag(WireBag()));
    }
    case kSafeUrlToOrigin: {
      const std::string origin = OriginOf(BagTag(ReadBag(body), 0));
      if (origin.empty())
        return LoopbackAction::Answer(404);
      WireBag reply;
      reply[1] = origin;
      return LoopbackAction::Answer(200, WriteBag(reply));
    }
    case kSyncAntispam: {
      WireBag announcement;
      if (!antispam_.Announcement(&announcement[2], &announcement[3]))
        return LoopbackAction::Answer(404);
      return LoopbackAction::Answer(200, WriteBag(announcement));
    }
    default:
      return LoopbackAction::Answer(404);
  }
}

std::string DevMiscService::IssueTokens(const std::string& account, uint32_t count, const WireBag& scene) {
  // A request for 500 gets 200; the count written to the reply is the reduced one, so it matches
  // the records that follow.
  count = std::min(count, kMostTokensPerRequest);
  const std::string scene_tag = BagTag(scene, 8);
  const std::string survival = BagTag(scene, 7);
  std::string reply;
  PutVarint(&reply, count);
  std::lock_guard<std::mutex> hold(lock_);
  // Noted once per request, not per token, and also when the count is 0.
  token_scenes_.push_back(scene_tag);
  for (uint32_t i = 0; i < count; ++i) {
    // The running number keeps object names apart even if the random part repeats.
    Grant grant{account, scene_tag, kBucket, "obj-" + std::to_string(next_object_++) + "-" + RandomHex(4)};
    const std::string token = RandomHex(16);
    WireBag record;
    record[1] = grant.bucket;
    record[2] = grant.object;
    record[3] = token;
    record[7] = survival.empty() ? "0" : survival;
    record[9] = "";
    reply += WriteBag(record);
    // Has to be the last step, since moving the grant empties the strings the record was filled
    // from.
    grants_.emplace(token, std::move(grant));
  }
  return reply;
}

// Makes a single grant as IssueTokens does, but for an object name the caller chooses, and leaves
// token_scenes_ alone.
WireBag DevMiscService::GrantObject(const std::string& account, const std::string& scene, const std::string& object) {
  const std::string token = RandomHex(16);
  WireBag record;
  record[1] = kBucket;
  record[2] = object;
  record[3] = token;
  record[7] = "0";
  record[9] = "";
  std::lock_guard<std::mutex> hold(lock_);
  grants_.emplace(token, Grant{account, scene, kBucket, object});
  return record;
}

LoopbackAction DevMiscService::ListBackups(const std::string& account) {
  std::string reply;
  std::lock_guard<std::mutex> hold(lock_);
  // An account without backups gets an empty entry here and a count of 0. The reference points
  // into the table, so lock_ must be held until the loop ends.
  const auto& records = backups_[account];
  PutVarint(&reply, static_cast<uint32_t>(records.size()));
  for (const auto& entry : records)
    reply += WriteBag(entry.second);
  return LoopbackAction::Answer(200, reply);
}

// No speech is recognized: the text is built from the request's own tags, such as "a|b|c|d", so
// the answer can be predicted from the request.
std::string DevMiscService::AudioText(const WireBag& audio) {
  return BagTag(audio, 0) + "|" + BagTag(audio, 1) + "|" + BagTag(audio, 2) + "|" + BagTag(audio, 3);
}

// The push has an empty body; its command id alone asks for the upload. Returns what PushToAccount
// returns.
int DevMiscService::AskForLogs(DevServer& server, const std::string& account) {
  return server.PushToAccount(account, DevPushFrame(kSid, kNotifySDKLogUpload, std::string()));
}

int DevMiscService::PushCommand(DevServer& server, const std::string& account, const std::string& command) {
  WireBag bag;
  bag[1] = command;
  return server.PushToAccount(account, DevPushFrame(kSid, kNotifyCmd, WriteBag(bag)));
}

// Fixes the time that kServerTime answers; it does not advance by itself, and 0 goes back to the
// real clock.
void DevMiscService::SetServerTime(uint64_t ms) {
  std::lock_guard<std::mutex> hold(lock_);
  server_time_ = ms;
}

// Copies the grant out under the lock, so the caller holds nothing that points into the table. A
// token is not used up by the lookup, and on false the output is left as it was.
bool DevMiscService::FindGrant(const std::string& token, Grant* grant) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = grants_.find(token);
  if (it == grants_.end())
    return false;
  *grant = it->second;
  return true;
}

// Returned by value, because a reference would be read after the lock is released while clients
// may still be adding entries.
std::vector<std::string> DevMiscService::token_scenes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return token_scenes_;
}

// A copy in the order the URLs were committed, with repeated ones kept.
std::vector<std::string> DevMiscService::committed_log_urls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return log_urls_;
}

}  // namespace testing_support
