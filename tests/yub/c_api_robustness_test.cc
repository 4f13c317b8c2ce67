// Every exported function, called with NULL pointers and with malformed or
// hostile input, before and after initialisation: no crash, an answer, and
// nothing written outside the data folder. A function the library exports
// without a row here fails the suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/yub/yub_init_fixture.h"
#include "yub_sdk/yub_sdk.h"

namespace {

using testing_support::YubInitFixture;

void Free(char* text) { yub_global_free_str_buf(text); }

const char* const kHostileJson[] = {
    "",
    "{",
    "[]",
    "null",
    "\"text\"",
    "{\"global_config\":\"not an object\"}",
    "{\"global_config\":{\"custom_timeout\":{},\"sdk_log_level\":[1],\"preload_attach\":\"yes\","
    "\"caching_markread_time\":-5,\"login_retry_max_times\":1e300,\"push_token\":{\"a\":1}}}",
    "{\"app_key\":{\"nested\":true},\"private_server_setting\":[1,2,3]}",
    "{\"server_conf_file_path\":\"/nonexistent/../../etc/passwd\"}",
    "{\"private_server_setting\":{\"link\":[],\"lbs\":7,\"module\":{},\"version\":\"x\"}}",
    "{\"global_config\":{\"custom_timeout\":4294967295}}",
};

std::string DeepNesting() { return std::string(100000, '[') + std::string(100000, ']'); }

struct Row {
  const char* name;
  std::function<void()> with_nulls;
  std::function<void()> hostile;
};

// One row per exported function; later families add theirs here.
std::vector<Row> Rows() {
  return {
      {"yub_client_init", [] { yub_client_init(nullptr, nullptr, nullptr); },
       [] {
         for (const char* json : kHostileJson)
           yub_client_init("relative/../x", "../../", json);
         yub_client_init(nullptr, nullptr, DeepNesting().c_str());
       }},
      {"yub_client_cleanup", [] { yub_client_cleanup(nullptr); }, [] { yub_client_cleanup("{"); }},
      {"yub_client_cleanup2", [] { yub_client_cleanup2(nullptr); }, [] { yub_client_cleanup2(nullptr); }},
      {"yub_client_get_login_state", [] { yub_client_get_login_state(nullptr); },
       [] { yub_client_get_login_state("[[["); }},
      {"yub_client_logout", [] { yub_client_logout(0, nullptr, nullptr, nullptr); },
       [] { yub_client_logout(-1, "{\"x\":", nullptr, nullptr); }},
      {"yub_client_version", [] { EXPECT_NE(yub_client_version(), nullptr); }, [] { yub_client_version(); }},
      {"yub_client_update_apns_token", [] { yub_client_update_apns_token(nullptr); },
       [] { yub_client_update_apns_token(std::string(100000, 'x').c_str()); }},
      {"yub_global_free_str_buf", [] { yub_global_free_str_buf(nullptr); }, [] {}},
      {"yub_global_free_buf", [] { yub_global_free_buf(nullptr); }, [] {}},
      {"yub_global_set_proxy", [] { yub_global_set_proxy(1, nullptr, 0, nullptr, nullptr); },
       [] {
         yub_global_set_proxy(99, "host", 80, "u", "p");
         yub_global_set_proxy(1, "bad host name\n", -1, "u", "p");
         yub_global_set_proxy(0, nullptr, 0, nullptr, nullptr);
       }},
      {"yub_global_reg_sdk_db_error_cb", [] { yub_global_reg_sdk_db_error_cb(nullptr, nullptr); },
       [] { yub_global_reg_sdk_db_error_cb([](const char*, const void*) {}, nullptr); }},
      {"yub_tool_get_user_appdata_dir", [] { Free(yub_tool_get_user_appdata_dir(nullptr)); },
       [] {
         Free(yub_tool_get_user_appdata_dir("../../escape"));
         Free(yub_tool_get_user_appdata_dir("/abs/escape"));
       }},
      {"yub_tool_get_user_specific_appdata_dir", [] { Free(yub_tool_get_user_specific_appdata_dir(nullptr, 0)); },
       [] {
         Free(yub_tool_get_user_specific_appdata_dir("../escape", -7));
         Free(yub_tool_get_user_specific_appdata_dir("a", 1 << 30));
       }},
      {"yub_tool_get_local_appdata_dir", [] { Free(yub_tool_get_local_appdata_dir()); }, [] {}},
      {"yub_tool_get_cur_module_dir", [] { Free(yub_tool_get_cur_module_dir()); }, [] {}},
      {"yub_tool_get_md5", [] { Free(yub_tool_get_md5(nullptr)); },
       [] { Free(yub_tool_get_md5(std::string(1 << 20, '\xff').c_str())); }},
      {"yub_tool_get_file_md5", [] { Free(yub_tool_get_file_md5(nullptr)); },
       [] {
         Free(yub_tool_get_file_md5("/nonexistent/file"));
         Free(yub_tool_get_file_md5("/"));
       }},
      {"yub_tool_get_uuid", [] { Free(yub_tool_get_uuid()); }, [] {}},
  };
}

std::set<std::string> ExportedFunctions() {
  std::set<std::string> names;
  FILE* pipe = popen("nm -D --defined-only --format=posix '" YUB_TEST_SHARED_LIBRARY "'", "r");
  if (!pipe)
    return names;
  char line[4096];
  while (fgets(line, sizeof(line), pipe)) {
    std::string text(line);
    const size_t space = text.find(' ');
    if (space == std::string::npos || space + 1 >= text.size())
      continue;
    const char type = text[space + 1];
    if (type != 'T' && type != 'W')
      continue;
    names.insert(text.substr(0, text.find_first_of(" @")));
  }
  pclose(pipe);
  return names;
}

std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    files.push_back(it->path().string());
  return files;
}

