// What the tests of stores opened ahead of a login's answer share.
#ifndef TESTS_YUB_LOGIN_STORES_AHEAD_TEST_SUPPORT_H_
#define TESTS_YUB_LOGIN_STORES_AHEAD_TEST_SUPPORT_H_

#include <string>

namespace login_test {

// The account's stores that a returning login opens ahead.
extern const char* const kStoresOpenedAhead[5];

// The user folder the library gives `account` (initialised library).
std::string UserFolderOf(const std::string& account);

// How many of the stores in `user_folder` have a backup copy staged by an
// opening ahead.
int StagedCopies(const std::string& user_folder);

// Waits until everything posted to the numbered thread `id` so far has run
// (at once when it does not run).
void Flush(int64_t id);

// Waits until the login's preparation has handed the openings to the store
// threads and those have run them.
void FlushLoginWork();

}  // namespace login_test

#endif  // TESTS_YUB_LOGIN_STORES_AHEAD_TEST_SUPPORT_H_
