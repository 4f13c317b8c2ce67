#ifndef TESTS_SUPPORT_LOOPBACK_LISTENER_H_
#define TESTS_SUPPORT_LOOPBACK_LISTENER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// A listening TCP socket on 127.0.0.1 at a port the system picks; the port
// goes to *port. The test servers all start this way.
int ListenLoopback(int backlog, uint16_t* port);
// The same at a chosen port (0: the system picks); -1 when it is taken.
int ListenLoopbackAt(int backlog, uint16_t wanted, uint16_t* port);
// The same on ::1 at a port the system picks; -1 without IPv6.
int ListenLoopbackIpv6(int backlog, uint16_t* port);

// Sends all of data on a connected socket (no SIGPIPE); false once the peer
// is gone.
bool SendAll(int fd, const char* data, size_t size);
bool SendAll(int fd, const std::string& data);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LOOPBACK_LISTENER_H_
