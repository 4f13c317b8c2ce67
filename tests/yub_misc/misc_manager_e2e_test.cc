// The misc manager through the C interface against the development server:
// the server clock (fetched, cached, never moving back) and the per-account
// cache folders (measured and emptied by type, a type that is not one folder
// name refused).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "devserver/dev_misc_service.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sdk.h"

namespace misc_test {
namespace {

namespace fs = std::filesystem;

// The one answer of a C call, waited for (bounded).
template <typename Value>
class Answer {
 public:
  void Set(Value value) {
    std::lock_guard<std::mutex> hold(lock_);
    value_ = std::move(value);
    ++count_;
    done_.notify_all();
  }
  Value Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    EXPECT_TRUE(done_.wait_for(hold, std::chrono::seconds(20), [&] { return count_ > 0; }));
    return value_;
  }
  int count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  Value value_{};
  int count_ = 0;
};

struct ServerTime {
  int code = 0;
  bool local = false;
  uint64_t ms = 0;
};

ServerTime AskServerTime(bool calc_local) {
  Answer<ServerTime> answer;
  yub_client_get_server_current_time(
      calc_local,
      [](int code, bool local, uint64_t ms, const void* ud) {
        static_cast<Answer<ServerTime>*>(const_cast<void*>(ud))->Set({code, local, ms});
      },
      nullptr, &answer);
  return answer.Wait();
}

std::string CacheInfo(const char* account, const char* type, int64_t timestamp) {
  Answer<std::string> answer;
  yub_global_get_sdk_cache_file_info_async(
      account, type, timestamp, nullptr,
      [](const char* info, const void* ud) {
        static_cast<Answer<std::string>*>(const_cast<void*>(ud))->Set(info ? info : "(null)");
      },
      &answer);
  return answer.Wait();
}

int DeleteCache(const char* account, const char* type, int64_t timestamp) {
  Answer<int> answer;
  yub_global_del_sdk_cache_file_async(
      account, type, timestamp, nullptr,
      [](int code, const void* ud) { static_cast<Answer<int>*>(const_cast<void*>(ud))->Set(code); }, &answer);
  return answer.Wait();
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

std::string UserFolder(const char* account) {
  char* path = yub_tool_get_user_appdata_dir(account);
  std::string folder = path;
  yub_global_free_str_buf(path);
  return folder;
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The creation second the library reads: the birth time where the file
// system keeps one, else the last write.
int64_t CreatedSecond(const fs::path& path) {
  struct statx facts {};
  EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &facts), 0);
  return (facts.stx_mask & STATX_BTIME) ? facts.stx_btime.tv_sec : facts.stx_mtime.tv_sec;
}

class MiscE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer(R"({"caching_markread_enabled": false})"));
  }

  testing_support::DevMiscService& dev_misc() { return *server_.service<testing_support::DevMiscService>(); }

  testing_support::LoginHost host_;
};

TEST_F(MiscE2E, ServerTime) {
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  // Later than the clock the login's own fetch cached.
  constexpr uint64_t kServer = 4000000000000ull;
  constexpr uint64_t kLater = kServer + 1000000000ull;
  // The first fetches of the login asked for the clock; the test's own
  // answers decide from here on.
  yub::Timing().server_time_reuse = base::TimeDelta();
  dev_misc().SetServerTime(kServer);

  const ServerTime fetched = AskServerTime(false);
  EXPECT_EQ(fetched.code, 200);
  EXPECT_FALSE(fetched.local);
  EXPECT_GE(fetched.ms, kServer);
  EXPECT_LT(fetched.ms, kServer + 600000);

  // Allowed to compute locally: the cache answers, however old.
  const ServerTime cached = AskServerTime(true);
  EXPECT_EQ(cached.code, 200);
  EXPECT_TRUE(cached.local);
  EXPECT_GE(cached.ms, fetched.ms);
  EXPECT_LT(cached.ms, kServer + 600000);

  // A recent answer is reused even when the caller asks for the server.
  dev_misc().SetServerTime(kLater);
  yub::Timing().server_time_reuse = base::TimeDelta::FromHours(1);
  const ServerTime reused = AskServerTime(false);
  EXPECT_EQ(reused.code, 200);
  EXPECT_TRUE(reused.local);
  EXPECT_LT(reused.ms, kLater);

  yub::Timing().server_time_reuse = base::TimeDelta();
  const ServerTime moved = AskServerTime(false);
  EXPECT_EQ(moved.code, 200);
  EXPECT_FALSE(moved.local);
  EXPECT_GE(moved.ms, kLater);

  // An earlier server time leaves the cache where it is.
  dev_misc().SetServerTime(kServer);
  const ServerTime kept = AskServerTime(false);
  EXPECT_EQ(kept.code, 200);
  EXPECT_FALSE(kept.local);
  EXPECT_GE(kept.ms, moved.ms);
}

