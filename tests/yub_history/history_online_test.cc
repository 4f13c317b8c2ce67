/*
 * Checks how MsglogManager sends online history queries, keyword searches and deletes to the
 * service for the session type, and what it makes of the answers. Three fake services registered
 * with the core store each request together with its reply callback, so a test can inspect the
 * request first and answer it later. A query's answer runs on the core thread and comes back as
 * JSON, while saving its messages takes place on the history thread, which is why stored rows are
 * read after a Flush. The last test runs without a core and expects immediate answers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "core/core/service_id.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "support/numbered_thread.h"
#include "tests/yub_history/msg_db_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_manager.h"

namespace msg_db_test {
namespace {

using yub::MsglogManager;
using yub::service::MsgLog;
using yub::service::QueryMsglogOnlineParam;

// Stands in for the talk, team or super-team service: keeps each request and
// lets the test answer it on the core thread, as the service would.
class FakeHistoryService : public base::core::IService, public yub::service::IHistoryQueryService {
 public:
  // The reply type is what this service writes into its answers as session type, whatever type the
  // caller asked with.
  FakeHistoryService(unsigned short id, const char* reply_type, testing_support::NumberedThread* core_thread)
      : IService(id), reply_type_(reply_type), core_thread_(core_thread) {}
  // The object deletes itself, so it has to be created with new and must not be deleted by the
  // fixture as well.
  void Release() override { delete this; }

  // The request is only recorded; nothing is heard by the caller until the test calls Answer.
  void Invoke_GetRoamingMsgs(const std::string& session_id,
                             const yub::service::QueryMsglogOnlineRequestParam& request,
                             const yub::service::QueryMsglogOnlineReply& reply,
                             const yub::service::QueryMsglogResultCallback& callback) override {
    roaming.push_back(request);
    Keep(session_id, request.need_save_to_local, request.need_auto_download_attachment, reply, callback);
  }
  // Keyword requests are kept with both flags off, so their answers ask for neither saving nor
  // downloading.
  void Invoke_GetMsgsByKeyword(const std::string& session_id,
                               const yub::service::QueryMsgsByKeywordOnlineRequestParam& request,
                               const yub::service::QueryMsglogOnlineReply& reply,
                               const yub::service::QueryMsglogResultCallback& callback) override {
    keywords.push_back(request);
    Keep(session_id, false, false, reply, callback);
  }
  // Deletes don't go through pending: the test picks the stored reply and calls it itself.
  void Invoke_DeleteHistoryAndRaom(const std::string& session_id, int32_t delete_roam,
                                   const yub::service::DeleteHistoryOnlineReply& reply) override {
    deletes.push_back({session_id, delete_roam, reply});
  }

  // Answers the oldest pending query, on the core thread.
  void Answer(int32_t code, const std::list<base::core::Property>& msgs) {
    // The task captures the arguments by reference, so this relies on Run returning only once the
    // task has ended.
    core_thread_->Run([&] { AnswerHere(code, msgs); });
  }
  void AnswerHere(int32_t code, const std::list<base::core::Property>& msgs) {
    ASSERT_FALSE(pending.empty());
    // The entry is copied and taken out before its reply runs, so a callback that sends another
    // query can add to pending without disturbing this one.
    auto entry = pending.front();
    pending.erase(pending.begin());
    QueryMsglogOnlineParam param = entry.first;
    param.res_code = code;
    // Any other code leaves the message list and count as Keep created them, so a failed answer
    // carries no messages.
    if (code == 200) {
      param.msgs = msgs;
      param.count = static_cast<uint32_t>(msgs.size());
    }
    entry.second(param);
  }

  struct Delete {
    std::string session_id;
    int32_t flag;
    yub::service::DeleteHistoryOnlineReply reply;
  };
  std::vector<yub::service::QueryMsglogOnlineRequestParam> roaming;
  std::vector<yub::service::QueryMsgsByKeywordOnlineRequestParam> keywords;
  std::vector<Delete> deletes;
  // Holds history and keyword queries in one line, oldest first. A test that sends both to one
  // service gets them answered in the order sent.
  std::vector<std::pair<QueryMsglogOnlineParam, yub::service::QueryMsglogOnlineReply>> pending;

 private:
  // The reply function receives nothing but this parameter, so session id, flags and the caller's
  // callback must travel inside it.
  void Keep(const std::string& session_id, bool save, bool download, const yub::service::QueryMsglogOnlineReply& reply,
            const yub::service::QueryMsglogResultCallback& callback) {
    QueryMsglogOnlineParam param;
    param.session_id = session_id;
    param.session_type = reply_type_;
    param.need_save_to_local = save;
    param.need_auto_download_attachment = download;
    param.callback = callback;
    pending.emplace_back(param, reply);
  }
  std::string reply_type_;
  testing_support::NumberedThread* core_thread_;
};

class HistoryOnline : public MsgDbTest {
 protected:
  // Both threads exist before the body runs, so the services can be given the core thread. The
  // super-team service is set to answer with type "1", the same as the team service.
  HistoryOnline() : thread_(base::extension::CreateFrameworkThread(yub::kMsglogThreadId, "msglog")) {
    EXPECT_TRUE(thread_->Start());
    thread_->WaitUntilThreadStarted();
    talk_ = new FakeHistoryService(base::core::SVID_YUB_TALK, "0", &core_thread_);
    team_ = new FakeHistoryService(base::core::SVID_YUB_TEAM, "1", &core_thread_);
    super_ = new FakeHistoryService(base::core::SVID_YUB_SUPER_TEAM, "1", &core_thread_);
    EXPECT_TRUE(core_.core()->RegisterService(talk_));
    EXPECT_TRUE(core_.core()->RegisterService(team_));
    EXPECT_TRUE(core_.core()->RegisterService(super_));
  }
  // Saves that are still queued get to run before the thread stops.
  ~HistoryOnline() override {
    Flush();
    thread_->Stop();
  }
  void Flush() {
    base::WaitableEvent done(false, false);
    // Without a registered thread the post fails and there is nothing to wait for; waiting anyway
    // would hang.
    if (nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&done] { done.Signal(); }))
      done.Wait();
  }
  // Joins code, session id, type and JSON into one line, such as "200 peer 0 {...}", and drops the
  // last argument.
  yub::service::QueryMsglogResultCallback Record() {
    return [this](int32_t code, const std::string& id, const std::string& type, const std::string& json,
                  const std::string&) { replies.push_back(std::to_string(code) + " " + id + " " + type + " " + json); };
  }
  static base::core::Property Message(const std::string& id, const std::string& from, uint64_t time) {
    base::core::Property msg;
    msg.put_string(yub::kTalkTagClientMsgId, id);
    msg.put_string(yub::kTalkTagFromId, from);
    msg.put_string(yub::kTalkTagToAccid, "me");
    msg.put_string(yub::kTalkTagToType, "0");
    msg.put_uint64(yub::kTalkTagTime, time);
    msg.put_uint32(yub::kTalkTagMsgType, 0);
    // The prefix tells text from the server apart from a body that was stored locally.
    msg.put_string(yub::kTalkTagBody, "remote " + id);
    return msg;
  }

  std::unique_ptr<nbase::FrameworkThread> thread_;
  testing_support::NumberedThread core_thread_{yub::service::kThreadCore, "core"};
  // Plain pointers for the tests to look at requests; the services end through Release, not
  // through the fixture.
  FakeHistoryService* talk_;
  FakeHistoryService* team_;
  FakeHistoryService* super_;
  std::vector<std::string> replies;
};

TEST_F(HistoryOnline, RoutesBySessionTypeAndReadsTheExtension) {
  auto* manager = MsglogManager::GetInstance();
  // In the type list 3.0 counts as the integer 3, so the request carries 1 and 3. The last of the
  // three numbers, 3, arrives as end_msg_id.
  manager->QueryMsglogsOnlineAsync("peer", "0", 20, 1, 2, 3, true, false,
                                   R"({"need_auto_download_attachment":true,"query_msg_type_list":[1,3.0]})",
                                   Record());
  // A type that is no integer names none: refused, never left out.
  manager->QueryMsglogsOnlineAsync("typed", "0", 20, 1, 2, 3, true, false, R"({"query_msg_type_list":[1,"x",3]})",
                                   Record());
  // An extension that can't be parsed doesn't stop the query: it is sent with automatic download
  // off.
  manager->QueryMsglogsOnlineAsync("team", "1", 20, 0, 0, 0, false, false, "not json", Record());
  manager->QueryMsglogsOnlineAsync("big", "5", 20, 0, 0, 0, false, false, "", Record());
  manager->QueryMsglogsOnlineAsync("x", "2", 20, 0, 0, 0, false, false, "", Record());
  // One request, not two: the query for "typed" was refused before it reached the service.
  ASSERT_EQ(1u, talk_->roaming.size());
  EXPECT_TRUE(talk_->roaming[0].need_auto_download_attachment);
  EXPECT_EQ((std::list<int32_t>{1, 3}), talk_->roaming[0].msg_type_list);
  EXPECT_EQ(3, talk_->roaming[0].end_msg_id);
  ASSERT_EQ(1u, team_->roaming.size());
  EXPECT_FALSE(team_->roaming[0].need_auto_download_attachment);
  ASSERT_EQ(1u, super_->roaming.size());

  // Refused for its empty keyword. The next is refused although it has one, as keyword search is
  // not offered for type "5", and only the team query gets through.
  manager->QueryMsglogsByKeywordOnlineAsync("peer", "", "0", 5, 0, 0, false, "", Record());
  manager->QueryMsglogsByKeywordOnlineAsync("big", "k", "5", 5, 0, 0, false, "", Record());
  manager->QueryMsglogsByKeywordOnlineAsync("team", "k", "1", 5, 0, 0, false, "", Record());
  EXPECT_TRUE(talk_->keywords.empty());
  ASSERT_EQ(1u, team_->keywords.size());
  EXPECT_EQ("k", team_->keywords[0].keyword);
  // Unknown types and empty keywords are refused at once.
  EXPECT_EQ((std::vector<std::string>{"414 typed 0 {\"count\":0}", "414 x 2 {\"count\":0}",
                                      "414 peer 0 {\"count\":0}", "414 big 5 {\"count\":0}"}),
            replies);
  replies.clear();

  // The caller asked with type "5" but hears "1", because the type in the reply is the one the
  // service filled in.
  super_->Answer(200, {});
  // This answers the history query, the older of two pending at the team service; the keyword
  // query stays unanswered.
  team_->Answer(408, {});
  EXPECT_EQ((std::vector<std::string>{"200 big 1 {\"count\":0}", "408 team 1 {\"count\":0}"}), replies);
}

TEST_F(HistoryOnline, AnswerBecomesServerJsonAndIsStored) {
  // The same id as the first server message but with another body, to show which of the two
  // survives the save.
  MsgLog local = Row("m1", "peer", "0", 5, 2, "peer");
  local.msg_body = "local";
  ASSERT_TRUE(store()->WriteLog(local));
  auto* manager = MsglogManager::GetInstance();
  manager->QueryMsglogsOnlineAsync("peer", "0", 3, 0, 0, 0, false, true, "", Record());
  talk_->Answer(200, {Message("m1", "peer", 5), Message("m2", "peer", 6), Message("m3", "peer", 7)});
  // The save asked for by the eighth argument runs on the history thread, so the rows may not be
  // there before this.
  Flush();
  ASSERT_EQ(1u, replies.size());
  const std::string prefix = "200 peer 0 ";
  // A find result of 0 means the reply starts with the prefix; what follows it is the JSON.
  ASSERT_EQ(0u, replies[0].find(prefix));
  Json::Value parsed;
  ASSERT_TRUE(yub::ParseJsonString(replies[0].substr(prefix.size()), parsed));
  EXPECT_EQ(3u, parsed["count"].asUInt());
  EXPECT_EQ(1, parsed["source"].asInt());
  ASSERT_EQ(3u, parsed["content"].size());
  EXPECT_EQ("m2", parsed["content"][1]["client_msg_id"].asString());
  EXPECT_EQ("peer", parsed["content"][1]["talk_id"].asString());
  yub::service::MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("m1", log));
  // The local body stays: saving an answer adds missing messages and doesn't overwrite existing
  // ones.
  EXPECT_EQ("local", log.msg_body);
  ASSERT_TRUE(store()->QueryLogByUUID("m3", log));
  EXPECT_EQ("remote m3", log.msg_body);
}

TEST_F(HistoryOnline, ServerDeleteReportsTheServerCode) {
  std::vector<int32_t> codes;
  MsglogManager::GetInstance()->InvokeDeleteHistoryAndRaomAsync("peer", 1, [&](int32_t code) { codes.push_back(code); });
  ASSERT_EQ(1u, talk_->deletes.size());
  EXPECT_EQ(1, talk_->deletes[0].flag);
  yub::service::DeleteHistoryOnlineParam reply;
  reply.res_code = 500;
  reply.session_id = "peer";
  // Called directly on the test's thread. The code 500 must reach the caller unchanged.
  talk_->deletes[0].reply(reply);
  EXPECT_EQ((std::vector<int32_t>{500}), codes);
}

TEST(HistoryOnlineWithoutCore, AnswersAtOnceWithAnEmptyLocalResult) {
  std::vector<std::string> replies;
  auto record = [&](int32_t code, const std::string&, const std::string&, const std::string& json,
                    const std::string&) { replies.push_back(std::to_string(code) + " " + json); };
  // Without a core there is no service to ask, yet the answer is 200 with a count of 0 and source
  // 0, the form of an empty local result.
  MsglogManager::GetInstance()->QueryMsglogsOnlineAsync("peer", "0", 3, 0, 0, 0, false, true, "", record);
  MsglogManager::GetInstance()->QueryMsglogsByKeywordOnlineAsync("peer", "k", "0", 3, 0, 0, false, "", record);
  EXPECT_EQ((std::vector<std::string>{"200 {\"count\":0,\"source\":0}", "200 {\"count\":0,\"source\":0}"}), replies);
  std::vector<int32_t> codes;
  MsglogManager::GetInstance()->InvokeDeleteHistoryAndRaomAsync("peer", 0, [&](int32_t code) { codes.push_back(code); });
  // A delete can't pass for an empty result, so it reports an error code, 20001, instead of 200.
  EXPECT_EQ((std::vector<int32_t>{20001}), codes);
}

}  // namespace
}  // namespace msg_db_test
