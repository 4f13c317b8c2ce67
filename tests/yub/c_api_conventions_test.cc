// The conventions every exported function shares: entry lines, NULL texts,
// NULL callbacks, returned texts, registrations replaced from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "c_sdk/common/yub_api_adaptor.h"
#include "core/core/service_of.h"
#include "support/poll_until.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_sdk/yub_sdk.h"
#include "core/core/service_id.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using testing_support::YubInitFixture;

class CApiConventions : public YubInitFixture {
 protected:
  // Runs `delivery` on the core thread, as a manager delivers a result there,
  // and returns once it ran.
  static void OnCoreThread(const std::function<void()>& delivery) {
    base::WaitableEvent ran(false, false);
    ASSERT_TRUE(nbase::ThreadManager::PostTask(yub::service::kThreadCore, [&delivery, &ran] {
      delivery();
      ran.Signal();
    }));
    ran.Wait();
  }
};

TEST_F(CApiConventions, EntryLinesOfASampleOfFunctions) {
  ASSERT_TRUE(Init());
  struct Row {
    const char* line;
    void (*call)();
  } rows[] = {
      {"[api]client.get login state", [] { yub_client_get_login_state(nullptr); }},
      {"[api]client.call get sdk version", [] { yub_client_version(); }},
      {"[api]client.call logout, type:1", [] { yub_client_logout(1, nullptr, nullptr, nullptr); }},
  };
  for (const Row& row : rows) {
    row.call();
    EXPECT_EQ(CountOccurrences(ReadMainLog(), std::string("]") + row.line + "\r\n"), 1) << row.line;
  }
}

// A delivery line that names a value kept from the call before the manager's
// code; refused at once while not logged in.
TEST_F(CApiConventions, DeleteHistoryDeliveryLineNamesTheAccountThenTheCode) {
  ASSERT_TRUE(Init());
  struct Seen {
    std::string account;
    std::atomic<int> code{0};  // written last
  } seen;
  yub_msglog_delete_history_online_async(
      "bob", false, nullptr,
      [](int code, const char* account, const void* user_data) {
        auto* s = static_cast<Seen*>(const_cast<void*>(user_data));
        s->account = account;
        s->code = code;
      },
      &seen);
  ASSERT_TRUE(testing_support::PollUntil([&seen] { return seen.code.load() != 0; }));
  EXPECT_EQ(seen.code.load(), kYUBResNotLogined);
  EXPECT_EQ(seen.account, "bob");
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]msglog.invoke delete history online async res cb(accid bob ret 20001)"),
            1);
}

TEST_F(CApiConventions, NullTextsReadAsEmptyAndNullCallbacksStillRunTheOperation) {
  EXPECT_EQ(yub::capi::Str(nullptr), "");
  EXPECT_EQ(yub::capi::Str("a"), "a");
  ASSERT_TRUE(Init());
  SetLogined(true);
  // No callback: the logout still happens and its delivery line is written.
  yub_client_logout(1, nullptr, nullptr, nullptr);
  EXPECT_TRUE(testing_support::PollUntil([] { return yub_client_get_login_state(nullptr) != kYUBLoginStateLogin; }));
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateUnLogin);
  yub_client_update_apns_token(nullptr);
  yub_global_free_str_buf(nullptr);
  yub_global_free_buf(nullptr);
}

TEST_F(CApiConventions, ResultBindingLogsThenCallsTheHostWithUserDataLast) {
  ASSERT_TRUE(Init());
  struct Seen {
    int code = 0;
    std::string text;
    std::string ext;
    const void* user_data = nullptr;
  } seen;
  auto deliver = yub::capi::BindResult<int, std::string, std::unique_ptr<std::string>>(
      "[api]test.invoke op cb({0})",
      +[](int code, const char* text, const char* ext, const void* user_data) {
        auto* s = static_cast<Seen*>(const_cast<void*>(user_data));
        s->code = code;
        s->text = text;
        s->ext = ext;
        s->user_data = user_data;
      },
      &seen);
  OnCoreThread([&deliver] { deliver(414, "{\"a\":1}", nullptr); });
  EXPECT_EQ(seen.code, 414);
  EXPECT_EQ(seen.text, "{\"a\":1}");
  EXPECT_EQ(seen.ext, "");  // a missing text reads as ""
  EXPECT_EQ(seen.user_data, &seen);
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]test.invoke op cb(414)"), 1);

  // A null callback: the line is still written, nothing is called.
  yub_result_cb_func none = nullptr;
  auto silent = yub::capi::BindResult<int, std::string, std::string>("[api]test.invoke quiet cb({0})",
                                                                    none, nullptr);
  ASSERT_TRUE(silent);
  OnCoreThread([&silent] { silent(200, "", ""); });
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]test.invoke quiet cb(200)"), 1);
  // A registration with a null callback switches the notification off.
  EXPECT_FALSE((yub::capi::BindNotice<std::string>("x", static_cast<yub_text_cb_func>(nullptr), nullptr)));
}

