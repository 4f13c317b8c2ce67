// The misc service as a unit: request bodies, answers (the server's and the
// core's refusals, readable or not) and pushes, on a started core 0 that is
// not logged in.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
#include "support/hex.h"
#include "tests/yub_misc/misc_test_support.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/service/misc/misc_tags.h"

namespace misc_test {
namespace {

using testing_support::FromHex;
using yub::service::MiscService;

TEST(MiscServiceWire, RequestBodies) {
  yub::service::GetUlkTokenRequest plain_scene;
  plain_scene.scene = Bag({{8, "s"}});
  // Survival travels as tag 7 in the same bag as tag 8, written as the text "60" and not as a
  // number.
  yub::service::GetUlkTokenRequest timed_scene;
  timed_scene.scene = Bag({{7, "60"}, {8, "s"}});
  // The rows pin the layout byte by byte. A bag is an entry count, then tag, length and text for
  // each entry: "01 08 01 73" is one entry, tag 8, one byte, "s". The second token request counts
  // 02 and writes tag 7 before tag 8. A backup id takes eight bytes, lowest first, and 0 is
  // written in full. An empty bag is the single byte 00, while the server time request has no
  // bytes at all.
  const struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"safe url", Bytes(yub::service::UlkSafeURLToOriginURLRequest("a")), "01 00 01 61"},
      {"delete backup 1", Bytes(yub::service::LocalLogsBackupRemoveRequest(1)), "01 00 00 00 00 00 00 00"},
      {"delete backup 0", Bytes(yub::service::LocalLogsBackupRemoveRequest(0)), "00 00 00 00 00 00 00 00"},
      {"token request", Bytes(plain_scene), "32 00 00 00 01 08 01 73"},
      {"token request with survival", Bytes(timed_scene), "32 00 00 00 02 07 02 36 30 08 01 73"},
      {"transcoding id", Bytes(yub::service::TextRequest("ab")), "02 61 62"},
      {"empty list request", Bytes(yub::service::PropertyRequest()), "00"},
      {"server time", Bytes(yub::service::EmptyRequest()), ""},
  };
  // Compared as spaced hex so that a mismatch prints readable bytes; the row's name tells which
  // body it was.
  for (const auto& c : cases)
    EXPECT_EQ(testing_support::ToHex(c.bytes, " "), c.expected) << c.name;
}

// gtest builds a new fixture for each test, so callbacks registered in one test do not carry over
// into the next.
class MiscServiceTest : public ::testing::Test {
 protected:
  MiscServiceTest() {
    service_ = new MiscService;
    // ASSERT_TRUE cannot be used in a constructor, so a refused registration is recorded as a
    // failure and the test body still runs.
    EXPECT_TRUE(core_.core()->RegisterService(service_));
  }

  // Hands `body` with `res` to the service as the answer of `command`, sent
  // with `request`, on the core thread; `check` sees the caller's result.
  template <typename Request, typename Reply>
  void Answer(const yub::service::Command<MiscService, Request, Reply>& command, const Request& request,
              const std::string& body, uint16_t res, std::function<void(base::core::IAsynCallbackParam*)> check) {
    int calls = 0;
    // The callback holds the request through a shared pointer, so a result can give back what was
    // asked even when the answer's body is empty.
    auto callback = yub::service::AnswerCallback(service_, command, std::make_shared<const Request>(request),
                                                 [&](base::core::IAsynCallbackParam* param) {
                                                   ++calls;
                                                   check(param);
                                                 });
    base::core::LinkFrame frame(6, command.cid);
    frame.res = res;
    // The task borrows locals by reference, which works because RunOnCore does not return before
    // the task has ended.
    core_.RunOnCore([&] {
      nbase::Unpack unpack(body.data(), body.size());
      // True is expected for refusals and unreadable bodies too: the packet counts as taken, and
      // the failure is told through the result's code.
      EXPECT_TRUE(service_->OnWaitablePacket(frame, unpack, callback));
    });
    // The caller must hear exactly once, and by the time the core task has ended; a later answer
    // would be counted as missing.
    EXPECT_EQ(calls, 1);
  }

  // Hands the service a packet that answers no request and returns its verdict; the receivers
  // registered beforehand show what was passed on.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(6, cid);
    frame.res = res;
    int result = -1;
    core_.RunOnCore([&] {
      nbase::Unpack unpack(body.data(), body.size());
      result = service_->OnPacket(frame, unpack);
    });
    return result;
  }

  StartedCore core_;
  MiscService* service_ = nullptr;  // owned by core 0
};

