// Running one test case again where names resolve otherwise than on this
// machine: in a mount namespace of its own whose /etc/hosts a test gives (a
// Debian installation names localhost both 127.0.0.1 and ::1, and the
// resolver then answers ::1 first).
#ifndef TESTS_SUPPORT_HOSTS_NAMESPACE_H_
#define TESTS_SUPPORT_HOSTS_NAMESPACE_H_

#include <string>

namespace testing_support {

// True inside a run that RunCasesWithHosts started.
bool InHostsNamespace();

// Runs this test program again for the cases `gtest_filter` selects, with
// `hosts` as its /etc/hosts, and waits for it (the helper-process bound). Its
// exit code, or -1 when this machine cannot make such a namespace (it needs
// root and unshare); `why` then says why.
int RunCasesWithHosts(const std::string& gtest_filter, const std::string& hosts, std::string* why);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HOSTS_NAMESPACE_H_
