// The room operations of the C interface against a scripted room link
// server: each sends its command with the host's arguments in wire order and
// hands the host the server's answer as JSON through the real dispatch; calls
// refused before sending are answered at once on the caller's thread;
// replies that cannot be read are answered 408 at once; an own-role update
// changes the extension later logins carry only when it names one.
#include <gtest/gtest.h>

#include <json/value.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/memory/packet.h"
#include "room_host.h"
#include "room_server_script.h"
#include "support/hex.h"
#include "support/scoped_temp_dir.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/chatroom/room_operations_manager.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace {

using testing_support::LoopbackAction;
using testing_support::LoopbackFrame;

// The room the tests enter; kRoom + 1 serves as the one never entered. The scripted replies name
// it as the text "7", which the results turn into the number 7.
constexpr int64_t kRoom = 7;

// What the operation callbacks reported, in order.
struct Answer {
  int64_t room_id = 0;
  int code = 0;
  std::string result;
  std::string ext;
  // Compared with the test's own thread: a refusal arrives on it, an answer from the server on
  // another one.
  std::thread::id thread;
};

// Collects answers from whichever thread reports them. Its address travels through the C interface
// as user_data, so it must outlive each call that may still answer.
class Answers {
 public:
  static void OnResult(int64_t room_id, int code, const char* result, const char* ext, const void* user_data) {
    // Neither result nor ext may be null here, since both become a std::string; an answer without
    // a text has to come as "".
    static_cast<Answers*>(const_cast<void*>(user_data))->Add({room_id, code, result, ext, std::this_thread::get_id()});
  }
  static void OnPlain(int64_t room_id, int code, const char* ext, const void* user_data) {
    static_cast<Answers*>(const_cast<void*>(user_data))->Add({room_id, code, "", ext, std::this_thread::get_id()});
  }

  void Add(Answer answer) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(std::move(answer));
    changed_.notify_all();
  }
  // Waits for the `count`th answer; an empty one when none came.
  Answer Wait(size_t count) {
    // The count starts at 1; a count of 0 would index before the start. The predicate is tested
    // first, so an answer that came before the wait is taken at once. On time-out the code is -1,
    // which no test expects, so the check that follows fails instead of hanging.
    std::unique_lock<std::mutex> hold(lock_);
    if (!changed_.wait_for(hold, std::chrono::seconds(10), [&] { return answers_.size() >= count; }))
      return Answer{0, -1, "", "", {}};
    return answers_[count - 1];
  }
  // Read straight after a call, without waiting, to show that the answer had already come when the
  // call returned.
  size_t size() {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

// One call of an operation with the suite's callbacks.
using Call = std::function<void(int64_t room_id, Answers* answers)>;

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value; text that
// does not parse is reported and the caller goes on.
Json::Value ParsedResult(const Answer& answer) {
  Json::Value value;
  EXPECT_TRUE(base::extension::ParseJson(answer.result, value)) << answer.result;
  return value;
}

class ChatroomRoomOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the init, so that a lookup of the user's data directory made there or later leads
    // into the temporary one.
    setenv("XDG_DATA_HOME", temp_.Append("xdg").c_str(), 1);
    yub_chatroom::SetReconnectTiming({50, 20});
    yub_chatroom_init(nullptr);
    ASSERT_NE(script_.Start(), 0);
  }
  void TearDown() override {
    // Comes while answers_ and script_ still exist: members are destroyed after TearDown, and
    // calls still open hold a raw pointer to answers_.
    yub_chatroom_cleanup();
    // The short timing was set through a free function, not on one room, so it is put back for
    // tests that run later in this process.
    yub_chatroom::SetReconnectTiming({});
  }

  std::string Anonymity() {
    // Several times: a room that lost its link a few times moves on to its
    // next address.
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < 8; ++i)
      list.append(script_.address());
    Json::Value anonymity(Json::objectValue);
    anonymity["app_key"] = "app";
    anonymity["app_data_path"] = temp_.Append("data");
    // The address list is itself JSON text inside the outer object, so it is written out once on
    // its own and then again as a string.
    anonymity["address"] = base::extension::WriteCompactJson(list);
    return base::extension::WriteCompactJson(anonymity);
  }
  bool Enter() {
    // Having the call accepted is not enough: until the login is over, operations are answered
    // 20001, so this waits for that step with code 200.
    return yub_chatroom_enter_with_anoymity(kRoom, Anonymity().c_str(), "{\"ext\":\"at entry\"}") &&
           host_.WaitForEnter(kRoom, kYUBChatRoomEnterStepRoomAuthOver, 200);
  }
  // Answers the next operation with `code` and `body`.
  void AnswerWith(uint16_t code, const std::string& body) {
    // Captures by value, since the server runs it after this function has returned. One setting
    // can serve several operations, as the last test relies on.
    script_.SetOperationAnswer([code, body](const LoopbackFrame&) { return LoopbackAction::Answer(code, body); });
  }

  testing_support::ScopedTempDir temp_;
  testing_support::RoomServerScript script_;
  testing_support::RoomHost host_;
  Answers answers_;
};