template <typename Param>
Param* As(base::core::IAsynCallbackParam* param) {
  // Callbacks get the base type, so the cast also checks that a command answers with its own
  // result type. A mismatch is recorded as a failure and gives null.
  auto* typed = dynamic_cast<Param*>(param);
  EXPECT_NE(typed, nullptr);
  return typed;
}

TEST_F(MiscServiceTest, ServerTimeAnswers) {
  // The time is eight bytes, lowest first: e8 03 is 0x03e8, so 1000. In the 500 row the same
  // complete body is ignored and the time stays 0, so the body counts only when res is 200.
  const struct {
    std::string body;
    uint16_t res;
    int code;
    uint64_t time;
  } cases[] = {
      {FromHex("e8 03 00 00 00 00 00 00"), 200, 200, 1000},
      {FromHex("e8 03 00"), 200, 408, 0},  // short: read as no answer
      {FromHex("e8 03 00 00 00 00 00 00"), 500, 500, 0},
      {"", 20001, 20001, 0},
  };
  for (const auto& c : cases) {
    Answer(MiscService::kGetCurrentServerTime, yub::service::EmptyRequest(), c.body, c.res,
           [&](base::core::IAsynCallbackParam* param) {
             auto* time = As<yub::service::GetCurrentServerTimeParam>(param);
             EXPECT_EQ(time->code, c.code);
             EXPECT_EQ(time->server_time, c.time);
           });
  }
}

TEST_F(MiscServiceTest, ListAnswers) {
  // Two records, then a separate total of 5. The total may exceed the records sent, which is why
  // count and records.size() are checked apart.
  const std::string two_records = FromHex("02") + Bytes(Bag({{1, "x"}})) + Bytes(Bag({{1, "y"}})) + FromHex("05");
  // The huge count is a variable-length number, seven bits to a byte: ff ff ff ff 0f gives
  // 4294967295. The body ends right after it, so the answer has to come out as 408 with an empty
  // list.
  const struct {
    std::string body;
    uint16_t res;
    int code;
    int count;
    size_t records;
  } cases[] = {
      {FromHex("00 00"), 200, 200, 0, 0},
      {two_records, 200, 200, 5, 2},
      {"", 408, 408, 0, 0},
      {FromHex("ff ff ff ff 0f"), 200, 408, 0, 0},  // a huge count over a short body
  };
  for (const auto& c : cases) {
    Answer(MiscService::kGetDocTransInfoList, yub::service::PropertyRequest(), c.body, c.res,
           [&](base::core::IAsynCallbackParam* param) {
             auto* list = As<yub::service::GetDocTransInfoListParam>(param);
             EXPECT_EQ(list->code, c.code);
             EXPECT_EQ(list->count, c.count);
             EXPECT_EQ(list->records.size(), c.records);
           });
  }
  // This list has no total after its records: the body is 01 and one bag, and count is the number
  // of records, 1.
  Answer(MiscService::kLocalLogsBackupDownload, yub::service::PropertyRequest(),
         FromHex("01") + Bytes(Bag({{1, "url"}, {3, "1000"}})), 200, [](base::core::IAsynCallbackParam* param) {
           auto* list = As<yub::service::LocalLogsBackupSyncListFromSrvParam>(param);
           EXPECT_EQ(list->count, 1);
           // ASSERT here leaves only the lambda, but that is enough to keep front() from being
           // called on an empty list.
           ASSERT_EQ(list->records.size(), 1u);
           EXPECT_EQ(list->records.front().get_string(3), "1000");
         });
  // One 00 byte is a complete empty list here, whereas the transcoding list above needs a second
  // one for its total.
  Answer(MiscService::kLocalLogsBackupDownload, yub::service::PropertyRequest(), FromHex("00"), 200,
         [](base::core::IAsynCallbackParam* param) {
           EXPECT_EQ(As<yub::service::LocalLogsBackupSyncListFromSrvParam>(param)->count, 0);
         });
}

