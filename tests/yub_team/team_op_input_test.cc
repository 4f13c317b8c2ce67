// The host's JSON of the team operations turned into the team service's
// arguments: which inputs go ahead, the request's tags, and what a refusal
// reports as parsed.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>

#include "yub_lib/helper/json_helper.h"
#include "yub_lib/team/team_op_input.h"

namespace yub {
namespace {

using Tags = std::map<uint32_t, std::string>;

// Copies the tags into an ordered map, so the comparison does not depend on the order in which the
// record keeps them.
Tags TagsOf(const base::core::Property& record) { return Tags(record.props.begin(), record.props.end()); }

// The compact text makes parsed values easy to compare; a value that stayed null, as after
// unreadable input, gives "null".
std::string Parsed(const Json::Value& value) { return GetNoStyledJsonString(value); }

// Plain values in the array are taken as text, so [7, true, null] gives "7", "true" and an empty
// string. A nested array refuses the whole list and leaves no accounts behind, not even the "a"
// before it, though the parsed value still shows the full input.
TEST(TeamOpInput, AccountLists) {
  struct Case {
    const char* json;
    bool accepted;
    std::list<std::string> accids;
    // Checked for refused input too, because a refusal reports this value to the host as its
    // "data".
    const char* parsed;
  };
  const Case cases[] = {
      {"[\"bob\",\"carol\"]", true, {"bob", "carol"}, "[\"bob\",\"carol\"]"},
      {"[]", true, {}, "[]"},
      {"[7, true, null]", true, {"7", "true", ""}, "[7,true,null]"},
      {"{}", false, {}, "{}"},
      {"x", false, {}, "null"},
      {"", false, {}, "null"},
      {"[\"a\", [1]]", false, {}, "[\"a\",[1]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::list<std::string> accids;
    Json::Value parsed;
    EXPECT_EQ(team_input::ReadAccounts(c.json, accids, parsed), c.accepted);
    EXPECT_EQ(accids, c.accids);
    EXPECT_EQ(Parsed(parsed), c.parsed);
  }
}

TEST(TeamOpInput, NewTeams) {
  // Must outlive the table, whose rows keep only pointers from c_str().
  const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* info;
    const char* ids;
    bool accepted;
    std::list<std::string> accids;
  };
  // Type 0 needs a readable array of accounts. Type 1 goes ahead without one and starts with an
  // empty list, even when the id text is nested too deeply to be read. The team info has to be an
  // object in either case.
  const Case cases[] = {
      {"{\"name\":\"n\",\"type\":0}", "[\"bob\"]", true, {"bob"}},
      {"{\"name\":\"n\",\"type\":1}", "x", true, {}},  // an advanced team may start alone
      {"{\"name\":\"n\",\"type\":0}", "x", false, {}},
      {"{\"name\":\"n\",\"type\":0}", "{}", false, {}},
      {"[]", "[\"bob\"]", false, {}},
      {"x", "[\"bob\"]", false, {}},
      {kDeep.c_str(), "[\"bob\"]", false, {}},  // beyond the reader's depth: refused, not thrown
      {"{\"name\":\"n\",\"type\":1}", kDeep.c_str(), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.info) + " " + c.ids);
    base::core::Property team;
    std::list<std::string> accids;
    Json::Value parsed;
    EXPECT_EQ(team_input::ReadNewTeam(c.info, c.ids, team, accids, parsed), c.accepted);
    EXPECT_EQ(accids, c.accids);
    // A refused creation reports no data.
    EXPECT_TRUE(parsed.isNull());
    if (c.accepted) {
      // Tag 3 carries the team's name, and every accepted row names its team "n".
      EXPECT_EQ(team.get_string(3), "n");
    }
  }
}

// An update is accepted only if it carries at least one field that can be changed, each with a
// value of a fitting type. One field is enough, as the row with only mute_type shows.
TEST(TeamOpInput, TeamUpdates) {
  struct Case {
    const char* json;
    bool accepted;
    // Tag 1 is the team id from the call's first argument, not from the JSON. The others come only
    // from fields the host gave, so a field left out adds no tag and is not changed.
    Tags tags;
    // Null in the rows where the parsed value is not compared.
    const char* parsed;
  };
  // join_mode keeps its number, so 5 stays "5" under tag 16. The invite and update modes become a
  // flag: be_invite_mode 5 and update_info_mode -3 both give "1", and 0 stays "0".
  const Case cases[] = {
      {"{\"mute_type\":1}", true, {{1, "6001"}, {101, "1"}}, "{\"mute_type\":1}"},
      {"{\"be_invite_mode\":5,\"join_mode\":5}", true, {{1, "6001"}, {16, "5"}, {21, "1"}}, nullptr},
      {"{\"name\":\"n\",\"intro\":\"i\",\"announcement\":\"a\",\"custom\":\"c\",\"icon\":\"u\"}",
       true,
       {{1, "6001"}, {3, "n"}, {14, "i"}, {15, "a"}, {18, "c"}, {20, "u"}},
       nullptr},
      {"{\"invite_mode\":0,\"update_info_mode\":-3,\"update_custom_mode\":1}",
       true,
       {{1, "6001"}, {22, "0"}, {23, "1"}, {24, "1"}},
       nullptr},
      {"{}", false, {}, "{}"},
      {"{\"type\":1}", false, {}, "{\"type\":1}"},  // nothing the update can change
      {"[]", false, {}, "[]"},
      {"x", false, {}, "null"},
      {"{\"join_mode\":\"x\"}", false, {}, "{\"join_mode\":\"x\"}"},  // a text would become 0
      {"{\"name\":{}}", false, {}, "{\"name\":{}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    base::core::Property team;
    Json::Value parsed;
    ASSERT_EQ(team_input::ReadTeamUpdate("6001", c.json, true, team, parsed), c.accepted);
    if (c.accepted) {
      // Tags are compared only after an accepted update; the rows say nothing about what a refused
      // one leaves in the record.
      EXPECT_EQ(TagsOf(team), c.tags);
    }
    if (c.parsed) {
      EXPECT_EQ(Parsed(parsed), c.parsed);
    }
  }
}

// Both readers need a team id that is not empty. The own record also needs a nickname, bits or a
// custom text; another's nickname needs an account and a nick field, which may be empty to clear
// the name.
TEST(TeamOpInput, MemberUpdates) {
  struct Case {
    const char* json;
    bool mine;  // own record, else another's nickname
    bool accepted;
    Tags tags;
  };
  // A team id given as a number is taken as text, so 6001 and "6001" make the same tag. bits is an
  // unsigned 64-bit value: -1 wraps to 18446744073709551615, the same tag as the row that gives
  // this number outright.
  const Case cases[] = {
      {"{\"tid\":\"6001\",\"nick\":\"n\"}", true, true, {{1, "6001"}, {5, "n"}}},
      {"{\"tid\":6001,\"bits\":3,\"custom\":\"c\"}", true, true, {{1, "6001"}, {7, "3"}, {12, "c"}}},
      {"{\"tid\":\"6001\",\"bits\":18446744073709551615}", true, true, {{1, "6001"}, {7, "18446744073709551615"}}},
      {"{\"tid\":\"6001\",\"bits\":-1}", true, true, {{1, "6001"}, {7, "18446744073709551615"}}},
      {"{\"tid\":\"6001\"}", true, false, {}},
      {"{\"nick\":\"n\"}", true, false, {}},
      {"{\"tid\":\"\",\"nick\":\"n\"}", true, false, {}},
      {"{\"tid\":\"6001\",\"bits\":\"x\"}", true, false, {}},
      {"{\"tid\":\"6001\",\"accid\":\"bob\",\"nick\":\"\"}", false, true, {{1, "6001"}, {3, "bob"}, {5, ""}}},
      {"{\"tid\":\"6001\",\"accid\":\"\",\"nick\":\"n\"}", false, false, {}},
      {"{\"tid\":\"6001\",\"nick\":\"n\"}", false, false, {}},
      {"{\"tid\":\"\",\"accid\":\"bob\",\"nick\":\"n\"}", false, false, {}},
      {"{\"tid\":\"6001\",\"accid\":\"bob\"}", false, false, {}},
      {"[]", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    base::core::Property member;
    Json::Value parsed;
    // Both readers fill the same kind of record, so one loop can check either. In a member record
    // tag 3 is the account and tag 5 the nickname, while in a team record tag 3 is the name.
    const bool accepted = c.mine ? team_input::ReadMyMemberUpdate(c.json, member, parsed)
                                 : team_input::ReadOtherNickUpdate(c.json, member, parsed);
    ASSERT_EQ(accepted, c.accepted);
    if (accepted) {
      EXPECT_EQ(TagsOf(member), c.tags);
    }
  }
}

}  // namespace
}  // namespace yub
