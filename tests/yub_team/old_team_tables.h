// The tables of a team file as the first version made them (no mute_type,
// no inviter account), for tests that open such a file.
#ifndef TESTS_YUB_TEAM_OLD_TEAM_TABLES_H_
#define TESTS_YUB_TEAM_OLD_TEAM_TABLES_H_

namespace testing_support {

constexpr char kVersionOneTeamInfoSql[] =
    "CREATE TABLE team_info(tid INTEGER PRIMARY KEY, name TEXT, type INTEGER, creater TEXT, "
    "level INTEGER, property TEXT, valid_flag INTEGER, valid_number INTEGER, tlist_timetag "
    "INTEGER, create_time INTEGER, update_time INTEGER, member_valid INTEGER, intro TEXT, "
    "announcement TEXT, join_mode INTEGER, bits INTEGER, custom TEXT, server_custom TEXT, icon "
    "TEXT, beinvite_mode INTEGER, invite_mode INTEGER, up_tinfo_mode INTEGER, up_custom_mode "
    "INTEGER, all_mute INTEGER, locallongex TEXT, localtextex TEXT)";
constexpr char kVersionOneTeamUserSql[] =
    "CREATE TABLE team_user(tid_uid TEXT PRIMARY KEY, tid INTEGER, acc_id TEXT, user_type "
    "INTEGER, nick TEXT, invitor INTEGER, bits INTEGER, state INTEGER, valid_flag INTEGER, "
    "create_time INTEGER, update_time INTEGER, custom TEXT, mute INTEGER, locallongex TEXT, "
    "localtextex TEXT)";

}  // namespace testing_support

#endif  // TESTS_YUB_TEAM_OLD_TEAM_TABLES_H_