// The one binding's host shapes: fixed values after the manager's, values
// the host takes differently, values it does not take, host return values.
TEST_F(CApiConventions, BindingShapesTheHostsArgumentsBeforeUserData) {
  ASSERT_TRUE(Init());
  struct Seen {
    std::vector<std::string> args;
    const void* user_data = nullptr;
  } seen;

  // A fixed null extension after the manager's code and text.
  auto with_null_ext = yub::capi::BindNotice<int32_t, std::string>(
      nullptr,
      +[](int code, const char* json, const char* ext, const void* user_data) {
        auto* s = static_cast<Seen*>(const_cast<void*>(user_data));
        s->args = {std::to_string(code), json, ext ? ext : "(null)"};
        s->user_data = user_data;
      },
      &seen, yub::capi::kNullText);
  OnCoreThread([&with_null_ext] { with_null_ext(414, "{}"); });
  EXPECT_EQ(seen.args, (std::vector<std::string>{"414", "{}", "(null)"}));
  EXPECT_EQ(seen.user_data, &seen);

  // A decimal text the host takes as int, and a code it does not take.
  auto shaped = yub::capi::BindResult<yub::capi::NotPassed<int>, yub::capi::IntFromText>(
      "[api]test.invoke shaped cb({0}, {1})",
      +[](int type, const void* user_data) {
        static_cast<Seen*>(const_cast<void*>(user_data))->args = {std::to_string(type)};
      },
      &seen);
  OnCoreThread([&shaped] { shaped(408, std::string("12")); });
  EXPECT_EQ(seen.args, (std::vector<std::string>{"12"}));
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]test.invoke shaped cb(408, 12)"), 1);

  // A text kept from the call goes after the manager's values; the line
  // numbers it after them.
  auto kept = yub::capi::BindResult<int32_t>(
      "[api]test.invoke kept cb(ret {0} accid {1})",
      +[](int code, const char* account, const void* user_data) {
        static_cast<Seen*>(const_cast<void*>(user_data))->args = {std::to_string(code), account};
      },
      &seen, std::string("bob"));
  OnCoreThread([&kept] { kept(200); });
  EXPECT_EQ(seen.args, (std::vector<std::string>{"200", "bob"}));
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[api]test.invoke kept cb(ret 200 accid bob)"), 1);

  // What the host returns comes back; with no host, the type's zero.
  auto filter = yub::capi::BindNotice<std::string>(
      nullptr, +[](const char* msg, const char* ext, const void*) { return std::string(msg) == "x" && *ext == 0; },
      nullptr, yub::capi::kEmptyText);
  EXPECT_TRUE(filter("x"));
  EXPECT_FALSE(filter("y"));
  bool (*no_filter)(const char*, const char*, const void*) = nullptr;
  auto absent = yub::capi::BindResult<std::string>(nullptr, no_filter, nullptr, yub::capi::kEmptyText);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent("x"));
}

TEST_F(CApiConventions, ReturnedTextsAreHostOwnedAndAlwaysTerminated) {
  for (const std::string& text : {std::string(), std::string("abc"), std::string(1000, 'x')}) {
    char* copy = yub::capi::ReturnText(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::strlen(copy), text.size());
    EXPECT_EQ(text, copy);
    yub_global_free_str_buf(copy);
  }
}

