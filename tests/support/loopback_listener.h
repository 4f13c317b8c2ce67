#ifndef TESTS_SUPPORT_LOOPBACK_LISTENER_H_
#define TESTS_SUPPORT_LOOPBACK_LISTENER_H_

#include <cstdint>

namespace testing_support {

// A listening TCP socket on 127.0.0.1 at a port the system picks; the port
// goes to *port. The test servers all start this way.
int ListenLoopback(int backlog, uint16_t* port);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LOOPBACK_LISTENER_H_
