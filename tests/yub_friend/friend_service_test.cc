/*
 * Feeds hand-built wire bodies to a FriendService and checks what its callbacks receive and what
 * FriendDB then holds. The service is registered in a real core for the account alice. Server
 * pushes enter through OnPacket, while replies enter through OnWaitablePacket on the core thread,
 * paired with the request they answer. The fixture's callbacks copy their parameters into one
 * shared record, seen_. Database work belongs to the friend thread, so that thread has to be
 * flushed before the record or the database is read.
 */
#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/memory/packet.h"
#include "devserver/link/loopback_wire.h"
#include "support/scoped_core_zero.h"
#include "tests/yub_user/store_thread.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/service/user/user_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using testing_support::PutU64;
using testing_support::PutVarint;
using testing_support::PutVarStr;
using testing_support::WireBag;
using testing_support::WriteBag;
using yub::service::FriendDB;
using yub::service::FriendService;
using yub_user_test::StoreThread;

// What the service's notification slots and reply handlers received.
struct Seen {
  // One entry per notification in order of arrival, so a test can also prove that no second one
  // came. The other fields keep the values of the latest notification that set them.
  std::vector<std::string> kinds;
  int32_t code = 0;
  std::string accid;
  std::string message;
  // Starts at -1 because 0 is a value the tests expect: a 0 here must have come from a callback.
  int32_t verify_type = -1;
  Property record;
  std::list<Property> friends;
  uint64_t timetag = 0;
};

// The copy goes by length, as a marshalled body may contain zero bytes.
std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

// A varint count followed by the records' bags. An empty list is the count 0 alone. List and card
// pushes need a 64-bit timetag appended after it, which callers add themselves.
std::string RecordList(const std::vector<WireBag>& records) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(records.size()));
  for (const WireBag& record : records)
    out += WriteBag(record);
  return out;
}

class FriendServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = new FriendService;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
    // The tests look into FriendDB, so nothing below makes sense without it. A fatal failure in
    // SetUp also keeps the test body from running.
    ASSERT_TRUE(service_->IsUseDB());
    // The label comes from the slot and not from the parameter's type, so a notification delivered
    // to the wrong slot shows up in seen_.kinds.
    service_->RegisterSyncAddFriendCallback([this](base::core::IAsynCallbackParam* p) { Note("add", p); });
    service_->RegisterSyncDelFriendCallback([this](base::core::IAsynCallbackParam* p) { Note("del", p); });
    service_->RegisterSyncUpdateFriendCallback([this](base::core::IAsynCallbackParam* p) { Note("update", p); });
    service_->RegisterSyncFriendListCallback([this](base::core::IAsynCallbackParam* p) { Note("list", p); });
  }

  // Callbacks hand over the base type, so the casts find out which fields exist. A parameter of
  // another type still adds its kind and leaves the remaining fields alone. There is no lock on
  // seen_, which is why tests read it after a flush.
  void Note(const std::string& kind, base::core::IAsynCallbackParam* param) {
    seen_.kinds.push_back(kind);
    if (auto* add = dynamic_cast<yub::service::SyncAddFriendParam*>(param)) {
      seen_.code = add->code;
      seen_.accid = add->accid;
      seen_.message = add->message;
      seen_.verify_type = add->verify_type;
    } else if (auto* del = dynamic_cast<yub::service::SyncDelFriendParam*>(param)) {
      seen_.code = del->code;
      seen_.accid = del->accid;
    } else if (auto* update = dynamic_cast<yub::service::SyncUpdateFriendParam*>(param)) {
      seen_.code = update->code;
      // This branch leaves accid as it was, so after an update push the account has to be read
      // from the record.
      seen_.record = update->record;
    } else if (auto* list = dynamic_cast<yub::service::GetFriendListParam*>(param)) {
      seen_.code = list->code;
      seen_.friends = list->friends;
      seen_.timetag = list->timetag;
    } else if (auto* opt = dynamic_cast<yub::service::FriendOptParam*>(param)) {
      seen_.code = opt->code;
      seen_.accid = opt->accid;
      seen_.verify_type = opt->verify_type;
    }
  }

  // Plays a server push with `res` as the frame's result code and returns what OnPacket answered.
  // The flush comes before the return, so callers can check seen_ and the database at once.
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_FRIEND, cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    const int result = service_->OnPacket(frame, unpack);
    friend_thread_.Flush();
    return result;
  }

  // Hands the service the answer of `request` as the core would.
  template <typename Request, typename Answer>
  void Reply(const yub::service::Command<FriendService, Request, Answer>& command, const Request& request,
             const std::string& body = std::string(), uint16_t res = 200) {
    base::core::LinkFrame frame(base::core::SVID_YUB_FRIEND, command.cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    // The request is copied into a shared pointer that the callback can keep. The "reply" label
    // tells an answer to the caller apart from the four notification slots.
    base::core::CoreCallback callback = yub::service::AnswerCallback(
        service_, command, std::make_shared<const Request>(request),
        [this](base::core::IAsynCallbackParam* p) { Note("reply", p); });
    // The lambda borrows this function's locals by reference, so Run must not return before the
    // lambda has finished.
    core_thread_.Run([&] { EXPECT_TRUE(service_->OnWaitablePacket(frame, unpack, callback)); });
    friend_thread_.Flush();
  }

  // `out` is assigned on a miss as well, so it loses whatever it held before.
  bool Stored(const std::string& accid, Property* out = nullptr) {
    Property record;
    const bool found = FriendDB::GetInstance()->GetFriendInfo(accid, record);
    if (out)
      *out = record;
    return found;
  }
  // A failed assertion here leaves just this helper: the test is marked as failed but goes on.
  void Store(const Property& record) { ASSERT_TRUE(FriendDB::GetInstance()->SaveFriendData(record)); }

  // Declared before the two threads, so it is built first and destroyed last, and the threads end
  // while the core still exists.
  testing_support::ScopedCoreZero core_{"alice"};
  StoreThread friend_thread_{yub::service::kThreadFriendIO, "friend"};
  // Answers are handed over on the core thread, as the core does.
  StoreThread core_thread_{yub::service::kThreadCore, "core"};
  FriendService* service_ = nullptr;  // owned by the core
  Seen seen_;
};