struct OperationCase {
  const char* name;
  Call call;
  uint8_t cid;
  const char* request_hex;
  uint16_t reply_code;
  std::string reply_body;
  int expected_code;
  const char* expected_result;  // compact JSON; "" for a plain result
};

std::vector<OperationCase> OperationCases() {
  using A = Answers;
  // Three tags, each with number, length and text: 1 is "7", 2 is "b" and 13 is "1". They come
  // back as room_id, account_id and is_muted. The member lists below put a count of 1 in front.
  const std::string member("\x03\x01\x01" "7\x02\x01" "b\x0d\x01" "1", 10);
  return {
      {"members by page", [](int64_t r, A* a) {
         yub_chatroom_get_members_online_async(r, R"({"type":1,"offset":0,"limit":100})", nullptr, A::OnResult, a);
       }, 8, "01000000000000000064000000", 200, std::string("\x01", 1) + member, 200,
       R"([{"account_id":"b","is_muted":1,"room_id":7}])"},
      {"members by page, none", [](int64_t r, A* a) {
         yub_chatroom_get_members_online_async(r, R"({"type":0,"offset":5,"limit":1})", nullptr, A::OnResult, a);
       }, 8, "00050000000000000001000000", 200, std::string(1, '\0'), 200, "null"},
      {"members by ids", [](int64_t r, A* a) {
         yub_chatroom_get_members_by_ids_online_async(r, R"(["b","c"])", nullptr, A::OnResult, a);
       }, 16, "0201620163", 200, std::string("\x01", 1) + member, 200,
       R"([{"account_id":"b","is_muted":1,"room_id":7}])"},
      {"set member attribute", [](int64_t r, A* a) {
         yub_chatroom_set_member_attribute_async(r, R"({"account_id":"b","attribute":3,"opt":true})", nullptr,
                                                 A::OnResult, a);
       }, 11, "01620300000001000000" "0000", 200, member, 200, R"({"account_id":"b","is_muted":1,"room_id":7})"},
      {"set member attribute refused", [](int64_t r, A* a) {
         // A refusal has no body to read: the code goes to the host as it is, with null for the
         // result.
         yub_chatroom_set_member_attribute_async(
             r, R"({"account_id":"b","attribute":1,"opt":false,"notify_ext":"n"})", nullptr, A::OnResult, a);
       }, 11, "016201000000000000000001" "6e", 403, "", 403, "null"},
      {"room information", [](int64_t r, A* a) { yub_chatroom_get_info_async(r, nullptr, A::OnResult, a); }, 13, "",
       200, std::string("\x02\x01\x01" "7\x03\x02" "hi", 8), 200, R"({"id":7,"name":"hi"})"},
      {"room information refused", [](int64_t r, A* a) { yub_chatroom_get_info_async(r, "", A::OnResult, a); }, 13,
       "", 404, "", 404, "null"},
      {"kick", [](int64_t r, A* a) { yub_chatroom_kick_member_async(r, "a", nullptr, nullptr, A::OnPlain, a); }, 17,
       "016100", 200, "", 200, ""},
      {"temporary mute", [](int64_t r, A* a) {
         // Asked for 60 (3c) and answered 1e, which is 30: the result shows the server's remaining
         // time, not the duration sent.
         yub_chatroom_temp_mute_member_async(r, "b", 60, true, "n", nullptr, A::OnResult, a);
       }, 19, "01623c00000000000000" "01016e", 200, std::string("\x1e\0\0\0\0\0\0\0", 8), 200,
       R"({"account_id":"b","room_id":7,"temp_mute":1,"temp_mute_rest_duration":30})"},
      {"temporary mute ended", [](int64_t r, A* a) {
         yub_chatroom_temp_mute_member_async(r, "b", 0, false, nullptr, nullptr, A::OnResult, a);
       }, 19, "0162000000000000000000" "00", 200, std::string(8, '\0'), 200,
       R"({"account_id":"b","room_id":7,"temp_mute":0,"temp_mute_rest_duration":0})"},
      {"temporary mute refused keeps the asked duration", [](int64_t r, A* a) {
         // With no body to read, the result is built from the call's own arguments, account b and
         // 9, and temp_mute is 1 although the code is 403.
         yub_chatroom_temp_mute_member_async(r, "b", 9, false, "", nullptr, A::OnResult, a);
       }, 19, "016209000000000000000000", 403, "", 403,
       R"({"account_id":"b","room_id":7,"temp_mute":1,"temp_mute_rest_duration":9})"},
      {"update room information", [](int64_t r, A* a) {
         // Only the name is sent, as tag 3; online_count has no place in the bytes, which end with
         // the flag 01 and the extension 01 65.
         yub_chatroom_update_room_info_async(r, R"({"name":"x","online_count":3})", true, "e", nullptr, A::OnPlain, a);
       }, 14, "010301780101" "65", 200, "", 200, ""},
      {"update my role", [](int64_t r, A* a) {
         // The nick goes out as tag 5 and type is left out. need_save is no argument of its own
         // but is read from the JSON extension, and becomes the last byte, 01.
         yub_chatroom_update_my_role_async(r, R"({"nick":"n","type":2})", false, "", R"({"need_save":true})",
                                           A::OnPlain, a);
       }, 15, "0105016e000001", 200, "", 200, ""},
      {"queue offer", [](int64_t r, A* a) {
         yub_chatroom_queue_offer_async(r, "k", "v", "{\"transient\":true}", A::OnPlain, a);
       }, 20, "016b017601", 200, "", 200, ""},
      {"queue offer with an extension of the wrong kind", [](int64_t r, A* a) {
         yub_chatroom_queue_offer_async(r, "k", "v", "{\"transient\":{\"x\":[]}}", A::OnPlain, a);
       }, 20, "016b017600", 200, "", 200, ""},
      {"queue poll", [](int64_t r, A* a) { yub_chatroom_queue_poll_async(r, "", nullptr, A::OnResult, a); }, 21, "00",
       200, "\x01k\x01v", 200, R"({"key":"k","value":"v"})"},
      {"queue poll of nothing", [](int64_t r, A* a) { yub_chatroom_queue_poll_async(r, "z", "", A::OnResult, a); },
       21, "017a", 404, "", 404, R"({"key":"","value":""})"},
      {"queue list in wire order", [](int64_t r, A* a) {
         // One group of two pairs, which the result lists as two objects with b still first.
         yub_chatroom_queue_list_async(r, nullptr, A::OnResult, a);
       }, 22, "", 200, std::string("\x01\x02\x01" "b\x01" "2\x01" "a\x01" "1", 10), 200,
       R"([{"key":"b","value":"2"},{"key":"a","value":"1"}])"},
      {"queue peek", [](int64_t r, A* a) { yub_chatroom_queue_header_async(r, nullptr, A::OnResult, a); }, 23, "",
       200, "\x01k\x01v", 200, R"({"key":"k","value":"v"})"},
      {"queue drop", [](int64_t r, A* a) { yub_chatroom_queue_drop_async(r, nullptr, A::OnPlain, a); }, 24, "", 200,
       "", 200, ""},
      {"batch update", [](int64_t r, A* a) {
         // The key a comes twice and its first value stays: 1 is sent, not 3. The two remaining
         // pairs go out in key order, a before b.
         yub_chatroom_batch_upate_async(r, R"([{"key":"b","value":"2"},{"key":"a","value":"1"},{"key":"a","value":"3"}])",
                                        true, "", nullptr, A::OnResult, a);
       }, 26, "0201610131016201320100", 200, "\x01\x01" "b", 200, R"(["b"])"},
      {"batch update answered without a body", [](int64_t r, A* a) {
         // A 200 without a body reads as no keys, hence null, and not as a reply that cannot be
         // read, which would give 408.
         yub_chatroom_batch_upate_async(r, R"([{"key":"a","value":"1"}])", false, "e", nullptr, A::OnResult, a);
       }, 26, "010161013100" "0165", 200, "", 200, "null"},
  };
}

