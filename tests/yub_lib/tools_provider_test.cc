/*
 * Tests the tools provider singleton directly, along with the path helper below it and the path
 * checker. The provider cleans up the host's arguments (null, surrounding blanks) before they
 * reach the helpers, so several tests compare the two layers. Two process-wide states are
 * involved, the data location and the proxy configuration, and the fixture resets both around each
 * test. Returned texts are malloc-style buffers that the caller frees.
 */
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "net/proxy/proxy_conf.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/api/yub_tools_provider.h"
#include "yub_lib/helper/path_checker.h"
#include "yub_lib/helper/user_data_path.h"

namespace yub {
namespace {

// Written out as literals, so the expected values do not depend on the digest routine being
// tested.
constexpr char kMd5Empty[] = "d41d8cd98f00b204e9800998ecf8427e";
constexpr char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kMd5Alice[] = "6384e2b2184bcbf58eccf10ca7a6563c";

// Takes a text returned for the host and frees it as the host would.
std::string Take(char* text) {
  EXPECT_NE(text, nullptr);
  std::string copy = text ? text : "";
  // These buffers are released with plain free, so the provider must not allocate them with new.
  std::free(text);
  return copy;
}

// The library's data root inside a temporary folder; the proxy cleared.
class ToolsProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = base::extension::g_data_local_conf;
    base::extension::SetLocalAppDataDir(dir_.path());
    root_ = dir_.path() + "/YUB/YUB/";
    // The proxy singleton outlives a test, so it is cleared here and again in TearDown.
    net::ProxyConf::GetInstance()->Clear();
  }
  void TearDown() override {
    base::extension::g_data_local_conf = saved_;
    net::ProxyConf::GetInstance()->Clear();
  }

  // The member shares its name with the namespace yub::tools. Before "::" the compiler ignores
  // functions, so tools::GetUserAppDataPath still means the helper while tools()-> means the
  // provider.
  YubToolsProvider* tools() { return YubToolsProvider::GetInstance(); }

  testing_support::ScopedTempDir dir_;
  base::extension::DataLocationConf saved_;
  std::string root_;
};

TEST_F(ToolsProvider, UserFoldersAreTheRootAndTheAccountDigest) {
  EXPECT_EQ(base::extension::GetAppDataPath(), root_);
  EXPECT_EQ(tools::GetUserAppDataPath("alice"), root_ + kMd5Alice + "/");
  // The helper treats an all-blank account as no account and returns the root, yet it does not
  // trim: " alice" gets a digest of its own.
  EXPECT_EQ(tools::GetUserAppDataPath("   "), root_);
  EXPECT_NE(tools::GetUserAppDataPath(" alice"), root_ + kMd5Alice + "/") << "the digest of the text as given";

  // The provider trims first, so " alice\t" leads to the same folder as "alice". Null counts as
  // blank.
  EXPECT_EQ(Take(tools()->GetUserAppDataPath(" alice\t")), root_ + kMd5Alice + "/");
  EXPECT_EQ(Take(tools()->GetUserAppDataPath("  ")), root_);
  EXPECT_EQ(Take(tools()->GetUserAppDataPath(nullptr)), root_);

  // Types 1, 2 and 3 have their own folders, and other numbers share "res". Without a usable
  // account the result is empty, not the root, so typed data cannot land outside a user folder.
  const struct {
    const char* account;
    int type;
    std::string out;
  } kinds[] = {
      {"alice", 1, root_ + kMd5Alice + "/image/"}, {"alice", 2, root_ + kMd5Alice + "/audio/"},
      {"alice", 3, root_ + kMd5Alice + "/video/"}, {"alice", 0, root_ + kMd5Alice + "/res/"},
      {" alice ", 7, root_ + kMd5Alice + "/res/"}, {"  ", 2, ""},
      {"", 1, ""},                                 {nullptr, 1, ""},
  };
  // The null account is printed as "(null)", since streaming a null character pointer is undefined
  // behaviour.
  for (const auto& k : kinds)
    EXPECT_EQ(Take(tools()->GetUserSpecificAppDataPath(k.account, static_cast<AppDataType>(k.type))), k.out)
        << (k.account ? k.account : "(null)") << " " << k.type;
  EXPECT_FALSE(nbase::FilePathIsExist(root_, true)) << "the getters make no folder";
}

TEST_F(ToolsProvider, DigestsIdentifiersAndFolders) {
  EXPECT_EQ(Take(tools()->GetMD5("")), kMd5Empty);
  EXPECT_EQ(Take(tools()->GetMD5(nullptr)), kMd5Empty);
  EXPECT_EQ(Take(tools()->GetMD5("abc")), kMd5Abc);

  const std::string file = dir_.Append("f.txt");
  ASSERT_EQ(nbase::WriteFile(file, "abc"), 3);
  EXPECT_EQ(Take(tools()->GetFileMD5(file.c_str())), kMd5Abc);
  EXPECT_EQ(Take(tools()->GetFileMD5(dir_.Append("missing").c_str())), "");
  EXPECT_EQ(Take(tools()->GetFileMD5(nullptr)), "");

  const std::string uuid = Take(tools()->GetUUID());
  ASSERT_EQ(uuid.size(), 36u);
  for (size_t i = 0; i < uuid.size(); ++i) {
    // Hyphens at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and 12. The
    // rest must be lower-case hexadecimal digits.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(uuid[i], '-');
    else
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uuid[i])) && !std::isupper(uuid[i])) << uuid;
  }
  EXPECT_NE(Take(tools()->GetUUID()), uuid);

  EXPECT_EQ(Take(tools()->GetLocalAppDataDir()), dir_.path() + "/");
  const std::string module_dir = Take(tools()->GetCurrentModuleDir());
  // Stops the test here, because back() on an empty string is undefined.
  ASSERT_FALSE(module_dir.empty());
  EXPECT_EQ(module_dir.back(), '/');
  EXPECT_TRUE(nbase::FilePathIsExist(module_dir, true));
}

