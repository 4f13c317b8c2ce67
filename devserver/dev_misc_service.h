#ifndef DEVSERVER_DEV_MISC_SERVICE_H_
#define DEVSERVER_DEV_MISC_SERVICE_H_

// Service 6 of the development server: the server's time, upload tokens by
// scene (50 per request, each naming the bucket, a fresh object and a token
// the object store accepts), the commit of an uploaded SDK-log URL, the
// message-history backup records (register, list, delete), the origin of a
// safe URL (the URL without its "_im_url" mark) and the address and MD5 of
// the client-side word list it serves. Runs on the
// connection threads; its tables have their own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_antispam_list.h"
#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevServer;

class DevMiscService : public DevService {
 public:
  static constexpr uint8_t kSid = 6;
  static constexpr uint8_t kGetUlkToken = 1;
  static constexpr uint8_t kNotifySDKLogUpload = 3;
  static constexpr uint8_t kNotifyCmd = 16;
  static constexpr uint8_t kCommitSDKLogUrl = 4;
  static constexpr uint8_t kTransAudio = 5;
  static constexpr uint8_t kSyncAntispam = 17;
  static constexpr uint8_t kBackupUpload = 19;
  static constexpr uint8_t kBackupList = 20;
  static constexpr uint8_t kBackupDelete = 21;
  static constexpr uint8_t kSafeUrlToOrigin = 22;
  static constexpr uint8_t kServerTime = 23;
  static constexpr char kBucket[] = "devbucket";

  // What one issued token grants.
  struct Grant {
    std::string account;
    std::string scene;
    std::string bucket;
    std::string object;
  };

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // The server time the next answers carry; 0 (default): the clock.
  void SetServerTime(uint64_t ms);
  // The grant of an issued token; false for a token never issued.
  bool FindGrant(const std::string& token, Grant* grant) const;
  // Scene tags of the token requests, in order.
  std::vector<std::string> token_scenes() const;
  std::vector<std::string> committed_log_urls() const;
  // The text command 5 answers for an audio request: "mime|samp|url|dur".
  static std::string AudioText(const WireBag& audio);
  // The push that asks the clients of `account` for their logs; how many
  // connections it went to.
  static int AskForLogs(DevServer& server, const std::string& account);
  // The command push (tag 1 the command text) to the clients of `account`;
  // how many connections it went to.
  static int PushCommand(DevServer& server, const std::string& account, const std::string& command);
  // Grants `account` the upload of `object` under `scene`: the token record
  // (bucket 1, object 2, token 3), as a token answer carries it.
  WireBag GrantObject(const std::string& account, const std::string& scene, const std::string& object);
  // The word list command 17 announces (404 while none is published).
  DevAntispamList& antispam() { return antispam_; }

 private:
  std::string IssueTokens(const std::string& account, uint32_t count, const WireBag& scene);
  LoopbackAction ListBackups(const std::string& account);

  mutable std::mutex lock_;
  uint64_t server_time_ = 0;
  uint64_t next_object_ = 1;
  std::map<std::string, Grant> grants_;  // token -> grant
  std::vector<std::string> token_scenes_;
  std::vector<std::string> log_urls_;
  // Backup records per account, by id.
  std::map<std::string, std::map<uint64_t, WireBag>> backups_;
  uint64_t next_backup_ = 1;
  DevAntispamList antispam_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_MISC_SERVICE_H_