TEST_F(ChatroomRoomOperations, EachOperationSendsItsCommandAndHandsTheHostTheAnswer) {
  ASSERT_TRUE(Enter());
  size_t sent = 0;
  for (const OperationCase& c : OperationCases()) {
    SCOPED_TRACE(c.name);
    AnswerWith(c.reply_code, c.reply_body);
    c.call(kRoom, &answers_);
    // One call at a time: waiting here before the next call is what makes the last recorded
    // operation this case's own.
    const Answer answer = answers_.Wait(++sent);
    ASSERT_TRUE(script_.WaitForOperations(sent));
    const LoopbackFrame request = script_.operations().back();
    EXPECT_EQ(request.sid, 13);
    EXPECT_EQ(request.cid, c.cid);
    EXPECT_EQ(testing_support::ToHex(request.body), c.request_hex);
    EXPECT_EQ(answer.room_id, kRoom);
    EXPECT_EQ(answer.code, c.expected_code);
    EXPECT_EQ(answer.ext, "");
    EXPECT_NE(answer.thread, std::this_thread::get_id());
    if (*c.expected_result) {
      // Parsed and written again, so spacing in the host's text does not matter. JsonCpp keeps
      // member names sorted, so the expected texts must list them alphabetically.
      EXPECT_EQ(base::extension::WriteCompactJson(ParsedResult(answer)), c.expected_result);
    }
  }
}