TEST_F(ToolsProvider, ReturnedBuffersAreZeroFilledAndTerminated) {
  // Size 0 still yields a real buffer holding the terminator, so null remains distinct as the
  // answer to a negative size.
  char* empty = YubToolsProvider::MallocStrBuf(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
  std::free(empty);
  char* four = YubToolsProvider::MallocStrBuf(4);
  ASSERT_NE(four, nullptr);
  // Runs up to and including index 4: a request for 4 characters gives at least 5 zeroed bytes,
  // the last one for the terminator.
  for (int i = 0; i <= 4; ++i)
    EXPECT_EQ(four[i], '\0');
  std::free(four);
  EXPECT_EQ(YubToolsProvider::MallocStrBuf(-1), nullptr);
  EXPECT_EQ(Take(YubToolsProvider::CopyStrBuf("")), "");
}

TEST_F(ToolsProvider, ProxyIsStoredByType) {
  const struct {
    const char* name;
    int type;
    int port;
    // When false, the row's expected value is ignored and the earlier configuration must still
    // stand.
    bool changes;
    net::ProxyConfig expected;
  } cases[] = {
      {"http keeps credentials", 1, 8080, true, {net::kProxyHttp, "127.0.0.1", 8080, "u", "p"}},
      {"socks5 keeps credentials", 6, 1080, true, {net::kProxySocks5, "127.0.0.1", 1080, "u", "p"}},
      {"socks4 drops credentials", 4, 1080, true, {net::kProxySocks4, "127.0.0.1", 1080, "", ""}},
      {"socks4a drops credentials", 5, 1081, true, {net::kProxySocks4a, "127.0.0.1", 1081, "", ""}},
      {"type 2 is refused", 2, 80, false, {}},
      {"type 3 is refused", 3, 80, false, {}},
      {"type 7 is refused", 7, 80, false, {}},
      {"a port beyond 16 bits is refused", 1, 70000, false, {}},
      {"a negative port is refused", 1, -1, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh for each row, and filled in every field, so a refused call that cleared or partly
    // changed the proxy would be noticed.
    const net::ProxyConfig before{net::kProxyHttp, "10.0.0.1", 3128, "old", "old"};
    net::ProxyConf::GetInstance()->SetConfig(before);
    tools()->SetGlobalProxy(c.type, " 127.0.0.1 ", c.port, " u ", "p ");
    const net::ProxyConfig now = net::ProxyConf::GetInstance()->GetConfig();
    const net::ProxyConfig& expected = c.changes ? c.expected : before;
    EXPECT_EQ(now.type, expected.type);
    EXPECT_EQ(now.host, expected.host);
    EXPECT_EQ(now.port, expected.port);
    EXPECT_EQ(now.user, expected.user);
    EXPECT_EQ(now.password, expected.password);
  }
  // Type 0 has to be handled before the other arguments are looked at: port 99999 would be refused
  // for a real proxy type, and the texts are null. The last row was refused, so a proxy is still
  // set for this call to clear.
  tools()->SetGlobalProxy(0, nullptr, 99999, nullptr, nullptr);
  EXPECT_EQ(net::ProxyConf::GetInstance()->GetConfig().type, net::kProxyNone) << "type 0 clears whatever else";
  EXPECT_EQ(net::ProxyConf::GetInstance()->GetConfig().host, "");
}

TEST_F(ToolsProvider, PathCheckerTakesOnlyAbsolutePlainPaths) {
  const struct {
    const char* path;
    // 2 means accepted and 1 refused. A colon alone does not decide it: "/home/u/C:data" passes,
    // while "/a:b:c" and "C:/data" do not.
    int32_t result;
  } cases[] = {
      {"/home/u/data", 2},     {"/home/u/C:data", 2},  {"/", 2},
      {"data", 1},             {"", 1},                {"/a*b", 1},
      {"/a?b", 1},             {"/a\"b", 1},           {"/a<b", 1},
      {"/a>b", 1},             {"/a|b", 1},            {"/a:b:c", 1},
      {"C:/data", 1},          {"./data", 1},
  };
  for (const auto& c : cases) {
    tools::PathChecker checker(c.path);
    EXPECT_EQ(checker.Check(), c.result) << c.path;
    // The checker hands back the text as given, for refused paths too.
    EXPECT_EQ(checker.GetPath(), c.path);
  }
}

}  // namespace
}  // namespace yub
