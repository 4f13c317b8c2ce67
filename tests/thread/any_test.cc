/*
 * Checks that nbase::any owns its value, that a cast can return a copy or a reference into the
 * holder, and that a mismatched cast throws.
 */
#include "extension/any/any.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Any, HoldsAndCopiesValuesOfAnyType) {
  nbase::any text = std::string("hello");
  nbase::any copy = text;
  EXPECT_EQ(nbase::any_cast<std::string>(copy), "hello");
  const std::string& ref = nbase::any_cast<const std::string&>(text);
  EXPECT_EQ(&ref, &nbase::any_cast<const std::string&>(text));  // refers to the held value
  EXPECT_NE(&ref, &nbase::any_cast<const std::string&>(copy));  // the copy holds its own

  int calls = 0;
  // A lambda's type has no name, so std::function gives the cast below a type it can spell.
  nbase::any callback = std::function<void(int)>([&calls](int n) { calls += n; });
  nbase::any_cast<std::function<void(int)>>(callback)(3);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(nbase::any().empty());
  EXPECT_EQ(nbase::any().type(), typeid(void));
}

TEST(Any, CastToAnotherTypeOrFromEmptyThrows) {
  nbase::any text = std::string("hello");
  const nbase::any empty;
  try {
    (void)nbase::any_cast<int>(text);
    // Reached only when the cast did not throw.
    FAIL() << "no exception";
  } catch (const nbase::bad_any_cast& e) {
    EXPECT_STREQ(e.what(), "boost::bad_any_cast: failed conversion using boost::any_cast");
  }
  EXPECT_THROW((void)nbase::any_cast<int>(empty), nbase::bad_any_cast);
  // No conversion from the held string is tried, and the exception can be caught as the standard
  // std::bad_cast.
  EXPECT_THROW((void)nbase::any_cast<const char*>(text), std::bad_cast);
}

}  // namespace
