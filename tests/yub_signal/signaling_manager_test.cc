// The signalling manager against a scripted signalling service on a core that
// is never started: each operation's one answer, the call chain's clean-up,
// the keep-alive's count and limit, the member sync and the notices.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/thread/thread_manager.h"
#include "support/numbered_thread.h"
#include "support/poll_until.h"
#include "support/scoped_core_zero.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/signaling/signaling_c_types.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"
#include "yub_service/service/avsignal/avsignal_service.h"
#include "yub_service/service/avsignal/avsignal_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using yub::YubAVSignalManager;
namespace svc = yub::service;

// Service 15 answering from a script, always later on the core thread as the
// real one does. Unscripted operations answer 200; a code of -1 never answers.
// The test thread reads and scripts it while the core thread calls it: one
// lock over its state.
class ScriptedSignalService : public svc::IAVSignalService {
 public:
  ScriptedSignalService() : svc::IAVSignalService(base::core::SVID_YUB_AVSIGNAL) {}
  // Ends the object's own life, so whoever calls it must be the sole owner. TearDown deletes the
  // service itself only while registered_ is false.
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame&, const nbase::Unpack&) override { return 0; }
  bool OnWaitablePacket(base::core::LinkFrame&, const nbase::Unpack&, const base::core::CoreCallback&) override {
    return false;
  }

  // Replaces the whole script and empties the close and invite lists, but leaves sent, withheld
  // and room as they are. Count therefore runs on across scripts within a test, while Closed and
  // Invited start afresh.
  void SetCodes(std::map<std::string, int> codes_in) {
    std::lock_guard<std::mutex> hold(lock_);
    codes = std::move(codes_in);
    closed.clear();
    invited.clear();
  }
  // The room starts with "me" and "bob", so one call makes three members. Members copies the list
  // at each 200 answer, so the addition shows from the next join, query or keep-alive on.
  void AddMember(const std::string& account) {
    std::lock_guard<std::mutex> hold(lock_);
    room.members.push_back(svc::ASMemberInfo{account, 0, 0, 0});
  }
  // Counts requests, not successes: Answer records the name before it looks at the code, so
  // refused and withheld operations are included.
  int Count(const std::string& op) {
    std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const std::string& name : sent)
      n += name == op;
    return n;
  }
  std::vector<std::string> Closed() {
    std::lock_guard<std::mutex> hold(lock_);
    return closed;
  }
  std::vector<std::string> Invited() {
    std::lock_guard<std::mutex> hold(lock_);
    return invited;
  }
  // Drops the answers it never gave.
  size_t DropWithheld() {
    // Destroying the stored callbacks is what ends their requests, without a reply from the
    // service. The count returned lets a test prove that a request had really arrived here first.
    std::lock_guard<std::mutex> hold(lock_);
    const size_t count = withheld.size();
    withheld.clear();
    return count;
  }

  // The id is derived from the name, so the name "ok" gives the channel "new-ok" and a test can
  // work it out beforehand. It is filled in even under a failing code, so the code alone tells the
  // manager that creation failed.
  void Invoke_CreateRoom(svc::AVSignalCreateRoom request, const svc::ReplyCallback& cb) override {
    svc::AVSignalCreateRoomRes res;
    res.room_info.channel_id = "new-" + request.channel_name;
    res.room_info.channel_name = request.channel_name;
    Answer("create", res, cb);
  }
  void Invoke_DelayRoom(svc::AVSignalDelayRoom, const svc::ReplyCallback& cb) override { Members("delay", cb); }
  // The id is recorded before the answer is chosen, so Closed() lists the attempt whatever code is
  // scripted for "close".
  void Invoke_CloseRoom(svc::AVSignalCloseRoom request, const svc::ReplyCallback& cb) override {
    Record(&closed, request.channel_id);
    Answer("close", svc::AVSignalCodeRes(), cb);
  }
  void Invoke_JoinRoom(svc::AVSignalJoinRoom request, const svc::ReplyCallback& cb) override {
    {
      // The inner scope must end before Members is called: Members takes lock_ again through
      // CodeOf, and a std::mutex locked twice by one thread is undefined behaviour, typically a
      // deadlock.
      std::lock_guard<std::mutex> hold(lock_);
      room.room_info.channel_id = request.channel_id;
    }
    Members("join", cb);
  }
  void Invoke_LeaveRoom(svc::AVSignalLeaveRoom, const svc::ReplyCallback& cb) override {
    Answer("leave", svc::AVSignalCodeRes(), cb);
  }
  // The name asked for is ignored. The answer is the single room, under the id of the latest join,
  // so a query matches a kept channel only if that channel was joined last.
  void Invoke_GetRoomInfo(svc::AVSignalGetRoomInfo, const svc::ReplyCallback& cb) override { Members("query", cb); }
  void Invoke_Invite(svc::AVSignalInvite request, const svc::ReplyCallback& cb) override {
    Record(&invited, request.channel_id);
    Answer("invite", svc::AVSignalCodeRes(), cb);
  }
  void Invoke_CancelInvite(svc::AVSignalCancelInvite, const svc::ReplyCallback& cb) override {
    Answer("cancel", svc::AVSignalCodeRes(), cb);
  }
  void Invoke_Reject(svc::AVSignalReject, const svc::ReplyCallback& cb) override {
    Answer("reject", svc::AVSignalCodeRes(), cb);
  }
  void Invoke_Accept(svc::AVSignalAccept, const svc::ReplyCallback& cb) override {
    Answer("accept", svc::AVSignalCodeRes(), cb);
  }
  void Invoke_Control(svc::AVSignalControl, const svc::ReplyCallback& cb) override {
    Answer("control", svc::AVSignalCodeRes(), cb);
  }
  // The four registrations are dropped, so this service pushes no notices. The tests call the
  // manager's notify methods directly instead.
  void RegisterOnlineNotifyCallback(const svc::ReplyCallback&) override {}
  void RegisterClientSyncNotifyCallback(const svc::ReplyCallback&) override {}
  void RegisterOfflineNotifyCallback(const svc::ReplyCallback&) override {}
  void RegisterChannelsSyncNotifyCallback(const svc::ReplyCallback&) override {}


 private:
  void Record(std::vector<std::string>* list, const std::string& channel_id) {
    std::lock_guard<std::mutex> hold(lock_);
    list->push_back(channel_id);
  }
  // Takes lock_ itself, so the caller must not hold it.
  int CodeOf(const std::string& op) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = codes.find(op);
    return it == codes.end() ? 200 : it->second;
  }
  // Any code but 200 leaves the room and member list empty, so a failed answer carries no channel
  // data that the manager could pick up by mistake.
  void Members(const std::string& op, const svc::ReplyCallback& cb) {
    svc::AVSignalRoomMembersRes res;
    if (CodeOf(op) == 200) {
      std::lock_guard<std::mutex> hold(lock_);
      res.room_info = room.room_info;
      res.members = room.members;
    }
    Answer(op, res, cb);
  }
  template <typename Res>
  void Answer(const std::string& op, Res res, const svc::ReplyCallback& cb) {
    // Read before the lock below is taken, because CodeOf locks too.
    res.res_code = CodeOf(op);
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Recorded ahead of the -1 check, so a request that gets no answer still shows in Count.
      sent.push_back(op);
      if (res.res_code == -1) {
        withheld.push_back(cb);
        return;
      }
    }
    // Posting lets the Invoke_ call return before its answer arrives. The task holds copies and
    // not the service, so it does not depend on the service still existing. The result lives only
    // until cb returns, so the receiver must copy what it keeps; the lambda is mutable because cb
    // gets a non-const pointer.
    nbase::ThreadManager::PostTask(svc::kThreadCore, [res, cb]() mutable {
      if (cb)
        cb(&res);
    });
  }

  // Guards every field below. It is released before a posted answer runs, so a callback may issue
  // the next operation, as the call chain does.
  std::mutex lock_;
  // An operation missing here answers 200, so an empty map is the script in which everything
  // succeeds.
  std::map<std::string, int> codes;
  // What a 200 join, query or keep-alive carries.
  svc::ASRoomDetailedinfo room{{}, {{"me", 0, 0, 0}, {"bob", 0, 0, 0}}};
  std::vector<std::string> sent;  // operation names, in order
  std::vector<svc::ReplyCallback> withheld;
  std::vector<std::string> closed;
  std::vector<std::string> invited;
};

