#ifndef TESTS_YUB_USER_STORE_THREAD_H_
#define TESTS_YUB_USER_STORE_THREAD_H_

#include "support/numbered_thread.h"

namespace yub_user_test {

// A store's numbered worker thread for the life of the object.
using StoreThread = testing_support::NumberedThread;

}  // namespace yub_user_test

#endif  // TESTS_YUB_USER_STORE_THREAD_H_
