// Golden bytes of the team bodies, written with the test server's own
// marshalling (devserver/link/loopback_wire.h), not with the client's codec.
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devserver/link/loopback_wire.h"
#include "extension/memory/packet.h"
#include "yub_service/service/team/team_protocol.h"

namespace {

using testing_support::PutU32;
using testing_support::PutU64;
using testing_support::PutVarint;
using testing_support::PutVarStr;
using testing_support::WireBag;
using testing_support::WriteBag;
namespace svc = yub::service;

std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

std::string U64(uint64_t v) {
  std::string out;
  PutU64(&out, v);
  return out;
}
std::string Str(const std::string& text) {
  std::string out;
  PutVarStr(&out, text);
  return out;
}
std::string Texts(const std::vector<std::string>& texts) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    PutVarStr(&out, text);
  return out;
}
std::string Bags(const std::vector<WireBag>& bags) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(bags.size()));
  for (const WireBag& bag : bags)
    out += WriteBag(bag);
  return out;
}

base::core::Property Record(const WireBag& bag) { return base::core::Property(bag); }

struct RequestCase {
  const char* name;
  std::function<std::string()> made;
  std::string golden;
};

std::vector<RequestCase> RequestCases() {
  std::vector<RequestCase> cases;
  cases.push_back({"leave", [] {
                     svc::LeaveTeamRequest r;
                     r.tid = "123";
                     return Bytes(r);
                   },
                   std::string("\x7b\0\0\0\0\0\0\0", 8)});
  cases.push_back({"empty tid is zero", [] {
                     svc::DismissTeamRequest r;
                     return Bytes(r);
                   },
                   U64(0)});
  cases.push_back({"kick, no accounts", [] {
                     svc::KickUserRequest r;
                     r.tid = "9";
                     return Bytes(r);
                   },
                   U64(9) + std::string("\0", 1)});
  cases.push_back({"managers", [] {
                     svc::TeamAddManagersRequest r;
                     r.tid = "9";
                     r.accids = {"a", "bb"};
                     return Bytes(r);
                   },
                   U64(9) + Texts({"a", "bb"})});
  cases.push_back({"create", [] {
                     svc::CreateTeamRequest r;
                     r.info = Record({{3, "n"}, {4, "1"}});
                     r.accids = {"x"};
                     r.postscript = "ps";
                     return Bytes(r);
                   },
                   WriteBag({{3, "n"}, {4, "1"}}) + Texts({"x"}) + Str("ps")});
  cases.push_back({"invite", [] {
                     svc::InviteUserRequest r;
                     r.tid = "5";
                     r.accids = {"x", "y"};
                     r.invitation = "hi";
                     r.attachment = "{}";
                     return Bytes(r);
                   },
                   U64(5) + Texts({"x", "y"}) + Str("hi") + Str("{}")});
  cases.push_back({"update info", [] {
                     svc::UpdateTeamInfoRequest r;
                     r.record = Record({{1, "5"}, {3, "new"}});
                     return Bytes(r);
                   },
                   WriteBag({{1, "5"}, {3, "new"}})});
  cases.push_back({"reject apply", [] {
                     svc::TeamTextsRequest r;
                     r.tid = "5";
                     r.account = "who";
                     r.reason = "no";
                     return Bytes(r);
                   },
                   U64(5) + Str("who") + Str("no")});
  cases.push_back({"join apply: reason only", [] {
                     svc::TeamTextsRequest r;
                     r.tid = "5";
                     r.has_account = false;
                     r.reason = "pls";
                     return Bytes(r);
                   },
                   U64(5) + Str("pls")});
  for (bool leave : {false, true}) {
    cases.push_back({"transfer", [leave] {
                       svc::TeamTransferRequest r;
                       r.tid = "5";
                       r.new_owner = "b";
                       r.leave = leave;
                       return Bytes(r);
                     },
                     U64(5) + Str("b") + std::string(1, leave ? '\1' : '\0')});
  }
  cases.push_back({"mute member", [] {
                     svc::TeamMuteMemberRequest r;
                     r.tid = "5";
                     r.accid = "b";
                     r.mute = 1;
                     return Bytes(r);
                   },
                   [] {
                     std::string out = U64(5) + Str("b");
                     PutU32(&out, 1);
                     return out;
                   }()});
  cases.push_back({"msg ack: keys only", [] {
                     svc::TeamMsgAckRequest r;
                     r.tid = "5";
                     r.keys = {Record({{0, "5"}, {1, "77"}})};
                     r.msg_ids = {{"77", "c1"}};
                     return Bytes(r);
                   },
                   Bags({{{0, "5"}, {1, "77"}}})});
  cases.push_back({"invitors, no accounts", [] {
                     svc::GetTListInvitorRequest r;
                     r.invitor_tid = "5";
                     return Bytes(r);
                   },
                   U64(5)});
  cases.push_back({"invitors, one account", [] {
                     svc::GetTListInvitorRequest r;
                     r.invitor_tid = "5";
                     r.accids = {"a"};
                     return Bytes(r);
                   },
                   U64(5) + Texts({"a"})});
  cases.push_back({"member list", [] {
                     svc::GetTeamUserListRequest r;
                     r.tid = "5";
                     r.timetag = 42;
                     r.ex.reply_to_caller = false;
                     return Bytes(r);
                   },
                   U64(5) + U64(42)});
  cases.push_back({"roaming with type -1", [] {
                     svc::TeamRoamingMsgsRequest r;
                     r.tid = "5";
                     r.query.from_time = 1;
                     r.query.end_time = 2;
                     r.query.end_msg_id = 3;
                     r.query.limit_count = 4;
                     r.query.reverse = true;
                     r.query.msg_type_list = {-1};
                     return Bytes(r);
                   },
                   [] {
                     std::string out = U64(5) + U64(1) + U64(2) + U64(3);
                     PutU32(&out, 4);
                     out += std::string("\1\1", 2) + U64(~uint64_t{0});
                     return out;
                   }()});
  cases.push_back({"keyword", [] {
                     svc::TeamQueryMsgsByKeywordRequest r;
                     r.tid = "5";
                     r.query.session_id = "ignored";
                     r.query.keyword = "k";
                     r.query.from_time = 1;
                     r.query.end_time = 2;
                     r.query.limit_count = 100;
                     return Bytes(r);
                   },
                   [] {
                     std::string out = U64(5) + U64(1) + U64(2) + Str("k");
                     PutU32(&out, 100);
                     return out + std::string("\0", 1);
                   }()});
  return cases;
}