// Every C operation with arguments that would be sent.
std::vector<std::pair<const char*, Call>> AllOperations() {
  using A = Answers;
  // The arguments are ones the readers accept, so that a refusal comes from the state of the room
  // and not from a 414. The 408 test also looks the names up, so a renamed or added entry has to
  // be matched there.
  return {
      {"members", [](int64_t r, A* a) {
         yub_chatroom_get_members_online_async(r, R"({"type":0,"offset":0,"limit":1})", nullptr, A::OnResult, a);
       }},
      {"members by ids", [](int64_t r, A* a) {
         yub_chatroom_get_members_by_ids_online_async(r, "[\"a\"]", nullptr, A::OnResult, a);
       }},
      {"member attribute", [](int64_t r, A* a) {
         yub_chatroom_set_member_attribute_async(r, R"({"account_id":"a","attribute":1,"opt":true})", nullptr,
                                                 A::OnResult, a);
       }},
      {"info", [](int64_t r, A* a) { yub_chatroom_get_info_async(r, nullptr, A::OnResult, a); }},
      {"kick", [](int64_t r, A* a) { yub_chatroom_kick_member_async(r, "a", "", nullptr, A::OnPlain, a); }},
      {"mute", [](int64_t r, A* a) { yub_chatroom_temp_mute_member_async(r, "a", 1, true, "", "", A::OnResult, a); }},
      {"room update", [](int64_t r, A* a) {
         yub_chatroom_update_room_info_async(r, "{\"name\":\"x\"}", false, "", nullptr, A::OnPlain, a);
       }},
      {"my role", [](int64_t r, A* a) {
         yub_chatroom_update_my_role_async(r, "{\"nick\":\"x\"}", false, "", nullptr, A::OnPlain, a);
       }},
      {"offer", [](int64_t r, A* a) { yub_chatroom_queue_offer_async(r, "k", "v", "", A::OnPlain, a); }},
      {"poll", [](int64_t r, A* a) { yub_chatroom_queue_poll_async(r, "k", nullptr, A::OnResult, a); }},
      {"list", [](int64_t r, A* a) { yub_chatroom_queue_list_async(r, nullptr, A::OnResult, a); }},
      {"peek", [](int64_t r, A* a) { yub_chatroom_queue_header_async(r, nullptr, A::OnResult, a); }},
      {"drop", [](int64_t r, A* a) { yub_chatroom_queue_drop_async(r, nullptr, A::OnPlain, a); }},
      {"batch", [](int64_t r, A* a) {
         yub_chatroom_batch_upate_async(r, R"([{"key":"k","value":"v"}])", false, "", "", A::OnResult, a);
       }},
  };
}