TEST_F(FriendServiceTest, RequestBodies) {
  yub::service::AddFriendRequest add;
  add.accid = "bob";
  add.verify_type = 3;
  add.postscript = "hi";
  yub::service::DelFriendRequest del;
  del.accid = "bob";
  del.options.put_string(1, "1");
  yub::service::UpdateFriendRequest update;
  update.record.put_string(4, "bob");
  update.record.put_string(8, "B");
  yub::service::GetFriendListRequest list;
  list.timetag = 0x0102030405060708ull;

  struct Case {
    // A reference avoids copying through the abstract base. The requests therefore have to outlive
    // the table.
    const nbase::Marshallable& body;
    std::string expected;
  };
  // Length 3, "bob", verify type 3, length 2, "hi": 1 + 3 + 1 + 1 + 2 = 8 bytes. The literal is
  // split because "\x03bob" would take the b as another hex digit of the escape.
  std::string add_bytes = std::string("\x03" "bob" "\x03" "\x02" "hi", 8);
  std::string del_bytes = std::string("\x03" "bob", 4) + WriteBag({{1, "1"}});
  std::string update_bytes = WriteBag({{4, "bob"}, {8, "B"}});
  std::string list_bytes;
  // All eight bytes of the value differ, so a swapped byte order cannot go unnoticed.
  PutU64(&list_bytes, 0x0102030405060708ull);
  const Case cases[] = {{add, add_bytes}, {del, del_bytes}, {update, update_bytes}, {list, list_bytes}};
  for (const Case& c : cases)
    EXPECT_EQ(Bytes(c.body), c.expected);
}

