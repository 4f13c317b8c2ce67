#include "tests/yub_session/session_fixture.h"

#include "base/synchronization/waitable_event.h"
#include "core/core/global_config.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/msglog/msglog_manager.h"

namespace session_test {

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(yub::ParseJsonString(text, value)) << text;
  return value;
}

void WaitFor(int64_t thread) {
  base::WaitableEvent done(false, false);
  if (nbase::ThreadManager::PostTask(thread, [&done] { done.Signal(); }))
    done.Wait();
}

}  // namespace

base::core::Property Msg(const std::string& client_id, const std::string& type, const std::string& to,
                         const std::string& from, int64_t time, int32_t msg_type, int32_t status) {
  base::core::Property msg;
  msg.put_string(0, type);
  msg.put_string(1, to);
  msg.put_string(2, from);
  msg.put_uint64(7, static_cast<uint64_t>(time));
  msg.put_int32(8, msg_type);
  msg.put_string(9, "body of " + client_id);
  msg.put_string(11, client_id);
  msg.put_int32(1000, status);
  msg.put_int32(1001, 0);
  return msg;
}

HeldThread::HeldThread(int64_t thread, bool running) : release_(std::make_shared<base::WaitableEvent>(true, false)) {
  // The task owns the events: it may still be leaving Wait() when this object
  // is gone.
  auto started = std::make_shared<base::WaitableEvent>(false, false);
  auto release = release_;
  EXPECT_TRUE(nbase::ThreadManager::PostTask(thread, [started, release] {
    started->Signal();
    release->Wait();
  }));
  if (running)
    started->Wait();
}

void HeldThread::Release() { release_->Signal(); }

SessionTest::SessionTest()
    : msglog_thread_(base::extension::CreateFrameworkThread(yub::service::kThreadMsglogIO, "msglog")),
      session_thread_(base::extension::CreateFrameworkThread(yub::service::kThreadSessionIO, "session")) {
  store_ = new yub::service::SessionService();
  history_ = new yub::service::MsglogService();
  sysmsg_ = new yub::service::SysMsgService();
  EXPECT_TRUE(core_.core()->RegisterService(store_));
  EXPECT_TRUE(core_.core()->RegisterService(history_));
  EXPECT_TRUE(core_.core()->RegisterService(sysmsg_));
  EXPECT_TRUE(msglog_thread_->Start());
  EXPECT_TRUE(session_thread_->Start());
  msglog_thread_->WaitUntilThreadStarted();
  session_thread_->WaitUntilThreadStarted();
  manager()->Init();
  manager()->SetHostChangeCallback([this](int32_t code, const std::string& json, int32_t total) {
    std::lock_guard<std::mutex> hold(lock_);
    reports_.push_back({code, Parse(json), total});
  });
  yub::SessionTalkHooks hooks;
  hooks.set_session_ack = [this](const yub::service::SessionData& session) {
    std::lock_guard<std::mutex> hold(lock_);
    acks_.push_back(session);
  };
  hooks.del_remote_session_list = [this](const std::list<base::core::Property>& sessions) {
    std::lock_guard<std::mutex> hold(lock_);
    remote_deletes_.push_back(sessions);
  };
  hooks.is_msg_sending = [](const std::string& id) { return id == "still-sending"; };
  manager()->SetTalkHooks(hooks);
  yub::MsglogManager::GetInstance()->SetSessionFollowUp(yub::SessionManager::MakeMsglogFollowUp());
}

SessionTest::~SessionTest() {
  Flush();
  manager()->SetHostChangeCallback(nullptr);
  manager()->SetTalkHooks(yub::SessionTalkHooks());
  manager()->SetBadgeCallback(nullptr);
  yub::MsglogManager::GetInstance()->SetSessionFollowUp(nullptr);
  session_thread_->Stop();
  msglog_thread_->Stop();
  manager()->Init();
  auto* config = base::core::GlobalConfig::GetInstance();
  config->team_notification_unread_count_ = false;
  config->reset_unread_count_when_recall_ = false;
}

void SessionTest::Flush() {
  // Work hops 105 -> 104 -> 105 at most (list query, then its write-back).
  for (int round = 0; round < 3; ++round) {
    WaitFor(yub::service::kThreadSessionIO);
    WaitFor(yub::service::kThreadMsglogIO);
  }
}

void SessionTest::FlushSessionThread() { WaitFor(yub::service::kThreadSessionIO); }

std::vector<Report> SessionTest::TakeReports() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<Report> out;
  out.swap(reports_);
  return out;
}

yub::SessionManager::ChangeCallback SessionTest::Recorder() {
  return [this](int32_t code, const std::string& json, int32_t total, const std::string&) {
    std::lock_guard<std::mutex> hold(lock_);
    reports_.push_back({code, Parse(json), total});
  };
}

yub::service::SessionData SessionTest::Stored(const std::string& id, const std::string& type) {
  yub::service::SessionData data;
  (void)store_->QuerySessionDataById(id, type, data);
  return data;
}

}  // namespace session_test
