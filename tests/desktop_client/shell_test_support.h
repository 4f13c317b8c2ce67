#ifndef TESTS_DESKTOP_CLIENT_SHELL_TEST_SUPPORT_H_
#define TESTS_DESKTOP_CLIENT_SHELL_TEST_SUPPORT_H_

#include <functional>

#include "quarn/live_im.h"
#include "support/helper_process.h"

namespace shell_test {

// How long a test waits for a helper process (a second client, the lock
// holder, the development server) to answer or end: the bound every suite
// shares.
using testing_support::kHelperProcessMs;

// Spins the event loop until `done` or a generous bound; returns `done()`.
bool SpinUntil(const std::function<bool()>& done);
// The same with a bound of `limit_ms`: lets a test see that something more
// (a second signal) does not come.
bool SpinUntil(const std::function<bool()>& done, int limit_ms);

// Runs pending deferred deletions.
void FlushDeletes();

// A messaging handler that records what the client asked of it.
class ScriptedIM : public LiveIM {
 public:
  explicit ScriptedIM(QObject* parent) : LiveIM(parent) {}
  bool Init(const QString&, const QString&) override {
    ++inits;
    return true;
  }
  void Release() override { ++releases; }
  bool Login(const QString&, const QString&) override {
    ++logins;
    return true;
  }
  int inits = 0;
  int releases = 0;
  int logins = 0;
};

}  // namespace shell_test

#endif  // TESTS_DESKTOP_CLIENT_SHELL_TEST_SUPPORT_H_