TEST_F(FriendServiceTest, ListPushStoresByFlagMovesServerExtensionAndKeepsTimetag) {
  // Carol is a stored friend beforehand. Her absence at the end then proves that a record with tag
  // 5 at "0" removes her, and not merely that it is skipped.
  Store(yub::service::NewFriendRecord("alice", "carol", 1));
  // Tag 5 decides whether a record is kept. Dave's tag 13 holds a quote, a backslash and a
  // three-byte UTF-8 character, which break the JSON in tag 10010 unless they are escaped.
  std::string body = RecordList({{{4, "bob"}, {5, "1"}, {6, "1"}, {13, "abc"}},
                                 {{4, "dave"}, {5, "1"}, {13, "a\"b\\c\xe6\x9d\x8e"}},
                                 {{4, "carol"}, {5, "0"}}});
  PutU64(&body, 1234);
  EXPECT_EQ(Push(5, body), 200);

  ASSERT_EQ(seen_.kinds, std::vector<std::string>{"list"});
  EXPECT_EQ(seen_.timetag, 1234u);
  // The notification carries carol's record too, although the database drops her.
  ASSERT_EQ(seen_.friends.size(), 3u);
  Property bob;
  ASSERT_TRUE(Stored("bob", &bob));
  EXPECT_FALSE(bob.has_tag(13));
  EXPECT_EQ(bob.get_string(10010), "{\"server_ex\":\"abc\"}");
  // Any text the server sends stays one string member.
  Property dave;
  ASSERT_TRUE(Stored("dave", &dave));
  Json::Value local;
  // Parsing compares the value itself, so the test does not depend on how the writer chose to
  // escape it.
  ASSERT_TRUE(Json::Reader().parse(dave.get_string(10010), local));
  EXPECT_EQ(local["server_ex"].asString(), "a\"b\\c\xe6\x9d\x8e");
  EXPECT_FALSE(Stored("carol"));
  uint64_t timetag = 0;
  ASSERT_TRUE(FriendDB::GetInstance()->QueryFriendListSyncTimetag(yub::service::kFriendListTimetag, timetag));
  EXPECT_EQ(timetag, 1234u);
}

// A count of 0 is a valid list: the timetag still moves to 99 and the friend table stays empty.
TEST_F(FriendServiceTest, EmptyListPushKeepsOnlyTheTimetag) {
  std::string body = RecordList({});
  PutU64(&body, 99);
  EXPECT_EQ(Push(5, body), 200);
  EXPECT_TRUE(seen_.friends.empty());
  uint64_t timetag = 0;
  ASSERT_TRUE(FriendDB::GetInstance()->QueryFriendListSyncTimetag(yub::service::kFriendListTimetag, timetag));
  EXPECT_EQ(timetag, 99u);
  std::list<Property> all;
  EXPECT_EQ(FriendDB::GetInstance()->GetFriendInfoList(all), 0u);
}

TEST_F(FriendServiceTest, DeleteAndUpdatePushes) {
  Store(yub::service::NewFriendRecord("alice", "bob", 1));
  // The body of a delete push is the account alone, with its length in front.
  std::string del;
  PutVarStr(&del, "bob");
  EXPECT_EQ(Push(102, del), 200);
  EXPECT_FALSE(Stored("bob"));
  EXPECT_EQ(seen_.accid, "bob");

  // Erin was not stored before, so an update push for an unknown account inserts the record.
  EXPECT_EQ(Push(103, WriteBag({{4, "erin"}, {5, "1"}, {8, "E"}})), 200);
  Property erin;
  ASSERT_TRUE(Stored("erin", &erin));
  EXPECT_EQ(erin.get_string(8), "E");
  EXPECT_EQ(seen_.record.get_string(8), "E");
  EXPECT_EQ(seen_.kinds, (std::vector<std::string>{"del", "update"}));
}

TEST_F(FriendServiceTest, FailedPushesStoreNothingButStillNotify) {
  Store(yub::service::NewFriendRecord("alice", "bob", 1));
  struct Case {
    uint8_t cid;
    const char* kind;
  };
  // Command ids of the four pushes, with the slot that has to hear of each.
  const Case cases[] = {{101, "add"}, {102, "del"}, {103, "update"}, {5, "list"}};
  for (const Case& c : cases) {
    seen_ = Seen();
    // The body is empty, so there is nothing to read and the frame's result code alone decides.
    // OnPacket hands that 500 back, and the callback receives it as its code.
    EXPECT_EQ(Push(c.cid, std::string(), 500), 500) << int(c.cid);
    EXPECT_EQ(seen_.kinds, std::vector<std::string>{c.kind});
    EXPECT_EQ(seen_.code, 500);
  }
  // Bob was stored up front and outlives the failed delete and the failed list.
  EXPECT_TRUE(Stored("bob"));
  seen_ = Seen();
  // Command 7 is no push this service handles: it gets the "not supported" result and no slot is
  // called.
  EXPECT_EQ(Push(7, std::string()), base::core::kOnPacketCommandNotSupport);
  EXPECT_TRUE(seen_.kinds.empty());
}