TEST_F(CApiConventions, DatabaseErrorsReachTheRegisteredHostOnTheCoreThread) {
  ASSERT_TRUE(Init());
  auto* errors = base::core::ServiceOf<yub::service::SDKDBErrorService>(yub::service::IYubCore_Get());
  ASSERT_NE(errors, nullptr);
  auto record = std::make_shared<yub::service::SDKDBErrorInfo>("msg.db", 11, 1, "{}");
  // Before a registration the record is dropped.
  errors->Invoke_NotifyError(record);

  struct Seen {
    base::WaitableEvent done{false, false};
    std::string json;
    int64_t thread = -1;
  } seen;
  yub_global_reg_sdk_db_error_cb(
      [](const char* json, const void* user_data) {
        auto* s = static_cast<Seen*>(const_cast<void*>(user_data));
        s->json = json;
        s->thread = nbase::FrameworkThread::CurrentManagedThreadId();
        s->done.Signal();
      },
      &seen);
  errors->Invoke_NotifyError(record);
  seen.done.Wait();
  EXPECT_NE(seen.json.find("\"db_name\" : \"msg.db\""), std::string::npos) << seen.json;
  EXPECT_NE(seen.json.find("\"error_code\" : 11"), std::string::npos);
  EXPECT_EQ(seen.thread, yub::service::kThreadCore);
}

// Registrations are replaced by the host while library threads deliver: each
// delivery reaches exactly one whole pair, and no lock is held while the host
// runs (the host may re-register from inside its callback).
TEST_F(CApiConventions, RegistrationsReplacedWhileDelivering) {
  yub::CallbackSlot<int> slot;
  std::atomic<int> first{0}, second{0};
  std::atomic<bool> stop{false};
  auto make = [](std::atomic<int>* counter) { return [counter](int) { ++*counter; }; };
  std::vector<std::thread> deliverers;
  for (int t = 0; t < 4; ++t) {
    deliverers.emplace_back([&] {
      while (!stop)
        slot.Run(1);
    });
  }
  // Keep replacing until both registrations have been delivered to.
  for (int i = 0; i < 2000 || first == 0 || second == 0; ++i) {
    slot.Set(make(i % 2 ? &first : &second));
    if (i % 100 == 0)
      slot.Clear();
    std::this_thread::yield();
  }
  stop = true;
  for (auto& t : deliverers)
    t.join();
  // Re-registering from inside the callback does not deadlock.
  slot.Set([&slot](int) { slot.Set(nullptr); });
  EXPECT_TRUE(slot.Run(1));
  EXPECT_FALSE(slot.IsSet());
}

// A result the manager gives on the host's thread that called, inside the
// call, is heard after it, on the core thread; one given inside a host
// callback that called is heard after that callback.
TEST_F(CApiConventions, AnAnswerGivenInsideTheCallIsHeardAfterItOnTheCoreThread) {
  ASSERT_TRUE(Init());
  struct Seen {
    std::atomic<int> answers{0};
    std::atomic<bool> on_core{false};
    std::atomic<bool> on_caller{false};
    std::thread::id caller;
  } seen;
  seen.caller = std::this_thread::get_id();
  auto answer = yub::capi::BindResult<int>(
      nullptr,
      +[](int, const void* user_data) {
        auto* s = static_cast<Seen*>(const_cast<void*>(user_data));
        s->on_core = nbase::ThreadManager::IsCurrentThread(yub::service::kThreadCore);
        s->on_caller = std::this_thread::get_id() == s->caller;
        ++s->answers;
      },
      &seen);
  answer(414);
  ASSERT_TRUE(testing_support::PollUntil([&seen] { return seen.answers.load() > 0; }));
  EXPECT_TRUE(seen.on_core.load());
  EXPECT_FALSE(seen.on_caller.load());

  // A call made from a host callback on a library thread: its answer, given
  // at once, waits until the callback returned.
  struct Nested {
    std::atomic<int> order{0};
    std::atomic<int> answered_at{0};
    std::atomic<int> returned_at{0};
  } nested;
  auto outer = yub::capi::BindResult<>(
      nullptr,
      +[](const void* user_data) {
        auto* n = static_cast<Nested*>(const_cast<void*>(user_data));
        auto inner = yub::capi::BindResult<int>(
            nullptr,
            +[](int, const void* ud) {
              auto* m = static_cast<Nested*>(const_cast<void*>(ud));
              m->answered_at = ++m->order;
            },
            n);
        inner(414);
        n->returned_at = ++n->order;
      },
      &nested);
  OnCoreThread([&outer] { outer(); });
  ASSERT_TRUE(testing_support::PollUntil([&nested] { return nested.answered_at.load() > 0; }));
  EXPECT_EQ(nested.returned_at.load(), 1);
  EXPECT_EQ(nested.answered_at.load(), 2);
}

}  // namespace
