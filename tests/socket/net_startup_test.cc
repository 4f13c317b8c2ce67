#include <gtest/gtest.h>

#include <string>

#include "net/socket/socket_wrapper.h"
#include "socket/socket_kit.h"

namespace {

// Both SDK libraries start the socket layer; one's clean-up leaves the
// other's layer, log routes included, as it was.
TEST(NetStartup, OnlyTheLastCleanUpEndsTheSocketLayer) {
  int heard = 0;
  ASSERT_EQ(net::NetStartup(), 0);
  ASSERT_EQ(net::NetStartup(), 0);
  socketkit::SetLogLevel(socketkit::kLogInfo);
  socketkit::SetLogCallback(socketkit::kLogWarn, [&](const std::string&) { ++heard; });
  EXPECT_EQ(net::NetCleanup(), 0);
  socketkit::Log(socketkit::kLogWarn, "%s", "the other library still runs");
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(net::NetCleanup(), 0);
  socketkit::Log(socketkit::kLogWarn, "%s", "nobody runs");
  EXPECT_EQ(heard, 1);
}

}  // namespace