TEST_F(FriendServiceTest, FriendCardPushReachesTheCardSlot) {
  std::vector<std::pair<int32_t, size_t>> seen;
  // SetUp leaves this slot unset, so the test registers its own. The assertion inside leaves just
  // the lambda, and a wrong type would then show as a missing entry in `seen`.
  service_->RegisterSyncFriendInfoCallback([&](base::core::IAsynCallbackParam* p) {
    auto* cards = dynamic_cast<yub::service::GetUInfoParam*>(p);
    ASSERT_NE(cards, nullptr);
    seen.emplace_back(cards->res_code, cards->cards.size());
  });
  std::string body = RecordList({{{1, "bob"}, {3, "Bob"}}, {{1, "carol"}}});
  PutU64(&body, 55);
  EXPECT_EQ(Push(6, body), 200);
  // The same two-card body with a failed result: the slot is still called, but with 0 cards.
  EXPECT_EQ(Push(6, body, 500), 500);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, size_t>>{{200, 2}, {500, 0}}));
}

TEST_F(FriendServiceTest, FriendSystemMessages) {
  struct Case {
    int32_t change;
    const char* attach;
    bool raised;
    int32_t verify_type;
    bool flags;
  };
  // Change 1 needs an attachment that is a JSON object. Without a numeric "vt" it is still raised,
  // with verify type 0, while {"vt":3} gives 3 and sets tag 5 of the stored record to 1. Text that
  // does not parse, or an array, raises and stores nothing, and neither does change 3.
  const Case cases[] = {
      {1, "{}", true, 0, false},
      {1, "{\"vt\":3}", true, 3, true},
      {1, "{\"vt\":\"x\"}", true, 0, false},
      {1, "x", false, 0, false},
      {1, "[1]", false, 0, false},
      {3, "{\"vt\":1}", false, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attach);
    seen_ = Seen();
    // A fresh account per row, user0 to user5, so a record left by an earlier row cannot satisfy a
    // later check.
    const std::string accid = "user" + std::to_string(n++);
    Property sysmsg;
    sysmsg.put_string(3, accid);
    sysmsg.put_string(5, c.attach);
    service_->InvokeFriendChangeCallback(c.change, sysmsg);
    friend_thread_.Flush();
    Property record;
    EXPECT_EQ(Stored(accid, &record), c.raised);
    EXPECT_EQ(seen_.kinds.size(), c.raised ? 1u : 0u);
    if (!c.raised)
      continue;
    EXPECT_EQ(seen_.verify_type, c.verify_type);
    EXPECT_EQ(seen_.message, "");
    EXPECT_EQ(record.get_string(2), "alice");
    EXPECT_EQ(record.get_int32(5), c.flags ? 1 : 0);
  }
  Property sysmsg;
  // The second row stored user1, so change 2 has a real record to delete.
  sysmsg.put_string(3, "user1");
  service_->InvokeFriendChangeCallback(2, sysmsg);
  friend_thread_.Flush();
  EXPECT_FALSE(Stored("user1"));
  EXPECT_EQ(seen_.kinds.back(), "del");
}

TEST_F(FriendServiceTest, DeleteAndUpdateReplies) {
  Store(yub::service::NewFriendRecord("alice", "bob", 1));
  yub::service::DelFriendRequest del;
  del.accid = "bob";
  // A failed delete must leave the record in place. The successful one below then removes it.
  Reply(FriendService::kDelFriend, del, std::string(), 408);
  EXPECT_TRUE(Stored("bob"));
  EXPECT_EQ(seen_.code, 408);
  Reply(FriendService::kDelFriend, del);
  EXPECT_FALSE(Stored("bob"));
  EXPECT_EQ(seen_.code, 200);
  EXPECT_EQ(seen_.accid, "bob");

  yub::service::UpdateFriendRequest update;
  update.record = yub::service::NewFriendRecord("alice", "carol", 1);
  update.record.put_string(8, "C");
  Reply(FriendService::kUpdateFriend, update);
  Property carol;
  ASSERT_TRUE(Stored("carol", &carol));
  EXPECT_EQ(carol.get_string(8), "C");
  // The answer's body is empty, so this account can only come from the request's record.
  EXPECT_EQ(seen_.accid, "carol");
  // Three replies and nothing else: an answer given to its caller does not also fire the
  // notification slots.
  EXPECT_EQ(seen_.kinds, (std::vector<std::string>{"reply", "reply", "reply"}));
}

