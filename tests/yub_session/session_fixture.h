#ifndef TESTS_YUB_SESSION_SESSION_FIXTURE_H_
#define TESTS_YUB_SESSION_SESSION_FIXTURE_H_

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "core/core/property.h"
#include "extension/thread/framework_thread.h"
#include "tests/support/scoped_core_zero.h"
#include "yub_lib/session/session_manager.h"
#include "yub_service/service/msglog/msglog_service.h"
#include "yub_service/service/session/session_service.h"
#include "yub_service/service/sysmsg/sysmsg_service.h"

namespace session_test {

// One report the manager made to the registered host callback or to a call's callback.
struct Report {
  int32_t code = -1;
  Json::Value json;
  int32_t total = -1;
};

// A received one-to-one or team message as the talk road hands it over.
base::core::Property Msg(const std::string& client_id, const std::string& type, const std::string& to,
                         const std::string& from, int64_t time, int32_t msg_type = 0, int32_t status = 1);

// Keeps a numbered thread busy until released, so that everything posted
// meanwhile queues up behind it. With `running` false it only queues the
// hold: the thread stops there once it has run what was posted before.
class HeldThread {
 public:
  explicit HeldThread(int64_t thread, bool running = true);
  ~HeldThread() { Release(); }
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;
  void Release();

 private:
  std::shared_ptr<base::WaitableEvent> release_;
};

// The session thread held (message updates posted meanwhile share batches).
class HeldSessionThread : public HeldThread {
 public:
  HeldSessionThread() : HeldThread(yub::service::kThreadSessionIO) {}
};

// Core 0 logged in as "me" with the session, history and system-message
// stores, the session (105) and message-log (104) threads, and a clean
// SessionManager whose host reports are recorded.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest();
  ~SessionTest() override;

  static yub::SessionManager* manager() { return yub::SessionManager::GetInstance(); }
  // Waits until the work posted to 105 and 104 so far, and what it posted on, has run.
  void Flush();
  // Waits until the work posted to 105 so far has run.
  void FlushSessionThread();
  std::vector<Report> TakeReports();
  yub::SessionManager::ChangeCallback Recorder();
  // The stored row of a session (a default record when absent).
  yub::service::SessionData Stored(const std::string& id, const std::string& type);

  testing_support::ScopedCoreZero core_{"me"};
  yub::service::SessionService* store_ = nullptr;
  yub::service::MsglogService* history_ = nullptr;
  yub::service::SysMsgService* sysmsg_ = nullptr;
  std::vector<yub::service::SessionData> acks_;
  std::vector<std::list<base::core::Property>> remote_deletes_;
  std::mutex lock_;
  std::vector<Report> reports_;

 private:
  std::unique_ptr<nbase::FrameworkThread> msglog_thread_;
  std::unique_ptr<nbase::FrameworkThread> session_thread_;
};

}  // namespace session_test

#endif  // TESTS_YUB_SESSION_SESSION_FIXTURE_H_
