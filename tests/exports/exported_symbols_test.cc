// libzorvane.so offers the SDK libraries its interface and nothing else.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf_symbols.h"

namespace {

// The compare is clamped to the length of the text, so a text shorter than the prefix is simply
// unequal and nothing is thrown.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The symbol list is static, so the library is read once before the first test and shared by all
// three, which only read it.
class LibraryExports : public testing::Test {
 protected:
  static void SetUpTestSuite() { symbols_ = testing_support::ReadExportedSymbols(ZORVANE_LIBRARY_PATH); }
  static std::vector<std::string> symbols_;
};
std::vector<std::string> LibraryExports::symbols_;

TEST_F(LibraryExports, InterfaceOfTheSdkLibraries) {
  // One entry per part the IM and chatroom libraries build on.
  const char* const required[] = {
      "nbase::ThreadManager::PostTask(",
      "base::extension::CreateFrameworkThread(",
      "base::Thread::Start(",
      "base::Timer::Start(",
      "nbase::GetSingletonSlot(",
      "nbase::FormatTimePrefix",
      "nbase::TQLogImpl<",
      "nbase::LogFile::",
      "nbase::StringPrintf",
      "nbase::UTF8ToUTF16",
      "base::extension::GetAppDataPath",
      "base::extension::GetAppCustomDataPath",
      "base::core::GetLoginDeviceID",
      "base::extension::Document::Save(",
      "nbase::Encrypt_Impl::Encrypt(",
      "base::db::SQLiteDB::Open(",
      "base::db::SQLiteAutoTransaction::Begin(",
      "base::extension::WriteCompactJson",
      "net::GlobalPostRequest(",
      "net::CurlHttpRequest::",
      "net::ProxyConf::",
      "net::YubNetUtil::",
      "net::NetStartup(",
      "net::NetCleanup(",
      "zip_open",
      "zip_extract",
      "base::core::IYubCore_Create(",
      "base::core::IYubCore_Get(",
      "typeinfo for base::core::IYubCore",
      "typeinfo for base::core::IService",
      "base::core::LinkFrame::unmarshal(",
      "base::core::NotifyFrame::unmarshal(",
      "base::core::LinkPacker::",
      "base::core::GlobalConfig::",
      "base::core::PrivateServerSetting::",
      "base::core::EncipherEnterData(",
      "base::core::ReadEnterData(",
      "base::core::DefaultAsymmetricKeyStore(",
      "base::core::InstallLinkService(",
  };
  ASSERT_FALSE(symbols_.empty()) << ZORVANE_LIBRARY_PATH;
  for (const char* prefix : required) {
    // The match is on the start of the demangled name. An entry ending in "(" pins a whole
    // function name with any parameters, while one ending in "::" is met by any single member of
    // that scope.
    EXPECT_TRUE(std::any_of(symbols_.begin(), symbols_.end(),
                            [prefix](const std::string& name) { return StartsWith(name, prefix); }))
        << prefix;
  }
}

TEST_F(LibraryExports, InternalsStayHidden) {
  // Helper namespaces, the socket kit, file-local code and the standard
  // library's template instances belong to the library alone.
  const char* const hidden_parts[] = {"socketkit::", "internal::", "(anonymous namespace)", "testing_support::"};
  // The demangler puts the return type in front of a template function's name, hence "void std::"
  // beside "std::".
  const char* const hidden_prefixes[] = {"std::", "void std::", "typeinfo for std::", "vtable for std::",
                                         "__asan", "__odr_asan", "__ubsan", "Json::"};
  // Without this check an empty list would skip the loop below and pass, although nothing had been
  // looked at.
  ASSERT_FALSE(symbols_.empty()) << ZORVANE_LIBRARY_PATH;
  for (const std::string& name : symbols_) {
    // Searched anywhere in the name, because such a scope may be nested, as in "base::internal::",
    // or appear in a template argument or a parameter.
    for (const char* part : hidden_parts) EXPECT_EQ(name.find(part), std::string::npos) << name;
    // Only the start counts here: an exported function may well take a std::string parameter, and
    // its name then contains "std::" without belonging to it.
    for (const char* prefix : hidden_prefixes) EXPECT_FALSE(StartsWith(name, prefix)) << name;
  }
}

TEST_F(LibraryExports, EveryNameBelongsToTheLibrary) {
  // Whatever is exported lives in one of the library's own namespaces or is
  // one of its C functions.
  const char* const owners[] = {"nbase::", "base::", "net::", "tracked_objects::", "HttpMultipart::", "zip_"};
  ASSERT_FALSE(symbols_.empty()) << ZORVANE_LIBRARY_PATH;
  // Taken by copy, since the tag is cut off the name below while the shared list must stay as
  // read.
  for (std::string name : symbols_) {
    // "vtable for net::X" becomes "net::X", so that a class's tables are judged by the namespace
    // of the class.
    for (const char* tag : {"typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for "})
      if (StartsWith(name, tag)) name = name.substr(std::string(tag).size());
    // The owner must come first in what is left; any other leading text, such as a return type,
    // fails the test.
    EXPECT_TRUE(std::any_of(std::begin(owners), std::end(owners),
                            [&name](const char* owner) { return StartsWith(name, owner); }))
        << name;
  }
}

}  // namespace
