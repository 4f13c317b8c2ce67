// Name cards through the C interface against the development server: local
// and online queries, the 150-account limit, the own card, keyword search and
// card changes pushed by the server.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "devserver/dev_user_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/poll_until.h"
#include "tests/yub_user/user_e2e_host.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_user.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub_user_test {
namespace {

using testing_support::DevUserService;
using testing_support::WireReader;

void OnCards(const char* json, const char* json_ext, const void* user_data) {
  HostEvent event;
  event.kind = "cards";
  event.text = json;
  event.ext_null = json_ext == nullptr;
  HostEvents::Of(user_data)->Add(event);
}

void OnCardsChanged(const char* json, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "changed";
  event.text = json;
  HostEvents::Of(user_data)->Add(event);
}

void OnUpdated(int code, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "updated";
  event.code = code;
  HostEvents::Of(user_data)->Add(event);
}

// The answers of one online query, which is its own user_data.
struct Answers {
  std::atomic<int> calls{0};
  std::atomic<int> cards{0};  // answered with a card
  std::atomic<int>* total = nullptr;
};

void OnCounted(const char* json, const char*, const void* user_data) {
  auto* answers = static_cast<Answers*>(const_cast<void*>(user_data));
  if (json != nullptr && std::strstr(json, "bob") != nullptr)
    answers->cards.fetch_add(1);
  answers->calls.fetch_add(1);
  answers->total->fetch_add(1);
}

std::set<std::string> Names(const Json::Value& cards) {
  std::set<std::string> names;
  for (const Json::Value& card : cards)
    names.insert(card["accid"].asString() + ":" + card["name"].asString());
  return names;
}

std::string Ids(int count) {
  Json::Value ids(Json::arrayValue);
  for (int i = 0; i < count; ++i)
    ids.append("u" + std::to_string(1000 + i));
  return ids.toStyledString();
}

// Account counts of the server's card requests.
std::vector<uint32_t> CardRequestSizes(testing_support::DevServer& server) {
  std::vector<uint32_t> sizes;
  for (const auto& request : server.requests(DevUserService::kSid, DevUserService::kGetCards)) {
    WireReader reader(request.body);
    sizes.push_back(reader.Varint());
  }
  return sizes;
}

class UserCardsE2E : public UserE2EFixture {
 protected:
  HostEvent Query(const std::string& ids, bool online) {
    const size_t next = events_.of("cards").size() + 1;
    if (online)
      yub_user_get_user_name_card_online(ids.c_str(), nullptr, OnCards, &events_);
    else
      yub_user_get_user_name_card(ids.c_str(), nullptr, OnCards, &events_);
    HostEvent event;
    EXPECT_TRUE(events_.WaitFor("cards", next, &event)) << ids;
    return event;
  }

  // Counted answers of many queries; members, so that they outlive the
  // clean-up of TearDown, which answers what still waits.
  std::atomic<int> answered_{0};
  std::unique_ptr<Answers[]> answers_;
};

TEST_F(UserCardsE2E, LocalCardsComeFromTheServerOnce) {
  ASSERT_TRUE(StartAndLogin());
  yub_user_reg_user_name_card_changed_cb(nullptr, OnCardsChanged, &events_);
  // Nothing stored yet: the JSON null text.
  EXPECT_EQ(Query(R"(["bob", "carol"])", false).text, "null\n");

  const HostEvent online = Query(R"(["bob", "carol", "nobody", "bob"])", true);
  EXPECT_EQ(Names(online.json), (std::set<std::string>{"bob:Bob", "carol:Carol_100%"}));
  // The same text reaches the change notice.
  HostEvent changed;
  ASSERT_TRUE(events_.WaitFor("changed", 1, &changed));
  EXPECT_EQ(changed.text, online.text);
  EXPECT_EQ(CardRequestSizes(server_), std::vector<uint32_t>{3});

  const HostEvent local = Query(R"(["bob", "zed"])", false);
  ASSERT_EQ(local.json.size(), 1u);
  EXPECT_EQ(local.json[0]["icon"].asString(), "http://icons.invalid/b.png");
  EXPECT_EQ(local.json[0]["gender"].asInt(), 1);

  // Keywords are literal: "%" matches only names that hold one.
  yub_user_query_by_keyword("0%", nullptr, OnCards, &events_);
  HostEvent found;
  ASSERT_TRUE(events_.WaitFor("cards", 4, &found));
  EXPECT_EQ(Names(found.json), std::set<std::string>{"carol:Carol_100%"});
  yub_user_query_by_keyword("_", nullptr, OnCards, &events_);
  ASSERT_TRUE(events_.WaitFor("cards", 5, &found));
  EXPECT_EQ(Names(found.json), std::set<std::string>{"carol:Carol_100%"});
  yub_user_query_by_keyword("B", nullptr, OnCards, &events_);
  ASSERT_TRUE(events_.WaitFor("cards", 6, &found));
  EXPECT_EQ(Names(found.json), std::set<std::string>{"bob:Bob"});
}

TEST_F(UserCardsE2E, OnlineQueriesAreLimitedTo150Accounts) {
  ASSERT_TRUE(StartAndLogin());
  // Refusals come back as an empty result, without a request.
  EXPECT_EQ(Query(Ids(151), true).text, "");
  EXPECT_EQ(Query("[]", true).text, "");
  EXPECT_EQ(Query("{\"a\":1}", false).text, "");
  EXPECT_TRUE(CardRequestSizes(server_).empty());
  EXPECT_EQ(Query(Ids(150), true).text, "null\n");
  EXPECT_EQ(CardRequestSizes(server_), std::vector<uint32_t>{150});
}

TEST_F(UserCardsE2E, LargeRefreshesGoOutInFramesOf500) {
  ASSERT_TRUE(StartAndLogin());
  auto core = yub::service::IYubCore_Get();
  auto* user = base::core::ServiceOf<yub::service::IUserService>(core);
  ASSERT_NE(user, nullptr);
  std::set<std::string> ids;
  for (int i = 0; i < 1200; ++i)
    ids.insert("u" + std::to_string(10000 + i));
  ids.erase(ids.begin());
  ids.insert("bob");
  yub_user_reg_user_name_card_changed_cb(nullptr, OnCardsChanged, &events_);
  // Refreshes without a callback reach the change notice, one per frame.
  user->Invoke_GetUInfos(ids, nullptr, nullptr);
  ASSERT_TRUE(events_.WaitFor("changed", 3));
  std::vector<uint32_t> sizes = CardRequestSizes(server_);
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{200, 500, 500}));
  size_t bobs = 0;
  for (const HostEvent& event : events_.of("changed"))
    bobs += event.json.size();
  EXPECT_EQ(bobs, 1u);
}

