// The misc manager through the C interface against the development server:
// the server clock (fetched, cached, never moving back), the per-account
// cache folders (measured and emptied by type, a type that is not one folder
// name refused), the SDK-log upload (by the host, and by the server's push
// only when the host allows it), audio to text and the upload hosts fetched
// at login.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "devserver/dev_misc_service.h"
#include "extension/file_util/path_util.h"
#include "extension/zip/zip_archive.h"
#include "extension/log/log.h"
#include "support/poll_until.h"
#include "yub_lib/http/ulk_manager.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_sdk.h"

using testing_support::PollUntil;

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

int Feedback(const char* text) {
  Answer<int> answer;
  yub_global_sdk_feedback_async(
      text, nullptr, [](int code, const void* ud) { static_cast<Answer<int>*>(const_cast<void*>(ud))->Set(code); },
      &answer);
  return answer.Wait();
}

struct AudioText {
  int code = 0;
  std::string text;
  bool ext_null = false;
};

AudioText AskAudioText(const char* json) {
  Answer<AudioText> answer;
  yub_tool_get_audio_text_async(
      json, "{}",
      [](int code, const char* text, const char* ext, const void* ud) {
        static_cast<Answer<AudioText>*>(const_cast<void*>(ud))->Set({code, text ? text : "(null)", ext == nullptr});
      },
      &answer);
  return answer.Wait();
}

// The files of the data folder that an SDK-log upload leaves behind.
std::vector<std::string> LeftArchives() {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(base::extension::GetAppDataPath()))
    if (entry.path().filename().string().rfind("yub_zip", 0) == 0)
      left.push_back(entry.path().string());
  return left;
}

std::string ReadAll(const fs::path& path) {
  // What the log still stages in memory is written out first.
  (void)nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance()->log_file_.Flush();
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MiscE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    yub::Timing().sdk_log_pack_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().sdk_log_pack_delay_with_text = base::TimeDelta::FromMilliseconds(20);
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer(ExtraConfig()));
  }
  virtual const char* ExtraConfig() const { return R"({"caching_markread_enabled": false})"; }

  // The object a committed log URL names, unpacked into a new folder.
  fs::path UnpackCommitted(const std::string& url) {
    const std::string path = url.substr(0, url.find('?'));
    const size_t object_at = path.rfind('/');
    const size_t bucket_at = path.rfind('/', object_at - 1);
    const std::string object = path.substr(object_at + 1);
    const std::string bucket = path.substr(bucket_at + 1, object_at - bucket_at - 1);
    EXPECT_TRUE(server_.object_store().IsComplete(bucket, object)) << url;
    const fs::path unpacked = temp_.Append("unpacked_" + object);
    fs::create_directories(unpacked);
    EXPECT_EQ(zip_extract(server_.object_store().ObjectPath(bucket, object).c_str(), unpacked.c_str(), nullptr,
                          nullptr),
              0);
    return unpacked;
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

  // Without an account the type would name a folder of the data folder
  // itself: another account's, whose stores lie directly in it.
  const fs::path bob = UserFolder("bob");
  WriteFile(bob / "msg.db", "bob's messages");
  WriteFile(bob / "team.db", "bob's teams");
  // The account's folder ends with a separator: its name is its last part.
  const std::string bob_folder = bob.parent_path().filename().string();
  for (const char* account : {"", "  "}) {
    SCOPED_TRACE(std::string("account '") + account + "'");
    EXPECT_EQ(CacheInfo(account, bob_folder.c_str(), 0), "");
    EXPECT_EQ(DeleteCache(account, bob_folder.c_str(), 0), kYUBResParameterError);
  }
  EXPECT_TRUE(fs::exists(bob / "msg.db"));
  EXPECT_TRUE(fs::exists(bob / "team.db"));
}

// Makes one file impossible to delete for as long as it lives: immutable
// for root (who ignores permissions), else in a folder without write access.
class UndeletableFile {
 public:
  explicit UndeletableFile(const fs::path& path) : path_(path) {
    if (geteuid() == 0) {
      immutable_ = RunQuietly("chattr +i '" + path.string() + "'");
    } else {
      fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
      read_only_folder_ = true;
    }
  }
  ~UndeletableFile() {
    if (immutable_)
      (void)RunQuietly("chattr -i '" + path_.string() + "'");
    if (read_only_folder_)
      fs::permissions(path_.parent_path(), fs::perms::owner_all);
  }
  bool holds() const { return immutable_ || read_only_folder_; }