TEST_F(FriendServiceTest, ListReplyWithoutCallerGoesToTheListNotification) {
  base::core::LinkFrame frame(base::core::SVID_YUB_FRIEND, 4);
  // Unlike the body of the list push, this one ends after the records, with no timetag.
  const std::string body = RecordList({{{4, "bob"}, {5, "1"}, {13, "kept"}}});
  nbase::Unpack unpack(body.data(), body.size());
  yub::service::GetFriendListRequest request;
  core_thread_.Run([&] {
    EXPECT_TRUE(service_->OnWaitablePacket(
        frame, unpack,
        yub::service::AnswerCallback(service_, FriendService::kGetFriendList,
                                     std::make_shared<const yub::service::GetFriendListRequest>(request))));
  });
  friend_thread_.Flush();
  EXPECT_EQ(seen_.kinds, std::vector<std::string>{"list"});
  EXPECT_TRUE(Stored("bob"));
  // Only the push rewrites the server's extension.
  ASSERT_EQ(seen_.friends.size(), 1u);
  EXPECT_EQ(seen_.friends.front().get_string(13), "kept");
  EXPECT_FALSE(seen_.friends.front().has_tag(10010));
}

// The add's follow-up fetch runs on the core thread; here it is refused at
// once (the core has no link), and the add still completes.
TEST_F(FriendServiceTest, AddReplyStoresAfterTheFollowUpFetchWhateverItsResult) {
  yub::service::AddFriendRequest add;
  add.accid = "bob";
  add.verify_type = 1;
  base::core::LinkFrame frame(base::core::SVID_YUB_FRIEND, 1);
  nbase::Unpack empty(nullptr, 0);
  // Auto-reset and not signalled at first. The add completes after its follow-up fetch, which may
  // be later than the return of Run, so the test has to wait for the callback.
  base::WaitableEvent done(false, false);
  int32_t code = 0;
  core_thread_.Run([&] {
    EXPECT_TRUE(service_->OnWaitablePacket(
        frame, empty,
        yub::service::AnswerCallback(service_, FriendService::kAddFriend,
                                     std::make_shared<const yub::service::AddFriendRequest>(add),
                                     [&](base::core::IAsynCallbackParam* p) {
                                       code = dynamic_cast<yub::service::FriendOptParam*>(p)->code;
                                       // Signalled after `code` is written, so the value is in
                                       // place once Wait returns.
                                       done.Signal();
                                     })));
  });
  done.Wait();
  friend_thread_.Flush();
  EXPECT_EQ(code, 200);
  Property bob;
  ASSERT_TRUE(Stored("bob", &bob));
  // Verify type 1 makes bob a full friend at once, with tags 5 and 6 both "1".
  EXPECT_EQ(bob.get_string(5), "1");
  EXPECT_EQ(bob.get_string(6), "1");

  // Refused by the server: no fetch, nothing stored.
  add.accid = "carol";
  // The frame is reused with a refusal. This time nothing waits on the event, as without a fetch
  // the answer is in by the time of the flush.
  frame.res = 403;
  core_thread_.Run([&] {
    EXPECT_TRUE(service_->OnWaitablePacket(
        frame, empty,
        yub::service::AnswerCallback(service_, FriendService::kAddFriend,
                                     std::make_shared<const yub::service::AddFriendRequest>(add),
                                     [&](base::core::IAsynCallbackParam* p) {
                                       code = dynamic_cast<yub::service::FriendOptParam*>(p)->code;
                                     })));
  });
  friend_thread_.Flush();
  EXPECT_EQ(code, 403);
  EXPECT_FALSE(Stored("carol"));
}

}  // namespace