TEST_F(UserCardsE2E, OwnCardUpdatesTheStoreAndTheServer) {
  ASSERT_TRUE(StartAndLogin());
  yub_user_update_my_user_name_card(R"({"name": "Alice A", "sign": "it's me", "accid": "mallory"})", nullptr,
                                    OnUpdated, &events_);
  HostEvent updated;
  ASSERT_TRUE(events_.WaitFor("updated", 1, &updated));
  EXPECT_EQ(updated.code, 200);
  const HostEvent mine = Query(R"(["alice"])", false);
  ASSERT_EQ(mine.json.size(), 1u);
  EXPECT_EQ(mine.json[0]["name"].asString(), "Alice A");
  EXPECT_EQ(mine.json[0]["sign"].asString(), "it's me");
  EXPECT_GT(mine.json[0]["update_timetag"].asUInt64(), 0u);
  // Under the own account whatever the text said.
  EXPECT_EQ(Query(R"(["mallory"])", false).text, "null\n");

  // Not an object: nothing is sent, and the host hears 414 once, after the call.
  yub_user_update_my_user_name_card("[1]", nullptr, OnUpdated, &events_);
  ASSERT_TRUE(events_.WaitFor("updated", 2, &updated));
  EXPECT_EQ(updated.code, 414);
  EXPECT_EQ(server_.requests(DevUserService::kSid, DevUserService::kUpdateCard).size(), 1u);
  server_.Refuse(DevUserService::kSid, DevUserService::kUpdateCard, 414, 1);
  yub_user_update_my_user_name_card(R"({"name": "x"})", nullptr, OnUpdated, &events_);
  ASSERT_TRUE(events_.WaitFor("updated", 3, &updated));
  EXPECT_EQ(updated.code, 414);
  EXPECT_EQ(server_.requests(DevUserService::kSid, DevUserService::kUpdateCard).size(), 2u);
}

TEST_F(UserCardsE2E, CardsPushedByTheServerReachTheHostAndTheStore) {
  ASSERT_TRUE(StartAndLogin());
  yub_user_reg_user_name_card_changed_cb(nullptr, OnCardsChanged, &events_);
  testing_support::WireBag card = {{1, "bob"}, {3, "Robert"}, {13, "77"}};
  server_.PushToAccount("alice", testing_support::DevPushFrame(DevUserService::kSid, DevUserService::kCardPush,
                                                               testing_support::WriteBag(card)));
  HostEvent changed;
  ASSERT_TRUE(events_.WaitFor("changed", 1, &changed));
  ASSERT_EQ(changed.json.size(), 1u);
  EXPECT_EQ(changed.json[0]["name"].asString(), "Robert");
  EXPECT_EQ(Names(Query(R"(["bob"])", false).json), std::set<std::string>{"bob:Robert"});
}

void OnOpt(int code, const char*, bool, const char*, const void* user_data) {
  HostEvent event;
  event.kind = "opt";
  event.code = code;
  HostEvents::Of(user_data)->Add(event);
}

