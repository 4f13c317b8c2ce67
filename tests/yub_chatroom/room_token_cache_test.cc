// A room's upload-token cache: the default scene set up once, tokens handed
// out oldest first with a refill asked for at 19 or fewer, a failed answer
// dropping the scene until the next enter.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "yub_chatroom_service/service/misc/ulktoken_cache.h"

namespace {

using yub_chatroom::service::UlkTokenCache;

std::list<base::core::Property> Tokens(int count) {
  std::list<base::core::Property> tokens;
  for (int i = 0; i < count; ++i) {
    base::core::Property token;
    token.put_string(2, "object-" + std::to_string(i));
    tokens.push_back(token);
  }
  return tokens;
}

TEST(RoomTokenCache, FetchRefillAndFailure) {
  UlkTokenCache cache;
  base::core::Property token;
  bool refill = false;
  EXPECT_EQ(cache.FetchUlkToken(token, UlkTokenCache::kDefaultTag, &refill), 1);
  EXPECT_FALSE(refill);
  EXPECT_TRUE(cache.Init());
  EXPECT_FALSE(cache.Init());  // a relogin asks for nothing
  EXPECT_EQ(cache.FetchUlkToken(token, UlkTokenCache::kDefaultTag, &refill), 2);
  EXPECT_TRUE(refill);

  cache.OnAnswer(200, UlkTokenCache::kDefaultTag, 0, Tokens(21));
  // 21 and 20 held: no refill; at 19 and below each fetch asks again.
  const bool expected_refill[] = {false, false, true, true};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cache.FetchUlkToken(token, UlkTokenCache::kDefaultTag, &refill), 0);
    EXPECT_EQ(token.get_string(2), "object-" + std::to_string(i));
    EXPECT_EQ(refill, expected_refill[i]) << i;
  }
  // Tokens for another survival time are not this entry's.
  cache.OnAnswer(200, UlkTokenCache::kDefaultTag, 3600, Tokens(5));
  EXPECT_EQ(cache.GetTokenCount(UlkTokenCache::kDefaultTag), 17);
  // An answer for a scene never set up changes nothing.
  cache.OnAnswer(200, "other", 0, Tokens(5));
  EXPECT_EQ(cache.FetchUlkToken(token, "other", &refill), 1);

  cache.OnAnswer(408, UlkTokenCache::kDefaultTag, 0, {});
  EXPECT_EQ(cache.FetchUlkToken(token, UlkTokenCache::kDefaultTag, &refill), 1);
  EXPECT_TRUE(cache.Init());
}

}  // namespace