class CApiRobustness : public YubInitFixture {
 protected:
  void SetUp() override {
    // A data folder of the system's kind and a working folder, both ours.
    std::filesystem::create_directories(temp_.Append("cwd"));
    std::filesystem::create_directories(temp_.Append("xdg"));
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(temp_.Append("cwd"));
    const char* old = std::getenv("XDG_DATA_HOME");
    old_xdg_ = old ? old : "";
    had_xdg_ = old != nullptr;
    setenv("XDG_DATA_HOME", temp_.Append("xdg").c_str(), 1);
  }
  void TearDown() override {
    YubInitFixture::TearDown();
    std::filesystem::current_path(old_cwd_);
    if (had_xdg_)
      setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  // Nothing appears in the working folder or beside the data folders.
  void ExpectNothingWrittenOutside() {
    EXPECT_TRUE(FilesUnder(temp_.Append("cwd")).empty());
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "cwd" || name == "xdg" || name == "yub_data") << entry.path();
    }
  }

  std::string old_cwd_;
  std::string old_xdg_;
  bool had_xdg_ = false;
};

TEST_F(CApiRobustness, EveryExportedFunctionHasARow) {
  std::set<std::string> rows;
  for (const Row& row : Rows())
    rows.insert(row.name);
  const std::set<std::string> exported = ExportedFunctions();
  ASSERT_FALSE(exported.empty());
  for (const std::string& name : exported)
    EXPECT_TRUE(rows.count(name)) << name << " is exported but has no row";
  for (const std::string& name : rows)
    EXPECT_TRUE(exported.count(name)) << name << " has a row but is not exported";
}

TEST_F(CApiRobustness, NullPointersBeforeInitialisation) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    row.with_nulls();
    // A row may have started the library (init with NULLs): start afresh.
    SetLogined(false);
    Cleanup();
  }
  ExpectNothingWrittenOutside();
}

TEST_F(CApiRobustness, NullPointersAndHostileInputWhileInitialised) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(Init());
    row.with_nulls();
    row.hostile();
    SetLogined(false);
    Cleanup();
  }
  ExpectNothingWrittenOutside();
}

TEST_F(CApiRobustness, HostileInitialisationJsonNeverStartsHalfway) {
  for (const char* json : kHostileJson) {
    SCOPED_TRACE(json);
    const bool started = Init(json);
    // Either refused, or started with a usable library.
    if (started) {
      EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateUnLogin);
    }
    Cleanup();
  }
  EXPECT_FALSE(Init(DeepNesting().c_str()));
  ExpectNothingWrittenOutside();
}

}  // namespace