// The development server's answer to a later login's sync: what changed since
// the tags the client sends.
TEST_F(UserCardsE2E, ServerSyncCarriesWhatTheAccountMissed) {
  ASSERT_TRUE(StartAndLogin());
  yub_user_set_black("bob", true, nullptr, OnOpt, &events_);
  yub_user_update_my_user_name_card(R"({"name": "A"})", nullptr, OnUpdated, &events_);
  ASSERT_TRUE(events_.WaitFor("opt", 1));
  ASSERT_TRUE(events_.WaitFor("updated", 1));
  auto* user = static_cast<DevUserService*>(server_.service(DevUserService::kSid));
  ASSERT_NE(user, nullptr);

  testing_support::DevSyncRequest request;
  request.account = "alice";
  std::vector<testing_support::LoopbackFrame> pushes;
  user->OnSync(server_, request, &pushes);
  std::vector<int> cids;
  for (const auto& push : pushes)
    cids.push_back(push.cid);
  EXPECT_EQ(cids, (std::vector<int>{DevUserService::kOwnCardPush, DevUserService::kSyncRelations}));

  // Tags at the newest changes: nothing missed.
  WireReader card(pushes[0].body);
  const testing_support::WireBag own = testing_support::ReadBag(card);
  EXPECT_EQ(own.at(3), "A");
  request.tags[1] = std::to_string(card.U64());
  WireReader relations(pushes[1].body);
  ASSERT_EQ(relations.Varint(), 1u);
  EXPECT_EQ(testing_support::ReadBag(relations).at(2), "1");
  request.tags[9] = std::to_string(relations.U64());
  pushes.clear();
  user->OnSync(server_, request, &pushes);
  EXPECT_TRUE(pushes.empty());
}

TEST_F(UserCardsE2E, QueriesBeforeLoginAreRefused) {
  // Once cleaned up the library is not there: the query returns at once and
  // answers nothing (counted once a query of a new start was answered).
  ASSERT_TRUE(InitWithServer());
  Cleanup();
  yub_user_get_user_name_card(R"(["bob"])", nullptr, OnCards, &events_);
  ASSERT_TRUE(InitWithServer());
  EXPECT_EQ(Query(R"(["bob"])", true).text, "");
  EXPECT_EQ(events_.of("cards").size(), 1u);
  const std::string log = ReadMainLog();
  EXPECT_GE(CountOccurrences(log, "[api]user.invoke get user info cb(20001)"), 1);
}

// More online queries than the link has serials while the server holds
// every answer back: the queries beyond the free serials are refused at once
// (no cards), none takes over the serial of one still waiting, and
// once the logout has ended what waits every query has had one answer.
TEST_F(UserCardsE2E, QueriesBeyondTheFreeSerialsAreRefusedAndNoneIsLost) {
  // The held queries must not reach their time-out while the rest are made.
  ASSERT_TRUE(InitWithServer(R"({"custom_timeout": 60})"));
  login_ = std::make_unique<testing_support::LoginHost>();
  ASSERT_TRUE(login_->LoginAndWait("alice"));
  server_.Withhold(DevUserService::kSid, DevUserService::kGetCards);
  constexpr int kSerials = 65535;
  constexpr int kQueries = 66000;
  std::atomic<int>& total = answered_;
  answers_.reset(new Answers[kQueries]);
  Answers* answers = answers_.get();
  for (int i = 0; i < kQueries; ++i) {
    answers[i].total = &total;
    yub_user_get_user_name_card_online(R"(["bob"])", nullptr, OnCounted, &answers[i]);
  }
  // Nothing else answers while the server holds its answers (their time-out
  // is a minute away): these are the refusals.
  ASSERT_TRUE(testing_support::PollUntil([&] { return total.load() >= kQueries - kSerials; }))
      << total.load() << " of " << kQueries << " answered while the server held every answer";

  // The logout answers every query still waiting, on the core thread, before
  // its own callback: tens of thousands of answers at the machine's pace
  // (about 2,000 a second on a loaded sanitizer build). So the wait goes on
  // for as long as those answers keep coming, not for a fixed time.
  login_->Logout(1);
  ASSERT_TRUE(testing_support::PollWhileProgressing([&] { return !login_->of("logout").empty(); },
                                                    [&] { return total.load(); }))
      << total.load() << " of " << kQueries << " answered when the answers stopped coming before the logout's";
  ASSERT_TRUE(testing_support::PollWhileProgressing([&] { return total.load() >= kQueries; },
                                                    [&] { return total.load(); }))
      << total.load() << " of " << kQueries << " answered after the logout";
  // Every library thread has stopped: nothing can answer any more.
  Cleanup();
  int twice = 0;
  int never = 0;
  int with_result = 0;
  for (int i = 0; i < kQueries; ++i) {
    never += answers[i].calls.load() == 0;
    twice += answers[i].calls.load() > 1;
    with_result += answers[i].cards.load() != 0;
  }
  EXPECT_EQ(never, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(with_result, 0) << "no answer of the server came";
}

}  // namespace
}  // namespace yub_user_test
