#ifndef TESTS_YUB_CHATROOM_ROOM_ENTRY_FIXTURE_H_
#define TESTS_YUB_CHATROOM_ROOM_ENTRY_FIXTURE_H_

// A development server with its chatroom link, the IM library logged in as
// alice and the chatroom library started, for suites that enter rooms through
// the C interface both ways: with alice's enter data, or as a guest.
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "extension/json/json_writer.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_sdk/yub_plugin.h"

namespace testing_support {

class RoomEntryFixture : public YubDevServerFixture {
 protected:
  static constexpr auto kGuard = std::chrono::seconds(20);

  void SetUp() override {
    yub_chatroom::SetReconnectTiming({50, 20});
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    yub_chatroom_init(nullptr);
    ASSERT_TRUE(NewHost().LoginAndWait("alice"));
  }
  void TearDown() override {
    yub_chatroom_cleanup();
    ReleaseHosts();
    yub_chatroom::SetReconnectTiming({});
    YubDevServerFixture::TearDown();
  }
  // What the suite's hosts hold, let go once the clean-up returned: a
  // callback the library copied may run until then.
  virtual void ReleaseHosts() {}

  // The IM library's enter data for `room` (alice's); empty when refused.
  std::string EnterData(int64_t room) {
    struct Answer {
      std::mutex lock;
      std::condition_variable changed;
      bool answered = false;
      std::string text;
    };
    Answer& answer = NewSink<Answer>();
    yub_plugin_chatroom_request_enter_async(
        room, "{}",
        [](int code, const char* text, const char*, const void* user_data) {
          auto* answer = static_cast<Answer*>(const_cast<void*>(user_data));
          std::lock_guard<std::mutex> hold(answer->lock);
          answer->text = code == 200 && text ? text : "";
          answer->answered = true;
          answer->changed.notify_all();
        },
        &answer);
    std::unique_lock<std::mutex> hold(answer.lock);
    answer.changed.wait_for(hold, kGuard, [&] { return answer.answered; });
    return answer.text;
  }
  // A guest's settings that lead to the server's chatroom link.
  std::string Anonymity() {
    Json::Value addresses(Json::arrayValue);
    addresses.append(server_.chatroom_link().address());
    Json::Value anonymity;
    anonymity["app_key"] = "devappkey";
    anonymity["app_data_path"] = temp_.Append("guest");
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    return base::extension::WriteCompactJson(anonymity);
  }
};

}  // namespace testing_support

#endif  // TESTS_YUB_CHATROOM_ROOM_ENTRY_FIXTURE_H_
