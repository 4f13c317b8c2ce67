#ifndef TESTS_YUB_USER_USER_SERVICE_FIXTURE_H_
#define TESTS_YUB_USER_USER_SERVICE_FIXTURE_H_

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "support/scoped_core_zero.h"
#include "tests/yub_user/store_thread.h"
#include "yub_service/service/user/user_service.h"

namespace yub_user_test {

// The bytes a body writes.
std::string Bytes(const nbase::Marshallable& body);

// A Property from (tag, text) pairs.
base::core::Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags);

// The user service with the name-card batches it sent recorded (as their
// answers or refusals come back).
class RecordingUserService : public yub::service::UserService {
 public:
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;
  std::vector<std::set<std::string>> batches();

 private:
  std::mutex lock_;
  std::vector<std::set<std::string>> batches_;
};

// Core 0 with its document loaded, its core thread running (not logged in,
// so every request is refused at once with 20001), the user-info thread, and
// the user service registered (its data sets and user_info.db open).
class UserServiceTest : public ::testing::Test {
 protected:
  UserServiceTest();
  ~UserServiceTest() override;

  RecordingUserService* service() const { return service_; }
  base::core::IYubCore* core() const { return core_->core(); }
  // Runs a frame of service 3 through OnPacket on the core thread, as the core would.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200);
  // Runs the answer of `request` through OnWaitablePacket as the core would.
  template <typename Request, typename Answer>
  bool Reply(const yub::service::UserService::UserCommand<Request, Answer>& command, const std::string& body,
             uint16_t res, const Request& request, const yub::service::UserServiceCallback& callback) {
    yub::service::UserService* service = service_;
    return Reply(command.cid, body, res,
                 yub::service::AnswerCallback(service, command, std::make_shared<const Request>(request), callback));
  }
  // Runs a frame of `cid` through OnWaitablePacket with `callback` as what
  // waited for it, on the core thread.
  bool Reply(uint8_t cid, const std::string& body, uint16_t res, const base::core::CoreCallback& callback);
  // Runs `task` on the core thread and waits for it; rethrows what it throws.
  void RunOnCore(const std::function<void()>& task);
  // Waits for what is queued on the core thread and for what those tasks
  // queued in turn (a refusal of the core comes in a task its send posted).
  void FlushCore();
  void FlushStore() { uinfo_thread_.Flush(); }

  // The stored relation item of `accid`; empty when there is none.
  base::core::Property Relation(const std::string& accid);
  std::list<base::core::Property> Relations();

  StoreThread uinfo_thread_{106, "uinfo io"};
  std::unique_ptr<testing_support::ScopedCoreZero> core_;
  RecordingUserService* service_ = nullptr;
};

}  // namespace yub_user_test

#endif  // TESTS_YUB_USER_USER_SERVICE_FIXTURE_H_
