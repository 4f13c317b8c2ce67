/*
 * Compares the platform queries with what the test can find out or set itself: uname for the
 * model, HOME for the data folder, and the text shape of a hardware address.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <string>

#include "system/mac_address.h"
#include "system/platform_info.h"

namespace {

TEST(PlatformInfo, MacAddressShape) {
  // Starts non-empty so that the failure branch proves the text is cleared.
  std::string mac = "stale";
  if (!base::extension::GetMacAddress(mac)) {
    EXPECT_EQ("", mac) << "no Ethernet-type interface: empty text";
    return;
  }
  // Ethernet addresses are six bytes: 17 characters.
  ASSERT_EQ(17u, mac.size()) << mac;
  for (size_t i = 0; i < mac.size(); ++i) {
    // Six digit pairs and five colons make 17 characters, with the colons at 2, 5, 8, 11 and 14.
    if (i % 3 == 2) {
      EXPECT_EQ(':', mac[i]) << mac;
    } else {
      EXPECT_NE(std::string::npos, std::string("0123456789ABCDEF").find(mac[i])) << mac;
    }
  }
  EXPECT_NE("00:00:00:00:00:00", mac) << "loopback is skipped";
}

TEST(PlatformInfo, DeviceModelIsTheMachineName) {
  utsname names;
  ASSERT_EQ(0, uname(&names));
  EXPECT_EQ(names.machine, base::extension::GetDeviceModel());
}

TEST(PlatformInfo, IdentifiersThisPlatformLacksAreEmpty) {
  EXPECT_EQ("", base::extension::GetBundleID());
  EXPECT_EQ("", base::extension::GetIDFV());
}

TEST(PlatformInfo, PosixDataDirIsHome) {
  const char* saved = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate the text getenv returned; afterwards the
  // pointer only tells whether HOME was set.
  const std::string home = saved ? saved : "";
  setenv("HOME", "/some/home", 1);
  EXPECT_EQ("/some/home/", base::extension::GetSysLocalAppDataDirForPosix());
  setenv("HOME", "/some/home/", 1);
  EXPECT_EQ("/some/home/", base::extension::GetSysLocalAppDataDirForPosix());
  setenv("HOME", "", 1);
  EXPECT_EQ("", base::extension::GetSysLocalAppDataDirForPosix());
  unsetenv("HOME");
  EXPECT_EQ("", base::extension::GetSysLocalAppDataDirForPosix());
  if (saved) setenv("HOME", home.c_str(), 1);
}

}  // namespace