TEST_F(ChatroomRoomOperations, RefusalsBeforeSendingAnswerAtOnceOnTheCallersThread) {
  // A room never entered: 20000.
  size_t answered = 0;
  for (const auto& operation : AllOperations()) {
    operation.second(kRoom + 1, &answers_);
    ASSERT_EQ(answers_.size(), ++answered) << operation.first;
    const Answer answer = answers_.Wait(answered);
    EXPECT_EQ(answer.code, 20000) << operation.first;
    EXPECT_EQ(answer.room_id, kRoom + 1);
    EXPECT_EQ(answer.result, "") << operation.first;
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
  }
  // A room entered and not logged in yet: 20001.
  script_.WithholdLogins(true);
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(kRoom, Anonymity().c_str(), nullptr));
  // The login has reached the server, which holds back its answer, so the room stays between
  // entered and logged in for the whole loop.
  ASSERT_TRUE(script_.WaitForLogins(1));
  for (const auto& operation : AllOperations()) {
    operation.second(kRoom, &answers_);
    ASSERT_EQ(answers_.size(), ++answered) << operation.first;
    EXPECT_EQ(answers_.Wait(answered).code, 20001) << operation.first;
  }
  EXPECT_TRUE(script_.operations().empty());
}

TEST_F(ChatroomRoomOperations, ArgumentsThatCannotBeReadAreAnswered414AndNothingIsSent) {
  // Entered and logged in first, so that neither 20000 nor 20001 can hide the check of the
  // arguments.
  ASSERT_TRUE(Enter());
  using A = Answers;
  const std::vector<std::pair<const char*, Call>> calls = {
      {"members without offset", [](int64_t r, A* a) {
         yub_chatroom_get_members_online_async(r, R"({"type":0,"limit":1})", nullptr, A::OnResult, a);
       }},
      {"members with a text limit", [](int64_t r, A* a) {
         yub_chatroom_get_members_online_async(r, R"({"type":0,"offset":0,"limit":"1"})", nullptr, A::OnResult, a);
       }},
      {"members of no object", [](int64_t r, A* a) {
         yub_chatroom_get_members_online_async(r, nullptr, nullptr, A::OnResult, a);
       }},
      {"no ids", [](int64_t r, A* a) { yub_chatroom_get_members_by_ids_online_async(r, "[]", nullptr, A::OnResult, a); }},
      {"ids of no array", [](int64_t r, A* a) {
         yub_chatroom_get_members_by_ids_online_async(r, "{\"a\":1}", nullptr, A::OnResult, a);
       }},
      {"attribute without opt", [](int64_t r, A* a) {
         yub_chatroom_set_member_attribute_async(r, R"({"account_id":"a","attribute":1})", nullptr, A::OnResult, a);
       }},
      {"room information of no object", [](int64_t r, A* a) {
         yub_chatroom_update_room_info_async(r, "[1]", false, "", nullptr, A::OnPlain, a);
       }},
      {"own role of no object", [](int64_t r, A* a) {
         yub_chatroom_update_my_role_async(r, "nick", false, "", nullptr, A::OnPlain, a);
       }},
      {"empty batch", [](int64_t r, A* a) { yub_chatroom_batch_upate_async(r, "[]", false, "", "", A::OnResult, a); }},
      {"batch of no array", [](int64_t r, A* a) {
         yub_chatroom_batch_upate_async(r, "{\"key\":\"k\"}", false, "", "", A::OnResult, a);
       }},
  };
  size_t answered = 0;
  for (const auto& call : calls) {
    call.second(kRoom, &answers_);
    ASSERT_EQ(answers_.size(), ++answered) << call.first;
    EXPECT_EQ(answers_.Wait(answered).code, 414) << call.first;
  }
  EXPECT_TRUE(script_.operations().empty());
}

TEST_F(ChatroomRoomOperations, RepliesThatCannotBeReadAreAnswered408AtOnceAndTheNextOneIsRead) {
  ASSERT_TRUE(Enter());
  // Bodies that end early, with 200: each is answered at once, not after the
  // room's time-out, and the answer after it is read as usual.
  const std::vector<std::pair<const char*, Call>> operations = AllOperations();
  size_t answered = 0;
  for (const auto& operation : operations) {
    // Too short for each reader that needs a body, in its own way: five members or keys with the
    // first cut off, a text of five bytes with one there, or two of the eight bytes of a duration.
    AnswerWith(200, "\x05\x01");
    operation.second(kRoom, &answers_);
    const Answer answer = answers_.Wait(++answered);
    // The operations named in this text read no reply body and pass the 200 on. The search is for
    // a substring, so the name of a body-reading operation must not occur inside the text.
    const bool reads_a_body = std::string("kick room update my role offer drop").find(operation.first) ==
                              std::string::npos;
    EXPECT_EQ(answer.code, reads_a_body ? 408 : 200) << operation.first;
  }
  // Key k and value v, whole this time: the failed reads before must not have upset the room or
  // its link.
  AnswerWith(200, "\x01k\x01v");
  yub_chatroom_queue_poll_async(kRoom, "", nullptr, Answers::OnResult, &answers_);
  const Answer answer = answers_.Wait(++answered);
  EXPECT_EQ(answer.code, 200);
  EXPECT_EQ(ParsedResult(answer)["value"].asString(), "v");
}

