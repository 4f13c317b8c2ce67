#ifndef DEVSERVER_DEV_DOCTRANS_SERVICE_H_
#define DEVSERVER_DEV_DOCTRANS_SERVICE_H_

// Document transcoding on service 6 of the development server (commands 7,
// 9, 10 and 11; the misc service answers the rest of the id). A token request
// becomes a record in state 1 and a grant of the source object ("<id>.pdf"
// and so on) in the object store; a test then finishes the document: its page
// pictures go into the object store under the record's URL prefix and the
// record is pushed (command 8) to its account. Runs on the connection
// threads (requests) and the test's thread (scripting); one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevServer;

class DevDocTransService : public DevService {
 public:
  static constexpr uint8_t kSid = 6;
  static constexpr uint8_t kToken = 7;
  static constexpr uint8_t kNotify = 8;
  static constexpr uint8_t kInfo = 9;
  static constexpr uint8_t kList = 10;
  static constexpr uint8_t kDelete = 11;
  static constexpr int kStateTranscoding = 1;
  static constexpr int kStateDone = 3;
  static constexpr char kScene[] = "yub_doc_trans";

  uint8_t sid() const override { return kSid; }
  bool OwnsCommand(uint8_t cid) const override;
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // Stores `pages` pictures of `quality` for a document whose source is in
  // the store, sets its prefix, page count, variants and `state`, and pushes
  // the record to its account; false for an unknown id or a missing source.
  [[nodiscard]] bool Finish(DevServer& server, const std::string& id, int pages, int quality = 2,
                            int state = kStateDone);
  // Sets a record's state without a push; false for an unknown id.
  [[nodiscard]] bool SetState(const std::string& id, int state);
  // Ids of `account`'s records, oldest first.
  std::vector<std::string> ids(const std::string& account) const;

 private:
  struct Doc {
    std::string account;
    uint64_t order = 0;
    WireBag record;
  };

  LoopbackAction IssueToken(DevServerContext& server, const std::string& account, const WireBag& request);
  LoopbackAction List(const std::string& account, const WireBag& request) const;

  mutable std::mutex lock_;
  uint64_t next_ = 1;
  std::map<std::string, Doc> docs_;  // by id
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_DOCTRANS_SERVICE_H_