TEST_F(MiscServiceTest, AnswersKeepWhatTheRequestCarried) {
  // Only the address matters: it stands for the host's pointer, which must come back unchanged.
  int marker = 0;
  Answer(MiscService::kGetQuickTransInfo, yub::service::PropertyRequest(Bag({{1, "md5"}}), &marker), "", 415,
         [&](base::core::IAsynCallbackParam* param) {
           auto* quick = As<yub::service::QuickTransFileParam>(param);
           EXPECT_EQ(quick->code, 415);
           EXPECT_EQ(quick->user_data, &marker);
         });
  // The body is empty, so the id in the result can only come from the request.
  Answer(MiscService::kDelDocTrans, yub::service::TextRequest("doc-1"), "", 500,
         [](base::core::IAsynCallbackParam* param) {
           auto* deleted = As<yub::service::DelDocTransInfoParam>(param);
           EXPECT_EQ(deleted->code, 500);
           EXPECT_EQ(deleted->id, "doc-1");
         });
  int completed = 0;
  // The service does not run the completion itself; it passes it along in the result and the
  // receiver calls it. So completed stays 0 until the check below makes the call, then becomes
  // 416.
  Answer(MiscService::kCommitSDKLogUrl,
         yub::service::CommitSDKLogUrlRequest("u", [&](int code) { completed = code; }), "", 416,
         [](base::core::IAsynCallbackParam* param) {
           auto* feedback = As<yub::service::FeedbackParam>(param);
           EXPECT_EQ(feedback->code, 416);
           // Calling an empty std::function throws, so the check stops here if the completion was
           // lost.
           ASSERT_TRUE(feedback->completion);
           feedback->completion(feedback->code);
         });
  EXPECT_EQ(completed, 416);
  // A readable bag without the expected tag is still a success: the code stays 200 and the URL is
  // empty.
  Answer(MiscService::kSafeURLToOriginURL, yub::service::UlkSafeURLToOriginURLRequest("s"), Bytes(Bag({{2, "x"}})),
         200, [](base::core::IAsynCallbackParam* param) {
           auto* origin = As<yub::service::UlkSafeURLOriginURLParam>(param);
           EXPECT_EQ(origin->code, 200);
           EXPECT_EQ(origin->origin_url, "");
         });
  // The body of this answer does not affect the outcome: bytes that make no sense still give 200,
  // unlike the short server time above, which turns into 408.
  Answer(MiscService::kUploadNetDetect, yub::service::TextRequest("d"), "garbage", 200,
         [](base::core::IAsynCallbackParam* param) {
           EXPECT_EQ(As<yub::service::NetDetectUploadParam>(param)->code, 200);
         });
}

TEST_F(MiscServiceTest, RefusedBeforeLogin) {
  base::WaitableEvent answered(false, false);
  // Atomic because the callback may run on the core thread while the test thread owns the
  // variable.
  std::atomic<int> code{0};
  service_->Invoke_GetCurrentServerTime([&](base::core::IAsynCallbackParam* param) {
    code = As<yub::service::GetCurrentServerTimeParam>(param)->code;
    answered.Signal();
  });
  // The callback refers to locals of this test, so the test must not go on to its end before the
  // answer has come.
  answered.Wait();
  EXPECT_EQ(code.load(), 20001);
}

