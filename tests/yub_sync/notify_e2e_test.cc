#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/core/service.h"
#include "recording_service.h"
#include "support/poll_until.h"
#include "support/scoped_tick_clock.h"
#include "sync_fixture.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

using testing_support::PollUntil;

namespace sync_test {
namespace {

using testing_support::DevNotifyService;
using testing_support::LoginHost;
using testing_support::LoopbackFrame;

// Ids of services nobody builds in this library yet, so the recorder is the
// only owner.
constexpr uint16_t kOwnerSid = 15;
constexpr uint16_t kMissingSid = 9;

LoopbackFrame Inner(uint8_t sid, uint8_t cid, std::string body, uint8_t tag = 0, uint64_t uid = 0) {
  LoopbackFrame inner;
  inner.sid = sid;
  inner.cid = cid;
  inner.tag = tag;
  inner.res = 200;
  inner.key = uid;
  inner.body = std::move(body);
  return inner;
}

class NotifyE2E : public SyncFixture {
 protected:
  // Logs alice in with recorders registered first, so they own their ids.
  void StartWithOwners(const std::vector<uint16_t>& sids, const std::string& config) {
    ASSERT_TRUE(InitWithServer(config));
    for (uint16_t sid : sids) {
      RecordingService* recorder = RegisterRecorder(sid);
      ASSERT_NE(recorder, nullptr) << sid;
      owners_[sid] = recorder;
    }
    ASSERT_TRUE(host_.LoginAndWait("alice"));
    // The sync after login finished: the client is past its first fetches.
    ASSERT_TRUE(PollUntil([&] { return sync().syncs().size() == 1; }));
  }

  // A keyed notice whose mark-read follows everything the client sent or
  // queued for sending before it; returns when the server has it.
  void Barrier(uint64_t key) {
    owners_[kOwnerSid]->SetDeferredAck(99);
    ASSERT_EQ(notify().PushKeyed(server_, "alice", key, Inner(kOwnerSid, 99, "barrier")), 1);
    ASSERT_TRUE(PollUntil([&] { return notify().MarkCount(key) == 1; }));
  }

  // Keys of the batch requests of (sid, cid), one list per request, in order.
  std::vector<std::vector<uint64_t>> Batches(uint8_t sid, uint8_t cid) {
    std::vector<std::vector<uint64_t>> batches;
    int request = 0;
    for (const DevNotifyService::Mark& mark : notify().marks()) {
      if (!mark.batch || mark.sid != sid || mark.cid != cid)
        continue;
      if (batches.empty() || mark.request != request)
        batches.emplace_back();
      request = mark.request;
      batches.back().push_back(mark.key);
    }
    return batches;
  }

