/*
 * Feeds pushes and replies to the user service, then compares the stored mute and black relations,
 * the callbacks raised and the sync timetag. A Step describes one message; Body encodes it, and
 * Run delivers it as a push or as the reply to a host request. Current reads the stored relations
 * back as a small map for comparison. Relation records carry the account in tag 0, mute in tag 1
 * and black in tag 2.
 */
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/yub_user/user_service_fixture.h"
#include "yub_service/service/user/sync_timetags.h"
#include "yub_service/service/user/user_relations.h"

namespace yub_user_test {
namespace {

using base::core::IAsynCallbackParam;
using base::core::Property;
using namespace yub::service;  // NOLINT

// One step of a case: a push of the list (8), of one black or mute flag (103,
// 105), or a reply to the host's own black or mute request (3, 5).
struct Step {
  uint8_t cid;
  std::vector<Property> records;  // 8: the records; else one {0 accid, flag tag}
  // Anything but 200 makes the step a failure: a push then goes out with an empty body, and a
  // reply passes the code on.
  uint16_t res = 200;
};

// The lists the host would see: account -> "m" and/or "b".
using Lists = std::map<std::string, std::string>;

std::string Body(const Step& step) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  if (step.cid == kUserCidSyncMuteBlackList) {
    PushPropertyList(pack, PropertyList(step.records.begin(), step.records.end()));
    // Each list push carries 500 as its timetag, the value that the timetag test expects to find
    // stored.
    pack.push_uint64(500);
  } else {
    const Property& r = step.records.front();
    pack.push_varstr(r.get_string(0));
    // A single-flag push holds one byte after the account, taken from tag 2 for black and from tag
    // 1 for mute.
    pack.push_uint8(static_cast<uint8_t>(r.get_int32(step.cid == kUserCidPushSetBlack ? 2 : 1)));
  }
  return std::string(pack.data(), pack.size());
}

class RelationRules : public UserServiceTest {
 protected:
  void Run(const Step& step) {
    // The reply has an empty body, so the account and flag to apply can come only from the request
    // passed along with it.
    if (step.cid == kUserCidSetBlack || step.cid == kUserCidSetMute) {
      const Property& r = step.records.front();
      SetRelationFlagRequest request;
      request.accid = r.get_string(0);
      request.flag = r.get_int32(step.cid == kUserCidSetBlack ? 2 : 1) != 0;
      Reply(step.cid == kUserCidSetBlack ? UserService::kSetBlack : UserService::kSetMute, "", step.res, request, nullptr);
    } else {
      // Body is skipped for failed pushes, and has to be: it reads the first record, which a step
      // such as {103, {}, 417} does not have.
      Push(step.cid, step.res == 200 ? Body(step) : std::string(), step.res);
    }
  }
  // A relation stored with both flags cleared would appear here with an empty string instead of
  // vanishing, so a case that expects it gone would fail.
  Lists Current() {
    Lists lists;
    for (const Property& item : Relations()) {
      std::string flags;
      if (item.get_uint8(1))
        flags += "m";
      if (item.get_uint8(2))
        flags += "b";
      lists[item.get_string(0)] = flags;
    }
    return lists;
  }
};

// A null flag leaves its tag out of the record, which is not the same as "0": after a mute, a
// black push without tag 1 gives "mb", while an explicit "0" clears a flag.
Property R(const std::string& accid, const char* mute, const char* black) {
  Property record = Bag({{0, accid}});
  if (mute)
    record.put_string(1, mute);
  if (black)
    record.put_string(2, black);
  return record;
}

TEST_F(RelationRules, PushesAndRepliesShapeTheMuteAndBlackLists) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Lists expected;
  } cases[] = {
      {"list sync keeps flagged, drops cleared",
       {{8, {R("a", "1", "0"), R("b", "0", "1")}}, {8, {R("a", "1", "0"), R("b", "0", "0")}}},
       {{"a", "m"}}},
      {"a record without flags is no relation", {{8, {R("c", nullptr, nullptr)}}}, {}},
      {"black push merges into a mute", {{8, {R("a", "1", "0")}}, {103, {R("a", nullptr, "1")}}}, {{"a", "mb"}}},
      {"clearing black keeps the mute",
       {{8, {R("a", "1", "1")}}, {103, {R("a", nullptr, "0")}}},
       {{"a", "m"}}},
      {"clearing the last flag ends the relation", {{105, {R("a", "1", nullptr)}}, {105, {R("a", "0", nullptr)}}}, {}},
      {"clearing an unknown account stores nothing", {{103, {R("z", nullptr, "0")}}}, {}},
      {"accepted replies apply the requested flag",
       {{kUserCidSetBlack, {R("d", nullptr, "1")}}, {kUserCidSetMute, {R("d", "1", nullptr)}}},
       {{"d", "mb"}}},
      {"refused replies and failed pushes change nothing",
       {{kUserCidSetBlack, {R("d", nullptr, "1")}, 404}, {103, {R("e", nullptr, "1")}, 417},
        {8, {R("f", "1", "1")}, 500}},
       {}},
  };
  for (const Case& c : cases) {
    // The cases share one core, so relations left by the previous case are deleted before the
    // steps run.
    for (const Property& item : Relations())
      core()->DeleteDataItem(UserRelations::kDataName, item.get_string(0), true);
    for (const Step& step : c.steps)
      Run(step);
    EXPECT_EQ(Current(), c.expected) << c.name;
  }
}