TEST_F(MiscE2E, CacheFiles) {
  const fs::path user = UserFolder("alice");
  const fs::path images = user / "image";
  WriteFile(images / "a.jpg", "abc");
  WriteFile(images / "b.png", "hello");
  WriteFile(images / "noext", "not counted");
  fs::create_directories(images / "c.d");
  // A sibling of the account's folder that a climbing type would reach.
  const fs::path outside = user.parent_path().parent_path() / "x" / "keep.txt";
  WriteFile(outside, "keep");

  Json::Value info = Parse(CacheInfo("alice", "image", 0));
  EXPECT_EQ(info["file_type"].asString(), "image");
  EXPECT_EQ(info["file_path"].asString(), (images / "").string());
  EXPECT_EQ(info["file_count"].asInt(), 2);
  EXPECT_EQ(info["total_size"].asInt64(), 8);

  // Created at or after the second: a file's own second selects it, the next
  // one does not.
  const int64_t first = std::min(CreatedSecond(images / "a.jpg"), CreatedSecond(images / "b.png"));
  const int64_t last = std::max(CreatedSecond(images / "a.jpg"), CreatedSecond(images / "b.png"));
  EXPECT_EQ(Parse(CacheInfo("alice", "image", first))["file_count"].asInt(), 2);
  EXPECT_EQ(Parse(CacheInfo("alice", "image", last + 1))["file_count"].asInt(), 0);

  // A type that is not one folder name is refused, and nothing is touched.
  for (const char* type : {"../x", "..", "", "image/../../x", "a\\b"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(CacheInfo("alice", type, 0), "");
    EXPECT_EQ(DeleteCache("alice", type, 0), kYUBResParameterError);
  }
  EXPECT_TRUE(fs::exists(outside));

  // A folder that does not exist: zero counts, and deleting it answers 200.
  info = Parse(CacheInfo("alice", "nothing_here", 0));
  EXPECT_EQ(info["file_count"].asInt(), 0);
  EXPECT_EQ(info["total_size"].asInt64(), 0);
  EXPECT_EQ(DeleteCache("alice", "nothing_here", 0), 200);
  EXPECT_FALSE(fs::exists(user / "nothing_here"));

  // Nothing created from the next second on: nothing deleted.
  EXPECT_EQ(DeleteCache("alice", "image", last + 1), 200);
  EXPECT_TRUE(fs::exists(images / "a.jpg"));
  EXPECT_EQ(DeleteCache("alice", "image", 0), 200);
  EXPECT_FALSE(fs::exists(images / "a.jpg"));
  EXPECT_FALSE(fs::exists(images / "b.png"));
  EXPECT_TRUE(fs::exists(images / "noext"));
  EXPECT_TRUE(fs::is_directory(images / "c.d"));
  EXPECT_TRUE(fs::exists(outside));

  // An empty account: the type's folder directly in the data folder.
  const fs::path root_type = fs::path(UserFolder("")) / "shared";
  WriteFile(root_type / "one.bin", "12");
  info = Parse(CacheInfo("", "shared", 0));
  EXPECT_EQ(info["file_path"].asString(), (root_type / "").string());
  EXPECT_EQ(info["file_count"].asInt(), 1);
}

}  // namespace
}  // namespace misc_test
