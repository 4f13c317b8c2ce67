/*
 * Checks the text form of generated UUIDs and that they do not repeat.
 */
#include "extension/encrypt/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Uuid, HasTheShapeOfAUuid) {
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = base::extension::UUIDGenerate();
    ASSERT_EQ(36u, uuid.size()) << uuid;
    for (size_t p = 0; p < uuid.size(); ++p) {
      // Groups of 8, 4, 4, 4 and 12 lower-case digits put the hyphens here: 32 digits + 4 = 36.
      if (p == 8 || p == 13 || p == 18 || p == 23) {
        EXPECT_EQ('-', uuid[p]) << uuid;
      } else {
        EXPECT_TRUE((uuid[p] >= '0' && uuid[p] <= '9') || (uuid[p] >= 'a' && uuid[p] <= 'f')) << uuid;
      }
    }
  }
}

TEST(Uuid, IdentifiersMadeTogetherDiffer) {
  // Many fall in the same millisecond, where only the random masks differ.
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) seen.insert(base::extension::UUIDGenerate());
  // The set drops duplicates, so one repeat would give 499.
  EXPECT_EQ(500u, seen.size());
}

}  // namespace