TEST_F(MiscServiceTest, PushesAreAcknowledgedOnlyWhenTaken) {
  using base::core::kOnPacketCommandNotSupport;
  using base::core::kOnPacketHandled;
  using base::core::kOnPacketLinkFrameError;
  using base::core::kOnPacketLocalError;
  std::vector<std::string> seen;
  // Makes a receiver that notes its own name and the text of tag 1. A null parameter, or one of
  // another type, is noted as "null", which is what the log upload push delivers.
  auto record = [&](const char* name) -> MiscService::ServiceCallback {
    return [&seen, name](base::core::IAsynCallbackParam* param) {
      auto* pushed = dynamic_cast<yub::service::MiscPropertyParam*>(param);
      seen.push_back(std::string(name) + ":" + (pushed ? pushed->bag.get_string(1) : "null"));
    };
  };
  // Without a receiver, commands 3, 8 and 16 give a local error, while 1 and 12 are still handled.
  // A body of 00 is an empty bag, so its receiver notes "doc:" with no text; 05 promises five
  // entries and has none, so it is a frame error and no receiver is called.
  const struct {
    uint8_t cid;
    std::string body;
    uint16_t res;
    bool registered;
    int result;
    const char* seen;  // what the receiver got; empty: not called
  } cases[] = {
      {3, "", 200, false, kOnPacketLocalError, ""},
      {3, "abc", 200, true, kOnPacketHandled, "log:null"},
      {3, "", 404, true, kOnPacketLinkFrameError, ""},
      {1, "", 200, false, kOnPacketHandled, ""},
      {1, "", 500, false, kOnPacketLinkFrameError, ""},
      {7, "", 200, false, kOnPacketCommandNotSupport, ""},
      {8, FromHex("00"), 200, true, kOnPacketHandled, "doc:"},
      {8, FromHex("00"), 200, false, kOnPacketLocalError, ""},
      {8, FromHex("05"), 200, true, kOnPacketLinkFrameError, ""},
      {12, Bytes(Bag({{1, "n"}})), 200, true, kOnPacketHandled, "net:n"},
      // The library reads a network-detection request itself: taken, with or without a host listening.
      {12, Bytes(Bag({{1, "n"}})), 200, false, kOnPacketHandled, ""},
      {12, FromHex("05"), 200, false, kOnPacketLinkFrameError, ""},
      {16, Bytes(Bag({{1, "dump"}})), 200, true, kOnPacketHandled, "cmd:dump"},
      {16, Bytes(Bag({{1, "dump"}})), 200, false, kOnPacketLocalError, ""},
  };
  for (const auto& c : cases) {
    seen.clear();
    // Registering an empty callback removes the receiver left by the row before.
    const MiscService::ServiceCallback none;
    // All four receivers are set or cleared together, so the name noted also proves that the push
    // went to the right one.
    service_->RegisterNotifySDKLogUploadCallback(c.registered ? record("log") : none);
    service_->RegisterNotifyDocTransCallback(c.registered ? record("doc") : none);
    service_->RegisterNotifyNetDetectCallback(c.registered ? record("net") : none);
    service_->RegisterNotifyCmdCallback(c.registered ? record("cmd") : none);
    // The cid is a uint8_t, which a stream would print as a character without the cast.
    EXPECT_EQ(Push(c.cid, c.body, c.res), c.result) << static_cast<int>(c.cid);
    EXPECT_EQ(seen.empty() ? std::string() : seen.front(), c.seen) << static_cast<int>(c.cid);
  }
}

TEST_F(MiscServiceTest, ExceptionReportReachesItsCallback) {
  base::WaitableEvent reported(false, false);
  int kind = 0;
  service_->RegisterExcepionReportCallback([&](base::core::IAsynCallbackParam* param) {
    kind = As<yub::service::ExceptionParam>(param)->kind;
    reported.Signal();
  });
  service_->Invoke_ReportExcetion(yub::service::kSDKExceptionDiskFull, "");
  reported.Wait();
  // The literal pins the enumerator's value as the host sees it, so renumbering the enum fails
  // here.
  EXPECT_EQ(kind, 1);
  // The old callback refers to locals of this test, so it is taken out; the second report then has
  // to cope with having no receiver.
  service_->RegisterExcepionReportCallback(nullptr);
  service_->Invoke_ReportExcetion(yub::service::kSDKExceptionDiskFull, "");
  // An empty task returns only after the core thread has worked through what was posted before it,
  // so a second report still queued there is handled before the locals go.
  core_.RunOnCore([] {});
}

TEST(MiscServiceWithoutCoreThread, RequestsTheHostWaitsForAreRefusedAtOnce) {
  // Core 0 is never started: nothing takes a posted request, so each caller
  // hears 20001 on its own thread instead of never.
  testing_support::ScopedCoreZero core("me");
  auto* service = new MiscService;
  ASSERT_TRUE(core.core()->RegisterService(service));
  // Plain ints are enough, since the answers are due on this thread before each call returns.
  int commit_code = 0, completion_code = 0, audio_calls = 0;
  service->Invoke_CommitSDKLogUrl(
      "https://store/log.zip",
      [&](base::core::IAsynCallbackParam* param) {
        auto* answer = As<yub::service::FeedbackParam>(param);
        commit_code = answer->code;
        ASSERT_TRUE(answer->completion);
        answer->completion(answer->code);
      },
      [&](int code) { completion_code = code; });
  service->Invoke_TransAudioMsg(Bag({{2, "http://x/a.aac"}}), [&](base::core::IAsynCallbackParam* param) {
    auto* answer = As<yub::service::TransAudioMsgParam>(param);
    ++audio_calls;
    EXPECT_EQ(answer->code, 20001);
    EXPECT_TRUE(answer->text.empty());
  });
  // Read without any wait: an answer that came later would leave these at 0 and fail the test.
  EXPECT_EQ(commit_code, 20001);
  EXPECT_EQ(completion_code, 20001);
  EXPECT_EQ(audio_calls, 1);
}

}  // namespace
}  // namespace misc_test