TEST_F(ChatroomRoomOperations, OwnRoleUpdateChangesTheExtensionOfLaterLoginsOnlyWhenItNamesOne) {
  ASSERT_TRUE(Enter());
  // The login answer's member record carries "member-tag" as its extension.
  auto relogin_extension = [this](size_t logins) {
    // Cuts the links so that the room logs in again by itself; logins is the total expected so
    // far, the first entry included.
    script_.server().DropAll();
    EXPECT_TRUE(script_.WaitForLogins(logins));
    // Waits until the host has heard of the login too. An operation called sooner could be
    // answered 20001, and the next step would fail for that reason instead of its own.
    EXPECT_TRUE(host_.WaitFor([logins](const std::vector<testing_support::RoomEvent>& events) {
      size_t entered = 0;
      for (const auto& e : events)
        entered += e.kind == testing_support::RoomEvent::kEnter && e.step == 5 && e.code == 200;
      return entered >= logins;
    }));
    const std::vector<testing_support::RoomLogin> all = script_.logins();
    // The checks above do not stop the lambda, so the size is tested before indexing. Tag 22 of
    // the login's enter record holds the extension.
    return all.size() >= logins ? all[logins - 1].enter.get_string(22) : std::string("(no login)");
  };
  struct Step {
    const char* role;
    uint16_t code;
    const char* carried;
  };
  // Each login's answer sets the carried extension back to "member-tag", so the steps do not build
  // on each other: after "new", the update with only a nick shows "member-tag" again. A refused
  // update changes nothing, and an empty ext still counts as one named.
  const Step steps[] = {
      {R"({"ext":"new"})", 200, "new"},
      {R"({"nick":"only a nick"})", 200, "member-tag"},
      {R"({"ext":"refused"})", 403, "member-tag"},
      {R"({"ext":""})", 200, ""},
  };
  // The entry is login 1, so the four steps check logins 2 to 5.
  size_t logins = 1;
  size_t answered = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.role);
    AnswerWith(step.code, "");
    yub_chatroom_update_my_role_async(kRoom, step.role, false, "", nullptr, Answers::OnPlain, &answers_);
    EXPECT_EQ(answers_.Wait(++answered).code, step.code);
    EXPECT_EQ(relogin_extension(++logins), step.carried);
  }
}

TEST_F(ChatroomRoomOperations, RoomClosingAndQueueInitGoOutFromTheManager) {
  ASSERT_TRUE(Enter());
  AnswerWith(200, "");
  Answers* answers = &answers_;
  // Passes the manager's C++ answer on to the C callback. It captures the pointer by value, so the
  // copy the manager keeps does not depend on this local variable.
  auto plain = [answers](int64_t room_id, int code, const std::string& ext) {
    Answers::OnPlain(room_id, code, ext.c_str(), answers);
  };
  yub_chatroom::RoomOperationsManager::GetInstance()->InvokeQueueInit(kRoom, 5, plain);
  // Waiting between the two calls fixes their order, so index 0 below is the queue init and index
  // 1 the closing.
  EXPECT_EQ(answers_.Wait(1).code, 200);
  yub_chatroom::RoomOperationsManager::GetInstance()->InvokeCloseChatRoom(kRoom, "bye", plain);
  EXPECT_EQ(answers_.Wait(2).code, 200);
  ASSERT_TRUE(script_.WaitForOperations(2));
  EXPECT_EQ(script_.operations()[0].cid, 25);
  EXPECT_EQ(testing_support::ToHex(script_.operations()[0].body), "05000000");
  EXPECT_EQ(script_.operations()[1].cid, 12);
  EXPECT_EQ(script_.operations()[1].body, testing_support::FromHex("03") + "bye");
}

}  // namespace