  LoginHost host_;
  std::map<uint16_t, RecordingService*> owners_;  // owned by core 0
};

TEST_F(NotifyE2E, KeyedMarkRead) {
  StartWithOwners({kOwnerSid}, R"({"caching_markread_enabled": false})");
  RecordingService& owner = *owners_[kOwnerSid];

  struct Case {
    uint64_t key;
    LoopbackFrame inner;
    int owner_result;  // for the inner command
    int marks;         // mark-reads expected for the key
  };
  const std::vector<Case> cases = {
      {101, Inner(kOwnerSid, 1, "plain"), base::core::kOnPacketHandled, 1},
      {0, Inner(kOwnerSid, 2, "no key"), base::core::kOnPacketHandled, 0},
      {102, Inner(kOwnerSid, 3, "result code", 0x06, 77), 200, 1},
      {103, Inner(kOwnerSid, 4, "frame error"), base::core::kOnPacketLinkFrameError, 0},
      {104, Inner(kOwnerSid, 5, "local error"), base::core::kOnPacketLocalError, 0},
      {105, Inner(kOwnerSid, 6, "unsupported"), base::core::kOnPacketCommandNotSupport, 0},
      {106, Inner(4, 1, "notify in notify"), base::core::kOnPacketHandled, 0},
      {107, Inner(kMissingSid, 1, "nobody"), base::core::kOnPacketHandled, 0},
  };
  for (const Case& c : cases)
    owner.SetResult(c.inner.cid, c.owner_result);
  for (const Case& c : cases)
    ASSERT_EQ(notify().PushKeyed(server_, "alice", c.key, c.inner), 1);
  Barrier(900);

  // The owner saw the notices of its id, unwrapped, with the key and the
  // serial of the frame that carried them.
  const std::vector<RecordingService::Seen> seen = owner.seen();
  ASSERT_EQ(seen.size(), 7u);  // six cases and the barrier
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].sid, kOwnerSid);
    EXPECT_EQ(seen[i].cid, cases[i].inner.cid);
    EXPECT_EQ(seen[i].notify_key, cases[i].key);
    EXPECT_EQ(seen[i].body, cases[i].inner.body);
    EXPECT_NE(seen[i].ser, 0);
  }
  EXPECT_EQ(seen[2].key, "77");

  for (const Case& c : cases) {
    if (c.key != 0) {
      EXPECT_EQ(notify().MarkCount(c.key), c.marks) << c.key;
    }
  }
  // One command 3 per processed key: 101, 102 and the barrier.
  EXPECT_EQ(notify().mark_requests(), 3);
  EXPECT_EQ(notify().batch_requests(), 0);
  for (const DevNotifyService::Mark& mark : notify().marks()) {
    if (mark.key == 101) {
      EXPECT_EQ(mark.sid, kOwnerSid);
      EXPECT_EQ(mark.cid, 1);
      EXPECT_EQ(mark.flags, 0);
      EXPECT_EQ(mark.serial, seen[0].ser);
    } else if (mark.key == 102) {
      // The record echoes the result but never the uid, nor its flag.
      EXPECT_EQ(mark.cid, 3);
      EXPECT_EQ(mark.flags, 0x02);
      EXPECT_EQ(mark.res, 200);
      EXPECT_EQ(mark.serial, seen[2].ser);
    }
  }

  // What the client failed to process stays with the server and comes again
  // at the next sync; once processed it is marked, and nothing is marked twice.
  EXPECT_EQ(notify().pending("alice"), 5u);  // 103 to 107
  for (uint8_t cid = 4; cid <= 6; ++cid)
    owner.SetResult(cid, base::core::kOnPacketHandled);
  server_.DropAll();
  ASSERT_TRUE(host_.WaitFor("relogin", LoginHost::Step(3, 200)));
  ASSERT_TRUE(PollUntil([&] { return sync().syncs().size() == 2; }));
  Barrier(901);
  for (uint64_t key : {101, 102, 103, 104, 105})
    EXPECT_EQ(notify().MarkCount(key), 1) << key;
  for (uint64_t key : {106, 107})
    EXPECT_EQ(notify().MarkCount(key), 0) << key;

  // An owner that acknowledges itself, with caching off: one command 3 per
  // key, its header rebuilt from the kind alone.
  owner.SetSelfAck(20);
  ASSERT_EQ(notify().PushKeyed(server_, "alice", 201, Inner(kOwnerSid, 20, "self")), 1);
  Barrier(902);
  ASSERT_EQ(notify().MarkCount(201), 1);
  for (const DevNotifyService::Mark& mark : notify().marks()) {
    if (mark.key != 201)
      continue;
    EXPECT_FALSE(mark.batch);
    EXPECT_EQ(mark.sid, kOwnerSid);
    EXPECT_EQ(mark.cid, 20);
    EXPECT_EQ(mark.serial, 0);
    EXPECT_EQ(mark.flags, 0);
  }
}

TEST_F(NotifyE2E, ListPushesRelabelled) {
  StartWithOwners({kOwnerSid, 7, 3}, "{}");
  struct Relabel {
    uint8_t notify_cid;
    uint16_t sid;
    uint8_t cid;
  };
  const std::vector<Relabel> table = {
      {4, 7, 200},  {6, 7, 201},  {8, 7, 202},  {9, 7, 203},  {12, 7, 204}, {13, 3, 150},
      {14, 7, 205}, {15, 3, 151}, {16, 7, 206}, {17, 7, 207}, {18, 7, 209}, {19, 7, 208},
      {20, 7, 210},
  };
  // Commands that carry no list reach nobody.
  for (uint8_t cid : {7, 10, 11, 21})
    ASSERT_EQ(notify().PushList(server_, "alice", cid, "none"), 1);
  for (const Relabel& r : table)
    ASSERT_EQ(notify().PushList(server_, "alice", r.notify_cid, "list " + std::to_string(r.notify_cid)), 1);
  Barrier(900);

  // Other frames may reach these ids meanwhile (a sync's own pushes): only
  // the relabelled commands are compared.
  std::map<uint16_t, std::vector<RecordingService::Seen>> lists;
  for (uint16_t sid : {7, 3})
    for (const RecordingService::Seen& seen : owners_[sid]->seen())
      if (seen.cid >= 150)
        lists[sid].push_back(seen);
  ASSERT_EQ(lists[7].size(), 11u);
  ASSERT_EQ(lists[3].size(), 2u);
  std::map<uint16_t, size_t> next = {{7, 0}, {3, 0}};
  for (const Relabel& r : table) {
    SCOPED_TRACE(static_cast<int>(r.notify_cid));
    const RecordingService::Seen& seen = lists[r.sid].at(next[r.sid]++);
    EXPECT_EQ(seen.sid, r.sid);
    EXPECT_EQ(seen.cid, r.cid);
    EXPECT_EQ(seen.body, "list " + std::to_string(r.notify_cid));
    EXPECT_EQ(seen.notify_key, 0u);
  }
  // Lists are never marked read by the notify service: only the barrier is.
  ASSERT_EQ(notify().marks().size(), 1u);
  EXPECT_EQ(notify().marks()[0].key, 900u);
}