// One operation's answers as the host saw them.
struct Answers {
  std::mutex lock;
  std::condition_variable changed;
  // The three vectors grow together under the lock: index i in each describes the same answer, in
  // order of arrival.
  std::vector<int> codes;
  std::vector<bool> with_result;
  std::vector<int> member_counts;

  // The callback keeps a pointer to this object, so the Answers must outlive every operation it
  // was given to. Pass detailed only where a non-null result is a YUBSignalingChannelDetailedinfo,
  // since the void pointer is cast unchecked; otherwise the member count is noted as -1.
  YubAVSignalManager::OperationCallback Callback(bool detailed = false) {
    return [this, detailed](int32_t code, void* result) {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(code);
      with_result.push_back(result != nullptr);
      member_counts.push_back(detailed && result
                                  ? static_cast<yub::YUBSignalingChannelDetailedinfo*>(result)->member_count
                                  : -1);
      changed.notify_all();
    };
  }
  // Returns once at least count answers are in, or false after ten seconds. It does not notice a
  // surplus, so tests that insist on exactly one answer flush the core thread afterwards and check
  // the size.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return codes.size() >= count; });
  }
};

svc::ASMemberInfo Member(const std::string& account, int64_t uid = 0) {
  svc::ASMemberInfo member;
  member.account_id = account;
  member.uid = uid;
  return member;
}

class SignalingManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = YubAVSignalManager::GetInstance();
    service_ = new ScriptedSignalService;
  }
  void TearDown() override {
    // Tasks still queued may use the service or the timing, so they run out before the timing is
    // reset and the service is deleted.
    core_thread_.Flush();
    yub::ResetTimingForTesting();
    // Registered, it is the core's to release.
    if (!registered_)
      delete service_;
  }
  void Register() {
    // Set before the attempt, so TearDown leaves the service alone even if registration fails. The
    // ASSERT returns from this method only, not from the test that called it.
    registered_ = true;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
  }
  // Runs `check` on the core thread, where the manager's state lives.
  template <typename Check>
  void OnCore(Check check) {
    // The flush lets work posted earlier finish, so check sees its effects. Callers read variables
    // that check has written by reference, so they rely on Run returning only after check has run.
    core_thread_.Flush();
    core_thread_.Run(check);
  }
  // The tests read -1 as a channel that is not kept alive, and 0 as one that is kept with no
  // keep-alive outstanding or failed.
  int32_t DelayCount(const std::string& channel_id) {
    int32_t count = 0;
    OnCore([&] { count = manager_->DelayCountForTesting(channel_id); });
    return count;
  }

  // Members are destroyed in reverse order of declaration, so core_thread_ goes first and core_
  // outlives it.
  testing_support::ScopedCoreZero core_{"me"};
  testing_support::NumberedThread core_thread_{svc::kThreadCore, "core"};
  YubAVSignalManager* manager_ = nullptr;
  ScriptedSignalService* service_ = nullptr;
  bool registered_ = false;
};

// Register is left out on purpose, so no operation can find the service. Each must still call back
// exactly once, with code 0 and a null result.
TEST_F(SignalingManagerTest, WithoutAServiceEveryOperationAnswersZeroOnce) {
  Answers seen;
  manager_->CreateRoom({}, seen.Callback());
  manager_->CloseRoom({}, seen.Callback());
  manager_->JoinRoom({}, seen.Callback());
  manager_->LeaveRoom({}, seen.Callback());
  svc::AVSignalGetRoomInfo query;
  // A query without a name is answered 0 for that reason alone, as the next test shows. The name
  // makes sure the missing service is what is tested here.
  query.channel_name = "named";
  manager_->QueryRoomInfo(query, seen.Callback());
  manager_->Call({}, {}, {}, seen.Callback());
  manager_->Invite({}, seen.Callback());
  manager_->CancelInvite({}, seen.Callback());
  manager_->Reject({}, seen.Callback());
  manager_->Accept({}, true, {}, seen.Callback());
  manager_->Control({}, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(11));
  // Gives a surplus answer time to arrive; a twelfth entry would make the comparisons with eleven
  // fail.
  core_thread_.Flush();
  EXPECT_EQ(seen.codes, std::vector<int>(11, 0));
  EXPECT_EQ(seen.with_result, std::vector<bool>(11, false));
}