TEST(TeamBodies, RequestsMatchGoldenBytes) {
  for (const RequestCase& c : RequestCases())
    EXPECT_EQ(c.made(), c.golden) << c.name;
}

TEST(TeamBodies, KickFlagChangesNothing) {
  svc::KickUserRequest a;
  a.tid = "1";
  a.accids = {"x"};
  EXPECT_EQ(Bytes(a), U64(1) + Texts({"x"}));
}

template <typename Reply>
Reply Read(const std::string& bytes) {
  Reply reply;
  nbase::Unpack unpack(bytes.data(), bytes.size());
  reply.unmarshal(unpack);
  return reply;
}

TEST(TeamBodies, RepliesRead) {
  auto create = Read<svc::CreateTeamResponse>(WriteBag({{1, "88"}}) + Texts({"z"}));
  EXPECT_EQ(create.info.get_string(1), "88");
  EXPECT_EQ(create.failed_accids, std::list<std::string>{"z"});

  auto invite = Read<svc::InviteUserResponse>(U64(7) + Texts({"q"}));
  EXPECT_EQ(invite.timetag, 7u);
  EXPECT_EQ(invite.failed_accids, std::list<std::string>{"q"});

  auto leave = Read<svc::LeaveTeamResponse>(U64(18446744073709551615ull) + U64(3));
  EXPECT_EQ(leave.tid, "18446744073709551615");

  auto members = Read<svc::GetTeamUserListResponse>(U64(5) + Bags({{{3, "a"}, {9, "1"}}}) + U64(9) + "\1");
  EXPECT_EQ(members.tid, "5");
  ASSERT_EQ(members.members.size(), 1u);
  EXPECT_EQ(members.timetag, 9u);
  EXPECT_TRUE(members.sync_all);

  auto info = Read<svc::SyncTeamInfoResponse>(U64(4) + Bags({{{1, "5"}}, {{1, "6"}}}));
  EXPECT_EQ(info.timetag, 4u);
  EXPECT_EQ(info.teams.size(), 2u);

  auto ack = Read<svc::TeamMsgAckInfoResponse>(WriteBag({{0, "5"}}) + Texts({"r"}) + Texts({"u1", "u2"}));
  EXPECT_EQ(ack.read_accids.size(), 1u);
  EXPECT_EQ(ack.unread_accids.size(), 2u);

  std::string pairs;
  PutVarint(&pairs, 2);
  PutVarStr(&pairs, "a");
  PutVarStr(&pairs, "first");
  PutVarStr(&pairs, "a");
  PutVarStr(&pairs, "second");
  auto invitors = Read<svc::GetTListInvitorResponse>(pairs);
  EXPECT_EQ(invitors.invitors.at("a"), "first");
}

TEST(TeamBodies, ShortRepliesThrow) {
  // Each reply with its last byte missing.
  const std::string members = U64(5) + Bags({}) + U64(9) + "\1";
  EXPECT_ANY_THROW(Read<svc::GetTeamUserListResponse>(members.substr(0, members.size() - 1)));
  EXPECT_ANY_THROW(Read<svc::InviteUserResponse>(U64(7)));
  EXPECT_ANY_THROW(Read<svc::SyncTeamInfoResponse>(U64(4).substr(0, 7)));
  std::string huge;
  PutVarint(&huge, 1000000);
  EXPECT_ANY_THROW(Read<svc::TeamRecordsResponse>(huge));
}

TEST(TeamBodies, FilterDropsListedAccounts) {
  std::list<std::string> invitees{"a", "b", "c"};
  invitees.remove_if(svc::FilterMetrod({"b"}));
  EXPECT_EQ(invitees, (std::list<std::string>{"a", "c"}));
  EXPECT_FALSE(svc::FilterMetrod({})("a"));
}

TEST(TeamBodies, ReplyCodesWithBodies) {
  EXPECT_TRUE(svc::CreateTeamResponse::ReadsBodyOn(810));
  EXPECT_TRUE(svc::InviteUserResponse::ReadsBodyOn(813));
  EXPECT_FALSE(svc::KickUserForbiddenResponse::ReadsBodyOn(200));
  EXPECT_TRUE(svc::KickUserForbiddenResponse::ReadsBodyOn(403));
  EXPECT_TRUE(svc::TeamJoinApplyResponse::ReadsBodyOn(808));
}

}  // namespace