TEST_F(RelationRules, ListSyncMovesItsTimetagAndNotifiesEvenOnFailure) {
  std::vector<std::pair<int, size_t>> seen;
  service()->RegisterSyncMuteBlackListCallback([&seen](IAsynCallbackParam* param) {
    auto* list = static_cast<SyncMuteAndBlackListParam*>(param);
    seen.emplace_back(list->res_code, list->relations.size());
  });
  std::vector<std::pair<int, std::string>> blacks;
  service()->RegisterSyncBlackUserCallback([&blacks](IAsynCallbackParam* param) {
    auto* black = static_cast<SetBlackUserParam*>(param);
    blacks.emplace_back(black->res_code, black->accid + (black->black ? "+" : "-"));
  });
  Run({8, {R("a", "1", "0"), R("b", "0", "0")}});
  EXPECT_EQ(SyncTimetags::Get(*core(), kSyncItemRelation), 500u);
  Run({8, {}, 416});
  // The failed sync must leave the timetag at 500, so the next request still starts from the last
  // good sync.
  EXPECT_EQ(SyncTimetags::Get(*core(), kSyncItemRelation), 500u);
  // The first notice carries both pushed records, including b with its flags cleared; the failed
  // one carries its code and no records.
  EXPECT_EQ(seen, (std::vector<std::pair<int, size_t>>{{200, 2}, {416, 0}}));
  Run({103, {R("a", nullptr, "1")}});
  Run({103, {}, 417});
  // A failed black push is announced too, with an empty account and black false, which gives "-".
  EXPECT_EQ(blacks, (std::vector<std::pair<int, std::string>>{{200, "a+"}, {417, "-"}}));
  // Single-flag changes leave the list's sync point alone.
  EXPECT_EQ(SyncTimetags::Get(*core(), kSyncItemRelation), 500u);
}

TEST_F(RelationRules, QueryReturnsTheStoredListAndAsksForChanges) {
  Run({8, {R("a", "1", "0")}});
  std::vector<int> codes;
  // Registered after the push that fills the list, so codes receives only the answer to the
  // follow-up sync.
  service()->RegisterSyncMuteBlackListCallback([&codes](IAsynCallbackParam* param) {
    codes.push_back(static_cast<SyncMuteAndBlackListParam*>(param)->res_code);
  });
  PropertyList list;
  // The list is filled when the call returns; it does not wait for the sync that the call starts.
  service()->GetMuteAndBlackList(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().get_string(0), "a");
  // The follow-up sync is fire-and-forget; not logged in, its refusal comes
  // back as an answer of command 8.
  FlushCore();
  EXPECT_EQ(codes, std::vector<int>{20001});
}

}  // namespace
}  // namespace yub_user_test
