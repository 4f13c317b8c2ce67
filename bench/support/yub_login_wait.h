// Logs the started library in and waits for the final login step; shared by
// the benchmarks that run against the development server.
#ifndef BENCH_SUPPORT_YUB_LOGIN_WAIT_H_
#define BENCH_SUPPORT_YUB_LOGIN_WAIT_H_

namespace bench_support {

// True once the login's step 3 came within 30 s and the library reads
// "logged in".
bool LoginAndWait(const char* account, const char* token);

}  // namespace bench_support

#endif  // BENCH_SUPPORT_YUB_LOGIN_WAIT_H_