TEST_F(SignalingManagerTest, QueryWithoutANameAndRequestsWhoseServiceGoesAnswerZero) {
  Register();
  Answers seen;
  manager_->QueryRoomInfo({}, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(1));
  EXPECT_EQ(seen.codes[0], 0);
  // Zero requests show that the manager answered by itself, even though a service was registered.
  EXPECT_EQ(service_->Count("query"), 0);

  // A request the service never answers is answered when its road ends.
  service_->SetCodes({{"control", -1}});
  manager_->Control({}, seen.Callback());
  // The request has to reach the service before its callback can be dropped; without the flush
  // DropWithheld might find nothing.
  core_thread_.Flush();
  EXPECT_EQ(service_->DropWithheld(), 1u);
  ASSERT_TRUE(seen.WaitFor(2));
  EXPECT_EQ(seen.codes[1], 0);
}

// Call runs create, join and invite in turn and gives one answer for the three. In the row "join
// fails", create yields "new-join fails", the join answers 404, that channel is closed again, no
// invite goes out and the host gets 404 without a channel. Codes 10201 and 10202 are passed on
// too, but the joined channel stays open.
TEST_F(SignalingManagerTest, CallChain) {
  Register();
  struct Case {
    const char* name;
    std::map<std::string, int> codes;
    int code;
    bool channel;  // the answer carries the joined channel
    bool closed;   // the created channel was closed again
    // Used as a yes or no: 1 expects the created channel's id once in the invite list, 0 expects
    // an empty list.
    int invites;
  } cases[] = {
      {"ok", {}, 200, true, false, 1},
      {"create fails", {{"create", 414}}, 414, false, false, 0},
      {"join fails", {{"join", 404}}, 404, false, true, 0},
      {"invite refused", {{"invite", 500}}, 500, false, true, 1},
      {"invitee offline", {{"invite", 10201}}, 10201, true, false, 1},
      {"invitee busy", {{"invite", 10202}}, 10202, true, false, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    service_->SetCodes(row.codes);
    Answers seen;
    svc::AVSignalCreateRoom create;
    // Each row gets a channel of its own, so one kept alive by an earlier row cannot affect the
    // DelayCount of a later one.
    create.channel_name = row.name;
    manager_->Call(create, {}, {}, seen.Callback(true));
    ASSERT_TRUE(seen.WaitFor(1));
    // The closing of a failed call's channel may come after the host's answer, so the queue is
    // drained before the close list and the number of answers are read.
    core_thread_.Flush();
    ASSERT_EQ(seen.codes.size(), 1u);
    EXPECT_EQ(seen.codes[0], row.code);
    EXPECT_EQ(seen.with_result[0], row.channel);
    // The two members are the room's initial "me" and "bob", so the answer must come from the
    // join; the create reply has no member list.
    EXPECT_EQ(seen.member_counts[0], row.channel ? 2 : -1);
    const std::string channel_id = std::string("new-") + row.name;
    EXPECT_EQ(service_->Closed(), row.closed ? std::vector<std::string>{channel_id} : std::vector<std::string>{});
    EXPECT_EQ(service_->Invited(),
              row.invites ? std::vector<std::string>{channel_id} : std::vector<std::string>{});
    // A standing call keeps its channel alive; a failed one leaves nothing.
    EXPECT_EQ(DelayCount(channel_id), row.channel ? 0 : -1);
  }
}

// Three accepts in turn: refused, accepted with joining, accepted without. Waiting after each
// keeps the order of the answers fixed, which the vectors at the end depend on.
TEST_F(SignalingManagerTest, AcceptWithAutoJoin) {
  Register();
  Answers seen;
  svc::AVSignalJoinRoom join;
  join.channel_id = "accepted";
  service_->SetCodes({{"accept", 404}});
  manager_->Accept({}, true, join, seen.Callback(true));
  ASSERT_TRUE(seen.WaitFor(1));
  core_thread_.Flush();
  // A refused accept must not lead to a join, even though joining was asked for.
  EXPECT_EQ(service_->Count("join"), 0);
  service_->SetCodes({});
  manager_->Accept({}, true, join, seen.Callback(true));
  ASSERT_TRUE(seen.WaitFor(2));
  manager_->Accept({}, false, join, seen.Callback(true));
  ASSERT_TRUE(seen.WaitFor(3));
  core_thread_.Flush();
  ASSERT_EQ(seen.codes.size(), 3u);
  EXPECT_EQ(seen.codes, (std::vector<int>{404, 200, 200}));
  EXPECT_EQ(seen.with_result, (std::vector<bool>{false, true, false}));
  // Count covers the whole test, so the single join belongs to the second accept. Only that one
  // carried a result, and it leaves the channel kept alive.
  EXPECT_EQ(service_->Count("join"), 1);
  EXPECT_EQ(DelayCount("accepted"), 0);
}

TEST_F(SignalingManagerTest, KeepAliveCountsFailuresAndGivesUpAtTheFifthTick) {
  // Shortened before the join so that the ticks come quickly; TearDown puts the timing back for
  // later tests.
  yub::Timing().signaling_keep_alive_interval = base::TimeDelta::FromMilliseconds(5);
  Register();
  Answers seen;
  svc::AVSignalJoinRoom join;
  join.channel_id = "kept";
  service_->SetCodes({{"delay", 500}});
  manager_->JoinRoom(join, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(1));
  (void)testing_support::PollUntil([&] { return DelayCount("kept") == -1; });
  EXPECT_EQ(DelayCount("kept"), -1);
  // Each tick raises the count and a successful answer brings it back to 0. With every answer a
  // 500, ticks one to four send a keep-alive each, and the fifth gives up without sending: four
  // requests, then -1.
  EXPECT_EQ(service_->Count("delay"), 4);

  // One success between failures starts the count again.
  service_->SetCodes({});
  // Count still includes the four failed keep-alives, so waiting for eight below means four more
  // sent since this join.
  manager_->JoinRoom(join, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(2));
  // A failed answer of the old chain may still arrive after the new join:
  // the count must come back to 0 once successes follow.
  // The count is 1 between a tick and its answer, so it is read once, inside
  // the wait, rather than again after it where the next tick may have come.
  EXPECT_TRUE(testing_support::PollUntil([&] { return service_->Count("delay") >= 8 && DelayCount("kept") == 0; }))
      << "delays " << service_->Count("delay") << ", count " << DelayCount("kept");
  // Leaving ends the chain at once, whatever the server says.
  service_->SetCodes({{"leave", 500}});
  svc::AVSignalLeaveRoom leave;
  leave.channel_id = "kept";
  manager_->LeaveRoom(leave, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(3));
  // The leave itself was answered 500, yet the channel is no longer kept.
  EXPECT_EQ(DelayCount("kept"), -1);
}

TEST_F(SignalingManagerTest, MemberListsDifferByAccountOnly) {
  // Builds a room that differs from another in its members alone; all other fields keep their
  // defaults.
  auto room = [](std::vector<svc::ASMemberInfo> members) {
    svc::ASRoomDetailedinfo info;
    info.members.assign(members.begin(), members.end());
    return info;
  };
  struct {
    const char* name;
    std::vector<svc::ASMemberInfo> before, after;
    bool differ;
  } rows[] = {
      {"same", {Member("a"), Member("b")}, {Member("a"), Member("b")}, false},
      {"order", {Member("a"), Member("b")}, {Member("b"), Member("a")}, false},
      {"uid", {Member("a", 1)}, {Member("a", 2)}, false},
      {"replaced", {Member("a"), Member("b")}, {Member("a"), Member("c")}, true},
      {"joined", {Member("a")}, {Member("a"), Member("b")}, true},
      {"left", {Member("a"), Member("b")}, {Member("a")}, true},
      {"twice", {Member("a"), Member("a")}, {Member("a"), Member("b")}, true},
      {"empty", {}, {}, false},
  };
  // The row "twice" needs more than equal sizes and a one-way search: both lists have two entries
  // and each "a" of the first is found in the second, yet "b" is new.
  for (const auto& row : rows)
    EXPECT_EQ(YubAVSignalManager::CheckMembersDif(room(row.before), room(row.after)), row.differ) << row.name;
}

TEST_F(SignalingManagerTest, QueryReportsMemberChangesOfAKeptChannel) {
  Register();
  int syncs = 0;
  int last_count = 0;
  manager_->RegRoomInfoNotifyCb([&](const yub::YUBSignalingChannelDetailedinfo* info) {
    ++syncs;
    last_count = info->member_count;
  });
  Answers seen;
  svc::AVSignalJoinRoom join;
  join.channel_id = "watched";
  manager_->JoinRoom(join, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(1));
  svc::AVSignalGetRoomInfo query;
  query.channel_name = "watched";
  manager_->QueryRoomInfo(query, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(2));
  // The change notice could follow the query's answer, so the queue is drained before syncs is
  // read. The join and this query both returned "me" and "bob", hence no notice.
  core_thread_.Flush();
  EXPECT_EQ(syncs, 0);
  service_->AddMember("carol");
  manager_->QueryRoomInfo(query, seen.Callback(true));
  ASSERT_TRUE(seen.WaitFor(3));
  core_thread_.Flush();
  EXPECT_EQ(syncs, 1);
  // "me", "bob" and the added "carol".
  EXPECT_EQ(last_count, 3);
  // The callback refers to locals of this test, so it must be taken back before they go out of
  // scope.
  manager_->RegRoomInfoNotifyCb(nullptr);
}

TEST_F(SignalingManagerTest, ClosedNoticeEndsTheKeepAliveOnlyWhenOnline) {
  Register();
  std::vector<int> online;
  manager_->RegOnlineNotifyCb([&](const yub::YUBSignalingNotifyInfo* info) { online.push_back(info->event_type); });
  Answers seen;
  svc::AVSignalJoinRoom join;
  join.channel_id = "closing";
  manager_->JoinRoom(join, seen.Callback());
  ASSERT_TRUE(seen.WaitFor(1));
  svc::ASNotifyInfo closed;
  closed.event_type = svc::kAVSignalEventClose;
  closed.channel_info.channel_id = "closing";
  svc::ASNotifyInfoRes notice;
  // The notice only points at closed, so closed has to stay alive through both OnCore calls.
  notice.info = &closed;
  OnCore([&] { manager_->ASClientSyncNotifyCallback(&notice); });
  EXPECT_EQ(DelayCount("closing"), 0);
  OnCore([&] { manager_->ASOnlineNotifyCallback(&notice); });
  EXPECT_EQ(DelayCount("closing"), -1);
  // One entry shows that the sync notice was not passed to the online callback, though both calls
  // were given the same event.
  EXPECT_EQ(online, std::vector<int>{1});
  manager_->RegOnlineNotifyCb(nullptr);
}

TEST_F(SignalingManagerTest, ChannelsSyncReplacesTheKeptChannelsAndKeepsThemAliveAtOnce) {
  Register();
  // Starts at -1 so that the later 0 proves the callback ran for the empty list as well.
  int channels = -1;
  manager_->RegRoomsListNotifyCb(
      [&](const yub::YUBSignalingChannelDetailedinfo* infos, int count) { channels = infos ? count : 0; });
  svc::ASNotifyRoomListRes list;
  list.rooms.resize(2);
  list.rooms.front().room_info.channel_id = "synced-1";
  list.rooms.back().room_info.channel_id = "synced-2";
  OnCore([&] { manager_->ASChannelsSyncNotifyCallback(&list); });
  EXPECT_EQ(channels, 2);
  core_thread_.Flush();
  // The keep-alive interval is left at its default here, so the two requests, one per channel,
  // come from the sync itself and not from a later tick.
  EXPECT_EQ(service_->Count("delay"), 2);
  svc::ASNotifyRoomListRes none;
  OnCore([&] { manager_->ASChannelsSyncNotifyCallback(&none); });
  EXPECT_EQ(channels, 0);
  // Starts at 1 so that the 0 expected below must have been written on the core thread.
  size_t kept = 1;
  OnCore([&] { kept = manager_->KeptChannelCountForTesting(); });
  EXPECT_EQ(kept, 0u);
  manager_->RegRoomsListNotifyCb(nullptr);
}

}  // namespace
