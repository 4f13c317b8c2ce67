// The unread check of a batch write answers each message as the recent
// sessions would, while asking them far less often.
#include "yub_lib/msglog/batch_unread_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Sessions "read" were last read at `last_read`; any other is not cached.
struct Sessions : yub::MsglogSessionFollowUp {
  bool CheckRecentSessionNeedCountUnreadBlock(const std::string&, const std::string& session_id,
                                              uint64_t msg_time) override {
    ++asked;
    return session_id != "read" || last_read < static_cast<int64_t>(msg_time);
  }
  int64_t last_read = 0;
  int asked = 0;
};

TEST(BatchUnreadCheck, AnswersEachMessageAsTheSessionsWould) {
  const std::vector<uint64_t> times = {10, 20, 20, 30, 5, 40, 25, 50};
  for (int64_t last_read : {0, 10, 19, 20, 30, 45, 50, 60}) {
    SCOPED_TRACE(last_read);
    Sessions sessions;
    sessions.last_read = last_read;
    yub::BatchUnreadCheck check(sessions);
    for (uint64_t time : times) {
      EXPECT_EQ(last_read < static_cast<int64_t>(time), check.NeedCountUnread("0", "read", time)) << time;
      EXPECT_TRUE(check.NeedCountUnread("0", "other", time));
    }
    EXPECT_LT(sessions.asked, static_cast<int>(2 * times.size()));
  }
}

TEST(BatchUnreadCheck, AsksOncePerSessionWhenItsFirstMessageCounts) {
  Sessions sessions;
  yub::BatchUnreadCheck check(sessions);
  for (uint64_t time = 100; time < 300; ++time) {
    EXPECT_TRUE(check.NeedCountUnread("0", "read", time));
    EXPECT_TRUE(check.NeedCountUnread("1", "read", time));
  }
  EXPECT_EQ(2, sessions.asked);
}

}  // namespace
