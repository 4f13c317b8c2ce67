#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/link_frame.h"
#include "extension/memory/packet.h"
#include "support/hex.h"
#include "yub_service/service/notify/caching_mark_read.h"
#include "yub_service/service/notify/notify_protocol.h"
#include "yub_service/service/sync/sync_protocol.h"

namespace sync_test {
namespace {

using yub::service::BatchMarkReadRequest;
using yub::service::CachingMarkReadList;
using yub::service::CachingMarkReadSender;

// The copy is taken by length because the bodies contain zero bytes, and it outlives the local
// buffer.
std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

TEST(MarkReadWire, BatchBody) {
  BatchMarkReadRequest request(7, 15, {0x0102030405060708ull, 1});
  const std::string bytes = Bytes(request);
  // Kind (2 bytes), count (1), then two keys of 8 bytes, lowest byte first: 0x0102030405060708
  // goes out as 08 07 up to 01.
  ASSERT_EQ(bytes.size(), 2u + 1u + 16u);
  EXPECT_EQ(testing_support::ToHex(bytes, " "), "07 0f 02 08 07 06 05 04 03 02 01 01 00 00 00 00 00 00 00");

  // An empty list still writes its count byte; 150 is 0x96.
  BatchMarkReadRequest empty(3, 150, {});
  EXPECT_EQ(testing_support::ToHex(Bytes(empty), " "), "03 96 00");

  // It reads back as written.
  nbase::Unpack unpack(bytes.data(), bytes.size());
  BatchMarkReadRequest back;
  back.unmarshal(unpack);
  EXPECT_EQ(back.sid, 7);
  EXPECT_EQ(back.cid, 15);
  EXPECT_EQ(back.keys, (std::list<uint64_t>{0x0102030405060708ull, 1}));
}

// The record a single cached mark-read sends: the key, then the inner header
// in its notify form built from the kind alone.
struct Owner {
  void Single(const base::core::NotifyFrame& notify) { singles.push_back(Bytes(notify)); }
  void List(uint8_t sid, uint8_t cid, const std::list<uint64_t>& keys) {
    lists.push_back(Bytes(BatchMarkReadRequest(sid, cid, keys)));
  }
  std::vector<std::string> singles;
  std::vector<std::string> lists;
};

TEST(MarkReadWire, SingleRecordFromKind) {
  Owner owner;
  CachingMarkReadSender<Owner> sender(&owner, &Owner::Single, &Owner::List);
  // 258 is 0x0102, so the key starts 02 01. The record ends at a zero tag, with no result bytes
  // after it.
  sender.SendSingle(7, 15, 258);
  ASSERT_EQ(owner.singles.size(), 1u);
  EXPECT_EQ(testing_support::ToHex(owner.singles[0], " "), "02 01 00 00 00 00 00 00 00 07 0f 00 00 00");
  EXPECT_TRUE(owner.lists.empty());
}

// The uid never travels in the record, so its flag is dropped with it.
TEST(MarkReadWire, NotifyRecordWithoutUid) {
  base::core::NotifyFrame notify;
  notify.notify_key = 1;
  notify.frame.sid = 4;
  notify.frame.cid = 5;
  notify.frame.ser = 7;
  // Of 0x06 only 0x02 is written. The result follows it as two bytes, 200 being c8 00.
  notify.frame.tag = 0x06;
  notify.frame.res = 200;
  notify.frame.key = "99";
  EXPECT_EQ(testing_support::ToHex(Bytes(notify), " "), "01 00 00 00 00 00 00 00 00 04 05 07 00 02 c8 00");
}

TEST(MarkReadWire, CachedListFillsByCount) {
  struct Case {
    uint32_t count;
    // The first key answers 2, the key that reaches the count answers 1, and those between answer
    // 0. With a count of 1 or 0 the first key already answers 1, and so does the next, because
    // nothing has been taken out yet.
    std::vector<int> results;  // AddItem's answers for successive keys
  };
  const Case cases[] = {
      {10, {2, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {3, {2, 0, 1}},
      {1, {1, 1}},
      {0, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    CachingMarkReadList list(7, 15);
    for (size_t i = 0; i < c.results.size(); ++i)
      EXPECT_EQ(list.AddItem(i + 1, c.count), c.results[i]) << i;
    std::list<uint64_t> keys;
    list.GetMarkedItems(keys, true);
    EXPECT_EQ(keys.size(), c.results.size());
    // The same list is passed again still filled, so finding it empty shows both that the first
    // call took the keys out and that the call replaces the list's contents.
    list.GetMarkedItems(keys, false);
    EXPECT_TRUE(keys.empty());
  }
}

// A logout sends what is gathered before its own request: every kind's keys
// at once, in one batch per kind, and nothing a second time.
TEST(MarkReadWire, GatheredKeysAllGoWhenAsked) {
  // These settings are shared by the whole process, so they are put back at the end. The checks
  // here are EXPECTs because a failed ASSERT would return before that.
  base::core::GlobalConfig* config = base::core::GlobalConfig::GetInstance();
  const bool saved_enabled = config->caching_markread_enabled_;
  const uint32_t saved_time = config->caching_markread_time_;
  const uint32_t saved_count = config->caching_markread_count_;
  config->caching_markread_enabled_ = true;
  config->caching_markread_time_ = 600000;
  // Three keys stay far below 100, so the count does not trigger a send before SendAll.
  config->caching_markread_count_ = 100;
  Owner owner;
  {
    CachingMarkReadSender<Owner> sender(&owner, &Owner::Single, &Owner::List);
    sender.SendMarkRead(7, 15, 1);
    sender.SendMarkRead(3, 150, 9);
    sender.SendMarkRead(7, 15, 2);
    EXPECT_TRUE(owner.lists.empty());
    sender.SendAll();
    // Batches come in order of kind, not of arrival: (3, 150) goes first although (7, 15) was
    // marked earlier.
    EXPECT_EQ(owner.lists, (std::vector<std::string>{Bytes(BatchMarkReadRequest(3, 150, {9})),
                                                     Bytes(BatchMarkReadRequest(7, 15, {1, 2}))}));
    sender.SendAll();
    EXPECT_EQ(owner.lists.size(), 2u);
    EXPECT_TRUE(owner.singles.empty());
  }
  config->caching_markread_enabled_ = saved_enabled;
  config->caching_markread_time_ = saved_time;
  config->caching_markread_count_ = saved_count;
}

TEST(MarkReadWire, ListPushOwners) {
  struct Case {
    uint8_t notify_cid;
    bool list;
    uint8_t sid;
    uint8_t cid;
  };
  // The new cids do not simply count up: 18 maps to 209 and 19 to 208.
  const Case cases[] = {
      {4, true, 7, 200},  {6, true, 7, 201},  {8, true, 7, 202},  {9, true, 7, 203},
      {12, true, 7, 204}, {13, true, 3, 150}, {14, true, 7, 205}, {15, true, 3, 151},
      {16, true, 7, 206}, {17, true, 7, 207}, {18, true, 7, 209}, {19, true, 7, 208},
      {20, true, 7, 210}, {1, false, 0, 0},   {3, false, 0, 0},   {5, false, 0, 0},
      {7, false, 0, 0},   {10, false, 0, 0},  {11, false, 0, 0},  {21, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would print as a character.
    SCOPED_TRACE(static_cast<int>(c.notify_cid));
    uint8_t sid = 0;
    uint8_t cid = 0;
    ASSERT_EQ(yub::service::RelabelListPush(c.notify_cid, &sid, &cid), c.list);
    if (c.list) {
      EXPECT_EQ(sid, c.sid);
      EXPECT_EQ(cid, c.cid);
    }
  }
}

TEST(MarkReadWire, MemberListRequestBody) {
  yub::service::SyncTListRequest request;
  // Text order puts the empty id first, then "12" before "3". Each entry is 16 bytes, the id and
  // then its value, so "12" gives 0c and 05.
  request.teams = {{"12", 5}, {"3", 7}, {"", 9}};
  // Ids in text order, as numbers; the empty id is 0.
  EXPECT_EQ(testing_support::ToHex(Bytes(request), " "),
            "03 "
            "00 00 00 00 00 00 00 00 09 00 00 00 00 00 00 00 "
            "0c 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 "
            "03 00 00 00 00 00 00 00 07 00 00 00 00 00 00 00");
}

}  // namespace
}  // namespace sync_test
