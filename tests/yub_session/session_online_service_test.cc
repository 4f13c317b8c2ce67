#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "devserver/link/loopback_wire.h"
#include "support/scoped_core_zero.h"
#include "tests/yub_user/store_thread.h"
#include "yub_service/service/session_online_service/session_online_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using testing_support::PutVarint;
using testing_support::WriteBag;
using yub::service::SessionOnlineService;

class SessionOnlineServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = new SessionOnlineService;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
  }

  testing_support::ScopedCoreZero core_{"alice"};
  yub_user_test::StoreThread core_thread_{yub::service::kThreadCore, "core"};
  SessionOnlineService* service_ = nullptr;  // owned by the core
};

// Its answers come back to the talk service's id: with no talk service
// registered every request is answered at once with 20001.
TEST_F(SessionOnlineServiceTest, WithoutATalkServiceEachRequestIsRefusedOnce) {
  int list = 0;
  int one = 0;
  int updated = 0;
  int32_t code = 0;
  service_->Invoke_GetSessionList({}, [&](const yub::service::QuerySessionOnLineListResponseParam& answer) {
    ++list;
    code = answer.res_code;
  });
  EXPECT_EQ(code, base::core::ResultNotLoggedIn);
  service_->Invoke_GetSession({}, [&](const yub::service::QuerySessionOnLineResponseParam& answer) {
    ++one;
    code = answer.res_code;
  });
  EXPECT_EQ(code, base::core::ResultNotLoggedIn);
  auto update = [&](const yub::service::UpdateSessionOnLineResponseParam& answer) {
    ++updated;
    code = answer.res_code;
  };
  service_->Invoke_UpdateSession({}, update);
  EXPECT_EQ(code, base::core::ResultNotLoggedIn);
  code = 0;
  service_->Invoke_DeleteSession({}, update);
  EXPECT_EQ(code, base::core::ResultNotLoggedIn);
  core_thread_.Flush();
  EXPECT_EQ(list, 1);
  EXPECT_EQ(one, 1);
  EXPECT_EQ(updated, 2);
}

TEST_F(SessionOnlineServiceTest, ListAnswersAreReadAndAShortOneEndsAsATimeOut) {
  std::string whole = WriteBag({{5, "1"}});
  PutVarint(&whole, 2);
  whole += WriteBag({{1, "p2p|bob"}}) + WriteBag({{1, "p2p|carol"}});
  struct Case {
    const char* name;
    std::string body;
    int32_t code;
    bool has_more;
    size_t sessions;
  } cases[] = {
      {"whole", whole, 200, true, 2},
      {"one session short", whole.substr(0, whole.size() - 2), 408, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    yub::service::SessionOnlineRequest<yub::service::GetSessionListCallback> request;
    yub::service::QuerySessionOnLineListResponseParam heard;
    int calls = 0;
    request.callback = [&](const yub::service::QuerySessionOnLineListResponseParam& answer) {
      heard = answer;
      ++calls;
    };
    base::core::LinkFrame frame(base::core::SVID_YUB_TALK, SessionOnlineService::kGetSessionList.cid);
    nbase::Unpack body(c.body.data(), c.body.size());
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(
          frame, body,
          yub::service::AnswerCallback(
              service_, SessionOnlineService::kGetSessionList,
              std::make_shared<const yub::service::SessionOnlineRequest<yub::service::GetSessionListCallback>>(
                  request))));
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(heard.res_code, c.code);
    EXPECT_EQ(heard.has_more, c.has_more);
    EXPECT_EQ(heard.sessions.size(), c.sessions);
  }
}

}  // namespace