 private:
  static bool RunQuietly(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
  }
  fs::path path_;
  bool immutable_ = false;
  bool read_only_folder_ = false;
};

TEST_F(MiscE2E, CacheDeletionThatFailsIsReported) {
  const fs::path images = fs::path(UserFolder("alice")) / "image";
  WriteFile(images / "gone.jpg", "abc");
  WriteFile(images / "stuck.jpg", "def");
  UndeletableFile stuck(images / "stuck.jpg");
  if (!stuck.holds())
    GTEST_SKIP() << "no way to make a file undeletable here";
  EXPECT_EQ(DeleteCache("alice", "image", 0), kYUBResUploadError);
  EXPECT_TRUE(fs::exists(images / "stuck.jpg"));
  if (geteuid() == 0) {
    EXPECT_FALSE(fs::exists(images / "gone.jpg"));
  }
}

TEST_F(MiscE2E, SdkLogUpload) {
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  EXPECT_EQ(Feedback("the window froze twice"), 200);

  const std::vector<std::string> urls = dev_misc().committed_log_urls();
  ASSERT_EQ(urls.size(), 1u);
  const fs::path unpacked = UnpackCommitted(urls[0]);
  // The main log, with the feedback text in it, and the HTTP log; the media
  // engine's logs that were never written are not listed.
  EXPECT_NE(ReadAll(unpacked / "yub.log").find("##feedback:the window froze twice"), std::string::npos);
  EXPECT_TRUE(fs::exists(unpacked / "yub_http.log"));
  EXPECT_FALSE(fs::exists(unpacked / "zmvo_vchat.log"));
  EXPECT_TRUE(LeftArchives().empty());
  // The upload's scene was the system one.
  const std::vector<std::string> scenes = dev_misc().token_scenes();
  EXPECT_NE(std::find(scenes.begin(), scenes.end(), "yub_system"), scenes.end());
}

TEST_F(MiscE2E, SdkLogUploadAnswersEveryFailureOnceAndKeepsNoArchive) {
  struct Case {
    const char* name;
    std::function<void(testing_support::DevServer&)> script;
    int code;
    size_t committed;
  };
  const Case cases[] = {
      {"block refused",
       [](testing_support::DevServer& server) {
         server.object_store().FailNextBlock(testing_support::DevObjectStore::Fault::kStatus500);
       },
       500, 0},
      {"block refused with a success status",
       [](testing_support::DevServer& server) {
         server.object_store().FailNextBlock(testing_support::DevObjectStore::Fault::kErrMsg);
       },
       kYUBResDownloadIncomplete, 0},
      {"link dropped with a block",
       [](testing_support::DevServer& server) {
         server.object_store().FailNextBlock(testing_support::DevObjectStore::Fault::kDropConnection);
       },
       kYUBResTimeoutError, 0},
      {"commit refused",
       [](testing_support::DevServer& server) { server.Refuse(testing_support::DevMiscService::kSid,
                                                              testing_support::DevMiscService::kCommitSDKLogUrl, 500); },
       500, 0},
  };
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRules();
    c.script(server_);
    EXPECT_EQ(Feedback(""), c.code);
    EXPECT_EQ(dev_misc().committed_log_urls().size(), c.committed);
    EXPECT_TRUE(LeftArchives().empty());
  }
  server_.ClearRules();

  // Without a login the road answers and leaves nothing behind: 20001, or
  // 20000 while the logout still restarts the per-login threads.
  host_.Logout(kYUBLogoutChangeAccount);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  const int after_logout = Feedback("after logout");
  EXPECT_TRUE(after_logout == kYUBResNotLogined || after_logout == kYUBResSDKNotReady) << after_logout;
  EXPECT_TRUE(LeftArchives().empty());
  EXPECT_TRUE(dev_misc().committed_log_urls().empty());
}

TEST_F(MiscE2E, ServerAskingForLogsIsRefusedUnlessTheHostAllowsIt) {
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  ASSERT_EQ(testing_support::DevMiscService::AskForLogs(server_, "alice"), 1);
  const fs::path log = fs::path(base::extension::GetAppDataPath()) / "yub.log";
  EXPECT_TRUE(PollUntil([&] { return ReadAll(log).find("server asked for the logs; not sent") != std::string::npos; }));
  // A host's own request after it still goes out, alone.
  EXPECT_EQ(Feedback("mine"), 200);
  EXPECT_EQ(dev_misc().committed_log_urls().size(), 1u);
}

