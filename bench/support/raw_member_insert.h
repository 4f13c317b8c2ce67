// The baseline of the team and super-team member-list benchmarks: every
// column of the members' rows bound to one prepared INSERT and stepped per
// row inside one transaction, on the store's own connection.
#ifndef BENCH_SUPPORT_RAW_MEMBER_INSERT_H_
#define BENCH_SUPPORT_RAW_MEMBER_INSERT_H_

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"

namespace bench_support {

// `keys` holds each member's row key, in order; `with_invitor` for a file
// whose rows carry the inviter's account. False when a row was not written.
inline bool InsertMembersRaw(base::db::SQLiteDB& db, const std::list<base::core::Property>& members,
                             const std::vector<std::string>& keys, bool with_invitor) {
  (void)db.Query("BEGIN");
  base::db::SQLiteStatement insert;
  const std::string sql = std::string(
                              "INSERT INTO team_user(tid_uid, tid, acc_id, user_type, nick, invitor, bits, state, "
                              "valid_flag, create_time, update_time, custom, mute, locallongex, localtextex") +
                          (with_invitor ? ", invitor_accid" : "") +
                          ") VALUES (?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?, 0, ''" + (with_invitor ? ", ''" : "") +
                          ")";
  (void)db.Query(insert, sql.c_str());
  bool written = true;
  size_t row = 0;
  for (const base::core::Property& member : members) {
    const std::string& key = keys[row++];
    const std::string& accid = member.props.at(3);
    const std::string& nick = member.props.at(5);
    const std::string& custom = member.props.at(12);
    insert.BindText(1, key.data(), static_cast<int>(key.size()));
    insert.BindInt64(2, static_cast<int64_t>(member.get_uint64(1)));
    insert.BindText(3, accid.data(), static_cast<int>(accid.size()));
    insert.BindInt(4, member.get_int32(4));
    insert.BindText(5, nick.data(), static_cast<int>(nick.size()));
    insert.BindInt64(6, static_cast<int64_t>(member.get_uint64(7)));
    insert.BindInt(7, member.get_int32(9));
    insert.BindInt64(8, static_cast<int64_t>(member.get_uint64(10)));
    insert.BindInt64(9, static_cast<int64_t>(member.get_uint64(11)));
    insert.BindText(10, custom.data(), static_cast<int>(custom.size()));
    insert.BindInt(11, member.get_int32(13));
    if (insert.NextRow() != 101) {
      written = false;
      break;
    }
    (void)insert.Rewind();
  }
  (void)db.Query("END");
  return written;
}

}  // namespace bench_support

#endif  // BENCH_SUPPORT_RAW_MEMBER_INSERT_H_