TEST_F(NotifyE2E, CachedBatches) {
  testing_support::ScopedTickClock clock;
  StartWithOwners({kOwnerSid}, R"({"caching_markread_enabled": true})");
  RecordingService& owner = *owners_[kOwnerSid];
  owner.SetSelfAck(1);
  owner.SetSelfAck(2);
  const auto wake_core = [] { yub::service::IYubCore_Get()->PostTask(FROM_HERE, [] {}); };
  // 25 keys of one kind: full batches at the 10th and 20th key, the rest one
  // period after the 21st.
  for (uint64_t key = 1; key <= 25; ++key)
    ASSERT_EQ(notify().PushKeyed(server_, "alice", key, Inner(kOwnerSid, 1, "k")), 1);
  ASSERT_TRUE(owner.WaitForSeen(25));
  Barrier(900);
  const auto keys = [](uint64_t first, uint64_t last) {
    std::vector<uint64_t> out;
    for (uint64_t key = first; key <= last; ++key)
      out.push_back(key);
    return out;
  };
  EXPECT_EQ(notify().batch_requests(), 2);
  EXPECT_EQ(Batches(kOwnerSid, 1), (std::vector<std::vector<uint64_t>>{keys(1, 10), keys(11, 20)}));

  clock.Advance(base::TimeDelta::FromMilliseconds(999));
  wake_core();
  Barrier(901);
  EXPECT_EQ(notify().batch_requests(), 2);
  clock.Advance(base::TimeDelta::FromMilliseconds(1));
  wake_core();
  ASSERT_TRUE(PollUntil([&] { return notify().batch_requests() == 3; }));
  EXPECT_EQ(Batches(kOwnerSid, 1),
            (std::vector<std::vector<uint64_t>>{keys(1, 10), keys(11, 20), keys(21, 25)}));

  // Two kinds at once: each its own batch and timer; 3 and 2 keys are sent
  // when their period ends, not before.
  for (uint64_t key : {31, 32, 33})
    ASSERT_EQ(notify().PushKeyed(server_, "alice", key, Inner(kOwnerSid, 1, "a")), 1);
  for (uint64_t key : {41, 42})
    ASSERT_EQ(notify().PushKeyed(server_, "alice", key, Inner(kOwnerSid, 2, "b")), 1);
  ASSERT_TRUE(owner.WaitForSeen(25 + 2 + 5));
  Barrier(902);
  EXPECT_EQ(notify().batch_requests(), 3);
  clock.Advance(base::TimeDelta::FromMilliseconds(1000));
  wake_core();
  ASSERT_TRUE(PollUntil([&] { return notify().batch_requests() == 5; }));
  Barrier(903);
  EXPECT_EQ(notify().batch_requests(), 5);
  EXPECT_EQ(Batches(kOwnerSid, 1),
            (std::vector<std::vector<uint64_t>>{keys(1, 10), keys(11, 20), keys(21, 25), keys(31, 33)}));
  EXPECT_EQ(Batches(kOwnerSid, 2), (std::vector<std::vector<uint64_t>>{keys(41, 42)}));
  // Every key once, none by command 3 besides the barriers.
  for (uint64_t key = 1; key <= 25; ++key)
    EXPECT_EQ(notify().MarkCount(key), 1) << key;
  EXPECT_EQ(notify().mark_requests(), 4);
}

}  // namespace
}  // namespace sync_test