TEST_F(MiscE2E, DumpCommandLeavesAnEmptyPrivateMarker) {
  const fs::path marker = fs::path(base::extension::GetAppDataPath()) / "zmvo_pcm_dump";
  const fs::path log = fs::path(base::extension::GetAppDataPath()) / "yub.log";
  std::error_code ignored;
  fs::remove(marker, ignored);
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  // Pushes of one connection are handled in order: once the log request
  // after it shows in the log, the capitalised word was seen and ignored.
  ASSERT_EQ(testing_support::DevMiscService::PushCommand(server_, "alice", "Dump"), 1);
  ASSERT_EQ(server_.PushToAccount("alice", testing_support::DevPushFrame(testing_support::DevMiscService::kSid,
                                                                         testing_support::DevMiscService::kNotifyCmd,
                                                                         testing_support::WriteBag(testing_support::WireBag()))),
            1);
  ASSERT_EQ(testing_support::DevMiscService::AskForLogs(server_, "alice"), 1);
  ASSERT_TRUE(PollUntil([&] { return ReadAll(log).find("server asked for the logs; not sent") != std::string::npos; }));
  EXPECT_FALSE(fs::exists(marker));

  ASSERT_EQ(testing_support::DevMiscService::PushCommand(server_, "alice", "dump"), 1);
  ASSERT_TRUE(PollUntil([&] { return fs::exists(marker); }));
  EXPECT_EQ(fs::file_size(marker), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(marker.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second one leaves it empty, also after someone wrote into it.
  { std::ofstream(marker) << "stale"; }
  ASSERT_EQ(testing_support::DevMiscService::PushCommand(server_, "alice", "dump"), 1);
  EXPECT_TRUE(PollUntil([&] { return fs::file_size(marker, ignored) == 0u && !ignored; }));
  fs::remove(marker, ignored);
}

class MiscLogRequestE2E : public MiscE2E {
 protected:
  const char* ExtraConfig() const override { return R"({"upload_sdk_events_after_login": true})"; }
};

TEST_F(MiscLogRequestE2E, ServerPushUploadsTheLogsWhenTheHostAllowsIt) {
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  ASSERT_EQ(testing_support::DevMiscService::AskForLogs(server_, "alice"), 1);
  ASSERT_TRUE(PollUntil([&] { return dev_misc().committed_log_urls().size() == 1; }));
  const fs::path unpacked = UnpackCommitted(dev_misc().committed_log_urls()[0]);
  EXPECT_NE(ReadAll(unpacked / "yub.log").find("##feedback:"), std::string::npos);
  EXPECT_TRUE(PollUntil([] { return LeftArchives().empty(); }));
}

TEST_F(MiscE2E, AudioText) {
  // Before login: answered at once.
  AudioText before = AskAudioText(R"({"url": "http://x/a.aac"})");
  EXPECT_EQ(before.code, kYUBResNotLogined);
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  struct Case {
    const char* json;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {R"({"mime": "audio/aac", "samp": "16000", "url": "http://x/a.aac", "dur": 3200})", 200,
       "audio/aac|16000|http://x/a.aac|3200"},
      // Absent keys and a media type that is no text read as empty and 0.
      {R"({"url": "http://x/b.aac", "mime": 7})", 200, "||http://x/b.aac|0"},
      // A duration that is no unsigned integer is none the host gave: refused.
      {R"({"url": "http://x/b.aac", "dur": -1})", kYUBResParameterError, ""},
      // The server's refusal passes on (no URL).
      {"{}", kYUBResParameterError, ""},
      // Not a JSON object: refused at once.
      {"[]", kYUBResParameterError, ""},
      {"not json", kYUBResParameterError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const AudioText got = AskAudioText(c.json);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.text, c.text);
    EXPECT_TRUE(got.ext_null);
  }
}

TEST_F(MiscE2E, UploadHostsAreFetchedAtLogin) {
  server_.object_store().SetUploadHosts({"http://127.0.0.1:1", "http://127.0.0.1:2"});
  yub::UlkManager::GetInstance()->upload_hosts().Reset();
  ASSERT_TRUE(host_.LoginAndWait("alice"));
  // No upload asked for them: the login's first fetches did.
  EXPECT_TRUE(PollUntil([] { return yub::UlkManager::GetInstance()->upload_hosts().hosts().size() == 2; }));
}

}  // namespace
}  // namespace misc_test
