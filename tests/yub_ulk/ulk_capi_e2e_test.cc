// The object-storage functions as a host calls them, against the development
// server and its object store: uploads and downloads with every callback
// kind, scenes, the safe-URL exchange, stops, and downloads that fail without
// leaving a file at their final path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/files/regular_file.h"
#include "core/core/global_config.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "devserver/dev_misc_service.h"
#include "extension/file_util/file_util.h"
#include "support/host_source.h"
#include "support/http_server/http_server.h"
#include "support/loopback_listener.h"
#include "support/poll_until.h"
#include "support/small_disk.h"
#include "support/yub/header_codes.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_res_code.h"
#include "yub_sdk/yub_sdk.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace ulk_test {
namespace {

// What one transfer reported to the host, in order.
struct Transfer {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int64_t, int64_t>> progress;  // (done, total)
  int speeds = 0;
  int infos = 0;
  int completions = 0;
  int code = 0;
  std::string first;   // upload: URL; download: file path
  std::string second;  // upload: JSON; download: call id
  std::string third;   // download: res id
  bool ext_null = true;

  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(30), [&] { return completions > 0; });
  }
  bool WaitProgress() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(30), [&] { return !progress.empty() || completions > 0; });
  }
  void Done(int res_code, const char* a, const char* b, const char* c, bool null_ext) {
    std::lock_guard<std::mutex> hold(lock);
    ++completions;
    code = res_code;
    first = a ? a : "";
    second = b ? b : "";
    third = c ? c : "";
    ext_null = null_ext;
    changed.notify_all();
  }
};

Transfer* Of(const void* user_data) {
  return const_cast<Transfer*>(static_cast<const Transfer*>(user_data));
}

void OnUpload(int code, const char* url, const char* json, const void* ud) {
  Of(ud)->Done(code, url, json, nullptr, true);
}
void OnDownload(int code, const char* path, const char* call_id, const char* res_id, const char* ext, const void* ud) {
  Of(ud)->Done(code, path, call_id, res_id, ext == nullptr);
}
void OnProgress(int64_t done, int64_t total, const char*, const void* ud) {
  std::lock_guard<std::mutex> hold(Of(ud)->lock);
  Of(ud)->progress.emplace_back(done, total);
  Of(ud)->changed.notify_all();
}
void OnSpeed(int64_t, const char*, const void* ud) {
  std::lock_guard<std::mutex> hold(Of(ud)->lock);
  ++Of(ud)->speeds;
}
void OnInfo(int64_t, int64_t, const char*, const void* ud) {
  std::lock_guard<std::mutex> hold(Of(ud)->lock);
  ++Of(ud)->infos;
}
void OnSafeUrl(int code, const char* origin, const void* ud) {
  Of(ud)->Done(code, origin, nullptr, nullptr, true);
}
void OnInit(YUBUlkInitConfigResultType type, const char* json, const char* ext, const void* ud) {
  Of(ud)->Done(static_cast<int>(type), json, ext, nullptr, ext == nullptr);
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// The codes the header promises for a download a host's function asked for.
const testing_support::HeaderCodes& FunctionDownloadCodes() {
  static const testing_support::HeaderCodes codes =
      testing_support::HeaderCodes::For("yub_ulk.h", "typedef void (*yub_ulk_download_cb_func)");
  return codes;
}

// The codes the header promises for an upload's answer.
const testing_support::HeaderCodes& UploadCodes() {
  static const testing_support::HeaderCodes codes =
      testing_support::HeaderCodes::For("yub_ulk.h", "typedef void (*yub_ulk_upload_cb_func)");
  return codes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `size` pseudo-random bytes from `seed`.
std::string RandomBytes(int64_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(static_cast<size_t>(size), '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

// A message of `type` whose attachment at `url` is named `md5` (and
// declares its `size`, when one is given).
std::string AttachmentMessage(int type, const std::string& url, const std::string& md5, const std::string& id,
                              int64_t size = 0) {
  Json::Value attach(Json::objectValue);
  attach["url"] = url;
  attach["md5"] = md5;
  if (size > 0)
    attach["size"] = static_cast<Json::Int64>(size);
  Json::Value message(Json::objectValue);
  message["msg_type"] = type;
  message["msg_attach"] = WriteJson(attach);
  message["client_msg_id"] = id;
  message["talk_id"] = "bob";
  return WriteJson(message);
}

void ExpectMonotonic(const std::vector<std::pair<int64_t, int64_t>>& progress, int64_t total) {
  ASSERT_FALSE(progress.empty());
  for (size_t i = 1; i < progress.size(); ++i)
    EXPECT_GE(progress[i].first, progress[i - 1].first) << i;
  EXPECT_EQ(progress.back().first, total);
  EXPECT_EQ(progress.back().second, total);
}

class UlkC : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    yub::Timing().download_retry_unit = base::TimeDelta::FromMilliseconds(20);
    StartServer(Network::kDown);
    ASSERT_TRUE(InitWithServer(extra_global_config()));
    ASSERT_TRUE(host_.LoginAndWait("alice"));
  }

  virtual std::string extra_global_config() const { return "{}"; }

  // A file of `size` pseudo-random bytes.
  std::string MakeFile(const std::string& name, int64_t size) {
    const std::string path = temp_.Append(name);
    std::mt19937 random(static_cast<uint32_t>(size));
    std::string bytes(static_cast<size_t>(size), '\0');
    for (char& c : bytes)
      c = static_cast<char>(random());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::string Md5(const std::string& path) {
    std::string md5;
    nbase::CalculateFileMd5(path, md5);
    return md5;
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  // Uploads `path` with `options` and every callback kind; the object's URL.
  std::string Upload(const std::string& path, const std::string& options, Transfer& transfer) {
    yub_ulk_upload_ex(path.c_str(), options.c_str(), OnUpload, &transfer, OnProgress, &transfer, OnSpeed, &transfer,
                      OnInfo, &transfer);
    EXPECT_TRUE(transfer.Wait());
    return transfer.first;
  }
  std::string store_url() { return server_.object_store().base_url(); }

  testing_support::LoginHost host_;
};

TEST_F(UlkC, UploadThenDownloadWithEveryCallbackKind) {
  const int64_t size = 3 * 1024 * 1024 + 17;
  const std::string file = MakeFile("up.bin", size);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, R"({"task_id":"t1"})", up);
  ASSERT_EQ(up.code, 200);
  EXPECT_EQ(url.rfind(store_url() + "/devbucket/", 0), 0u) << url;
  EXPECT_NE(url.find("createTime="), std::string::npos);
  EXPECT_EQ(Parse(up.second)["res_id"].asString(), "t1");
  ExpectMonotonic(up.progress, size);
  EXPECT_GT(up.infos, 0);

  struct Case {
    const char* what;
    bool ranged;  // a known size: the resumable download
  };
  for (const Case& c : {Case{"known size", true}, Case{"unknown size", false}}) {
    SCOPED_TRACE(c.what);
    const std::string target = temp_.Append(std::string("down_") + (c.ranged ? "r" : "p") + ".bin");
    Json::Value options(Json::objectValue);
    options["task_id"] = std::string("d-") + c.what;
    options["saveas_filepath"] = target;
    if (c.ranged)
      options["download_filesize"] = static_cast<Json::Int64>(size);
    Json::StreamWriterBuilder writer;
    const std::string text = Json::writeString(writer, options);
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_ex(url.c_str(), text.c_str(), OnDownload, &down, OnProgress, &down, OnSpeed, &down, OnInfo, &down);
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, 200);
    EXPECT_EQ(down.first, target);
    EXPECT_EQ(down.third, options["task_id"].asString());
    EXPECT_TRUE(down.ext_null);
    EXPECT_EQ(Md5(target), Md5(file));
    if (c.ranged)
      ExpectMonotonic(down.progress, size);
    EXPECT_GT(down.infos, 0);
  }

  // By URL alone: into the user folder, named by the URL's MD5.
  Transfer& plain = NewSink<Transfer>();
  yub_ulk_download(url.c_str(), OnDownload, &plain, nullptr, nullptr);
  ASSERT_TRUE(plain.Wait());
  EXPECT_EQ(plain.code, 200);
  EXPECT_EQ(plain.first.rfind(data_folder(), 0), 0u) << plain.first;
  EXPECT_EQ(plain.first.find(".tmp"), std::string::npos);
  EXPECT_EQ(Md5(plain.first), Md5(file));
}

TEST_F(UlkC, FirstUploadAfterLoginTakesTokensTheLoginFetched) {
  // The first fetches of the login asked for the tokens of the built-in
  // scenes; from now on the server answers no token request at all.
  auto* misc = server_.service<testing_support::DevMiscService>();
  ASSERT_TRUE(server_.WaitFor([&] {
    int profile = 0;
    for (const std::string& scene : misc->token_scenes())
      profile += scene == "yub_default_profile_icon" ? 1 : 0;
    return profile > 0;
  }));
  server_.Withhold(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kGetUlkToken);
  Transfer& up = NewSink<Transfer>();
  yub_ulk_upload(MakeFile("first.bin", 1000).c_str(), OnUpload, &up, nullptr, nullptr);
  ASSERT_TRUE(up.Wait());
  EXPECT_EQ(up.code, 200);
}

TEST_F(UlkC, NullCallbacksStillTransferAndNeverReachTheGlobalOnes) {
  Transfer& global_up = NewSink<Transfer>();
  Transfer& global_down = NewSink<Transfer>();
  yub_ulk_reg_upload_cb(OnUpload, &global_up);
  yub_ulk_reg_download_cb(OnDownload, &global_down);
  const std::string file = MakeFile("quiet.bin", 5000);
  yub_ulk_upload_ex(file.c_str(), R"({"task_id":"quiet"})", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  // The upload ran: the store holds a complete object of that size.
  EXPECT_TRUE(testing_support::PollUntil([&] {
    for (int64_t offset : server_.object_store().accepted_offsets())
      if (offset == 0)
        return true;
    return false;
  }));
  // A later transfer with a callback ends after the first one's end.
  Transfer& up = NewSink<Transfer>();
  Upload(MakeFile("loud.bin", 10), "{}", up);
  EXPECT_EQ(up.code, 200);
  EXPECT_EQ(global_up.completions, 0);
  EXPECT_EQ(global_down.completions, 0);
  yub_ulk_reg_upload_cb(nullptr, nullptr);
  yub_ulk_reg_download_cb(nullptr, nullptr);
}

TEST_F(UlkC, ScenesDecideTheTokens) {
  Transfer& over = NewSink<Transfer>();
  std::string eleven = "[";
  for (int i = 0; i < 11; ++i)
    eleven += std::string(i ? "," : "") + R"({"yub_ulk_tag_name":"s)" + std::to_string(i) +
              R"(","yub_ulk_tag_survival_time":60})";
  eleven += R"(,{"yub_ulk_tag_name":"yub_default_im","yub_ulk_tag_survival_time":0}])";
  yub_ulk_init_config(eleven.c_str(), OnInit, nullptr, &over);
  ASSERT_TRUE(over.Wait());
  EXPECT_EQ(over.code, kYUBUlkInitConfigResultOverLimit);
  EXPECT_EQ(Parse(over.first)["yub_ulk_init_config_retcode"].asInt(), 0);
  EXPECT_EQ(over.second, "");

  Transfer& init = NewSink<Transfer>();
  yub_ulk_init_config(R"([{"yub_ulk_tag_name":"photos","yub_ulk_tag_survival_time":3600},
      {"yub_ulk_tag_name":"photos","yub_ulk_tag_survival_time":7200}, {"no":"tag"}, 5])",
                      OnInit, nullptr, &init);
  ASSERT_TRUE(init.Wait());
  EXPECT_EQ(init.code, kYUBUlkInitConfigResultAllDone) << init.first;
  const Json::Value result = Parse(init.first);
  bool photos = false;
  for (const Json::Value& tag : result["yub_ulk_init_config_succeed"])
    photos = photos || tag.asString() == "photos";
  EXPECT_TRUE(photos) << init.first;

  Transfer& up = NewSink<Transfer>();
  const std::string url = [&] {
    const std::string file = MakeFile("scene.bin", 2048);
    yub_ulk_upload2(file.c_str(), "photos", OnUpload, &up, nullptr, nullptr);
    EXPECT_TRUE(up.Wait());
    return up.first;
  }();
  EXPECT_EQ(up.code, 200);
  EXPECT_NE(url.find("survivalTime=7200"), std::string::npos) << url;

  Transfer& unknown = NewSink<Transfer>();
  const std::string file = MakeFile("nowhere.bin", 10);
  yub_ulk_upload2(file.c_str(), "never_declared", OnUpload, &unknown, nullptr, nullptr);
  ASSERT_TRUE(unknown.Wait());
  EXPECT_EQ(unknown.code, 10508);
}

// A scene init whose token request a logout or the clean-up ends (on its way
// to the server, or still waiting for its post) reaches the host's callback
// exactly once, with the scene failed.
TEST_F(UlkC, SceneInitEndedByTheAccountsEndIsAnsweredOnce) {
  bool logged_in = true;
  bool cleaned_up = false;
  for (const AccountEndRow& row : kAccountEnds) {
    SCOPED_TRACE(row.name);
    if (cleaned_up) {
      ASSERT_TRUE(InitWithServer(extra_global_config()));
    }
    if (!logged_in) {
      ASSERT_TRUE(host_.LoginAndWait("alice"));
    }
    server_.Withhold(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kGetUlkToken);
    Transfer& init = NewSink<Transfer>();
    yub_ulk_init_config(R"([{"yub_ulk_tag_name":"held","yub_ulk_tag_survival_time":60}])", OnInit, nullptr, &init);
    ASSERT_TRUE(EndAccount(row.end, host_));
    logged_in = false;
    cleaned_up = row.end != AccountEnd::kLogout;
    ASSERT_TRUE(init.Wait());
    EXPECT_EQ(init.code, kYUBUlkInitConfigResultAllFailed) << init.first;
    const Json::Value failure = Parse(init.first)["yub_ulk_init_config_failure"];
    bool held = false;
    for (const Json::Value& scene : failure)
      held = held || scene["yub_ulk_tag_name"].asString() == "held";
    EXPECT_TRUE(held) << init.first;
    server_.ClearRules();
    // A second answer would come from the same task: none came by now.
    std::lock_guard<std::mutex> hold(init.lock);
    EXPECT_EQ(init.completions, 1);
  }
}

TEST_F(UlkC, SafeUrlsAreExchangedForTheirOrigin) {
  const std::string file = MakeFile("safe.bin", 4096);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, "{}", up);
  ASSERT_EQ(up.code, 200);
  const std::string safe = url + "&_im_url=1";
  Transfer& exchanged = NewSink<Transfer>();
  yub_ulk_safeurl_to_originurl(safe.c_str(), nullptr, OnSafeUrl, &exchanged);
  ASSERT_TRUE(exchanged.Wait());
  EXPECT_EQ(exchanged.code, 200);
  EXPECT_EQ(exchanged.first, url);

  Transfer& refused = NewSink<Transfer>();
  yub_ulk_safeurl_to_originurl(url.c_str(), nullptr, OnSafeUrl, &refused);
  ASSERT_TRUE(refused.Wait());
  EXPECT_NE(refused.code, 200);

  // A safe URL is downloaded from its origin.
  Transfer& down = NewSink<Transfer>();
  yub_ulk_download(safe.c_str(), OnDownload, &down, nullptr, nullptr);
  ASSERT_TRUE(down.Wait());
  EXPECT_EQ(down.code, 200);
  EXPECT_EQ(Md5(down.first), Md5(file));
}

TEST_F(UlkC, StoppedUploadEndsWith10200) {
  const std::string file = MakeFile("stop.bin", 6 * 1024 * 1024);
  // Slow blocks, so the stop meets the upload running.
  server_.object_store().SetBlockDelay(std::chrono::milliseconds(30));
  Transfer& up = NewSink<Transfer>();
  yub_ulk_upload_ex(file.c_str(), R"({"task_id":"stop-me"})", OnUpload, &up, OnProgress, &up, nullptr, nullptr, nullptr,
                    nullptr);
  ASSERT_TRUE(up.WaitProgress());
  yub_ulk_stop_upload_ex("stop-me");
  ASSERT_TRUE(up.Wait());
  EXPECT_EQ(up.code, 10200);
  EXPECT_EQ(Parse(up.second)["res_id"].asString(), "stop-me");
}

// The upload functions a host may call, each with its options.
enum class Entry { kUpload, kUpload2, kUploadEx, kUploadEx2 };

void UploadThrough(Entry entry, const std::string& path, const std::string& options, Transfer& transfer) {
  switch (entry) {
    case Entry::kUpload:
      yub_ulk_upload(path.c_str(), OnUpload, &transfer, nullptr, nullptr);
      break;
    case Entry::kUpload2:
      yub_ulk_upload2(path.c_str(), "yub_default_profile_icon", OnUpload, &transfer, nullptr, nullptr);
      break;
    case Entry::kUploadEx:
      yub_ulk_upload_ex(path.c_str(), options.c_str(), OnUpload, &transfer, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
      break;
    case Entry::kUploadEx2:
      yub_ulk_upload_ex2(path.c_str(), "", options.c_str(), OnUpload, &transfer, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
      break;
  }
}

// Whatever a store answers a block it did not take with, its own success
// status included, the host hears one code its header lists, never 200 and
// never the URL of an object that does not exist; an endless answer is read
// no further than its bound.
TEST_F(UlkC, UploadsTheStoreDidNotTakeAreNeverAnswered200) {
  using testing_support::HttpReply;
  testing_support::HttpServer page;
  page.SetRoute("/page", HttpReply::Text(200, "{}"));
  ASSERT_TRUE(page.Start());
  auto redirect = [&](int status) {
    HttpReply reply = HttpReply::Text(status, "");
    reply.headers.emplace_back("Location", page.Url("/page"));
    return reply;
  };
  auto raw = [](std::string bytes) {
    HttpReply reply;
    reply.raw_answer = std::move(bytes);
    return reply;
  };
  auto dropped = [] {
    HttpReply reply = HttpReply::Text(200, R"({"context":"lost"})");
    reply.drop_after_headers = true;
    return reply;
  };
  auto endless = [] {
    HttpReply reply = HttpReply::Text(200, R"({"context":"c")" + std::string(16 * 1024, ' '));
    reply.endless_body = true;
    reply.chunk_delay = std::chrono::milliseconds(2);
    return reply;
  };
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    const char* what;
    HttpReply reply;
    int code;
    Entry entry;
  };
  const Case cases[] = {
      {"200 with an error text", HttpReply::Text(200, R"({"errMsg":"refused"})"), kYUBResDownloadIncomplete,
       Entry::kUploadEx},
      {"200 with a body that is not JSON", HttpReply::Text(200, "<html>stored</html>"), kYUBResDownloadIncomplete,
       Entry::kUpload},
      {"200 without a body", HttpReply::Text(200, ""), kYUBResDownloadIncomplete, Entry::kUpload2},
      // Within the answer's bound, and past it.
      {"200 with an array nested 30,000 deep", HttpReply::Text(200, nested(30000)), kYUBResDownloadIncomplete,
       Entry::kUploadEx2},
      {"200 with an array nested 100,000 deep", HttpReply::Text(200, nested(100000)), kYUBResTimeoutError,
       Entry::kUploadEx},
      // The client reads a 200 that brought nothing.
      {"a head cut short", raw("HTTP/1.1 200 OK\r\nContent-Le"), kYUBResDownloadIncomplete, Entry::kUploadEx},
      {"302 to a page a GET finds", redirect(302), 302, Entry::kUploadEx},
      {"307 to a page that takes a POST", redirect(307), 307, Entry::kUpload},
      {"204", HttpReply::Text(204, ""), kYUBResDownloadIncomplete, Entry::kUploadEx},
      {"206 with an empty object", HttpReply::Text(206, "{}"), kYUBResDownloadIncomplete, Entry::kUploadEx},
      {"999 with an empty object", HttpReply::Text(999, "{}"), kYUBResTimeoutError, Entry::kUploadEx},
      {"600 with an empty object", HttpReply::Text(600, "{}"), kYUBResTimeoutError, Entry::kUpload2},
      {"a link dropped after the head", dropped(), kYUBResTimeoutError, Entry::kUploadEx},
      {"an endless body", endless(), kYUBResTimeoutError, Entry::kUploadEx},
  };
  const std::string file = MakeFile("refused.bin", 2001);
  std::vector<Transfer*> ended;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.object_store().AnswerBlock(0, c.reply);
    Transfer& up = NewSink<Transfer>();
    // A time-out far beyond the wait: an unbounded answer would still be
    // read when the wait ends.
    UploadThrough(c.entry, file, R"({"timeout":120000})", up);
    ASSERT_TRUE(up.Wait());
    std::lock_guard<std::mutex> hold(up.lock);
    EXPECT_EQ(up.code, c.code);
    EXPECT_TRUE(UploadCodes().Names(up.code)) << up.code << "\n" << UploadCodes().comment();
    EXPECT_TRUE(up.first.empty()) << up.first;
    ended.push_back(&up);
  }
  // The endless body was let go at its bound, not read on (the client's
  // socket buffers take a few MiB at most).
  EXPECT_LT(server_.object_store().http().endless_bytes_sent(), 16u * 1024 * 1024);
  // No page was asked for: a redirect of a block is its answer.
  EXPECT_EQ(page.request_count(), 0u);
  for (Transfer* up : ended) {
    std::lock_guard<std::mutex> hold(up->lock);
    EXPECT_EQ(up->completions, 1);
  }
}

// A file of several blocks whose second one the store refuses is no stored
// object, however the first went.
TEST_F(UlkC, AnUploadWhoseSecondBlockIsRefusedIsNotStored) {
  const std::string file = MakeFile("nine.bin", 9 * 1024 * 1024);
  server_.object_store().AnswerBlock(1, testing_support::HttpReply::Text(200, R"({"errMsg":"refused"})"));
  Transfer& up = NewSink<Transfer>();
  Upload(file, R"({"task_id":"nine"})", up);
  std::lock_guard<std::mutex> hold(up.lock);
  EXPECT_EQ(up.completions, 1);
  EXPECT_EQ(up.code, kYUBResDownloadIncomplete);
  EXPECT_TRUE(up.first.empty()) << up.first;
  EXPECT_EQ(server_.object_store().accepted_offsets().size(), 1u);
}

TEST_F(UlkC, OptionsWithoutSpeedLimitsKeepTheEnginesOwn) {
  const std::string file = MakeFile("stall.bin", 50000);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, "{}", up);
  ASSERT_EQ(up.code, 200);
  // A store whose body stalls for more than a second half-way.
  server_.object_store().AdjustNextDownload([](testing_support::HttpReply& reply) {
    reply.chunk_size = 30000;
    reply.chunk_delay = std::chrono::milliseconds(1200);
  });
  const std::string target = temp_.Append("stalled.bin");
  const std::string options = R"({"task_id":"stall","saveas_filepath":")" + target + R"("})";
  Transfer& down = NewSink<Transfer>();
  yub_ulk_download_ex(url.c_str(), options.c_str(), OnDownload, &down, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
  ASSERT_TRUE(down.Wait());
  EXPECT_EQ(down.code, 200);
  EXPECT_EQ(Md5(target), Md5(file));
}

TEST_F(UlkC, FailedUploadResumesFromTheUploadLog) {
  const int64_t size = 2 * 1024 * 1024;
  const std::string file = MakeFile("resume.bin", size);
  server_.object_store().FailBlock(3, testing_support::DevObjectStore::Fault::kStatus500);
  const std::string options = R"({"task_id":"resume-1","continue_trans":true})";
  Transfer& first = NewSink<Transfer>();
  Upload(file, options, first);
  EXPECT_EQ(first.code, 500);
  const size_t accepted = server_.object_store().accepted_offsets().size();
  ASSERT_EQ(accepted, 3u);

  Transfer& second = NewSink<Transfer>();
  const std::string url = Upload(file, options, second);
  ASSERT_EQ(second.code, 200);
  const std::vector<int64_t> offsets = server_.object_store().accepted_offsets();
  ASSERT_GT(offsets.size(), accepted);
  EXPECT_GT(offsets[accepted], 0);  // went on where the store left off
  ExpectMonotonic(second.progress, size);

  Transfer& down = NewSink<Transfer>();
  const std::string target = temp_.Append("resumed.bin");
  const std::string download_options = R"({"saveas_filepath":")" + target + R"("})";
  yub_ulk_download_ex(url.c_str(), download_options.c_str(), OnDownload, &down, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
  ASSERT_TRUE(down.Wait());
  EXPECT_EQ(down.code, 200);
  EXPECT_EQ(Md5(target), Md5(file));
}

TEST_F(UlkC, FailedDownloadLeavesTheHostsFileAsItWas) {
  const std::string file = MakeFile("source.bin", 200000);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, "{}", up);
  ASSERT_EQ(up.code, 200);
  // A port nothing listens on.
  uint16_t closed_port = 0;
  close(testing_support::ListenLoopback(1, &closed_port));
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port) + "/devbucket/x";
  enum class Fault { kNone, kCutEveryTry, kStop };
  struct Case {
    const char* what;
    std::string url;
    Fault fault;
    bool ranged;
    int code;
  };
  const Case cases[] = {
      {"nothing listening", nowhere, Fault::kNone, false, 408},
      {"nothing listening, resumable", nowhere, Fault::kNone, true, 408},
      {"missing object", store_url() + "/devbucket/missing", Fault::kNone, false, 404},
      {"cut on every try", url, Fault::kCutEveryTry, false, 408},
      {"cut on every try, resumable", url, Fault::kCutEveryTry, true, 408},
      {"stopped", url, Fault::kStop, false, 10206},
      {"stopped, resumable", url, Fault::kStop, true, 10206},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = temp_.Append("kept_" + std::to_string(n++) + ".txt");
    std::ofstream(target, std::ios::binary) << "the host's own file";
    if (c.fault == Fault::kCutEveryTry)
      for (int i = 0; i < 3; ++i)
        server_.object_store().AdjustNextDownload(
            [](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = 1000; });
    if (c.fault == Fault::kStop)
      server_.object_store().AdjustNextDownload([](testing_support::HttpReply& reply) {
        reply.chunk_size = 1000;
        reply.chunk_delay = std::chrono::milliseconds(100);
      });
    Json::Value options(Json::objectValue);
    options["task_id"] = "kept-" + std::to_string(n);
    options["saveas_filepath"] = target;
    if (c.ranged)
      options["download_filesize"] = 200000;
    Json::StreamWriterBuilder writer;
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_ex(c.url.c_str(), Json::writeString(writer, options).c_str(), OnDownload, &down, OnProgress,
                        &down, nullptr, nullptr, nullptr, nullptr);
    if (c.fault == Fault::kStop) {
      ASSERT_TRUE(down.WaitProgress());
      yub_ulk_stop_download_ex(options["task_id"].asString().c_str());
    }
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, c.code);
    std::ifstream kept(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the host's own file");
  }
}

TEST_F(UlkC, DownloadOntoAFullDiskEndsWithTheFileErrorCode) {
  const std::string folder = temp_.Append("small_disk");
  testing_support::SmallDisk disk(folder, 64);
  if (!disk.mounted())
    GTEST_SKIP() << "no right to mount a small file system here";
  const std::string file = MakeFile("big.bin", 300000);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, "{}", up);
  ASSERT_EQ(up.code, 200);
  for (bool ranged : {false, true}) {
    SCOPED_TRACE(ranged ? "resumable" : "plain");
    const std::string target = folder + (ranged ? "/r.bin" : "/p.bin");
    Json::Value options(Json::objectValue);
    options["saveas_filepath"] = target;
    if (ranged)
      options["download_filesize"] = 300000;
    Json::StreamWriterBuilder writer;
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_ex(url.c_str(), Json::writeString(writer, options).c_str(), OnDownload, &down, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, kYUBResUploadError);
    EXPECT_FALSE(Exists(target));
    // Nothing that cannot go on is kept taking room on the full disk.
    EXPECT_FALSE(Exists(target + ".tmp"));
    EXPECT_FALSE(Exists(target + ".cfg"));
  }
}

// A plain download takes the place of what is at its path only with a 200
// and the whole body. A partial answer (a 206 to a request that named no
// range, even one whose Content-Range denies its own body; another 2xx) is no
// file: it is retried, and then fails with a code the header names, leaving
// the host's file as it was and keeping no attachment.
TEST_F(UlkC, OnlyAWhole200AnswerTakesThePath) {
  testing_support::HttpServer web;
  const auto body = std::make_shared<const std::string>(RandomBytes(4000, 7));
  auto partial = [&](const std::string& range) {
    testing_support::HttpReply reply = testing_support::HttpReply::Bytes(body);
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", range);
    return reply;
  };
  web.SetRoute("/denying", partial("bytes 1000-1999/90000"));
  web.SetRoute("/first-part", partial("bytes 0-3999/90000"));
  web.SetRoute("/no-content", testing_support::HttpReply::Text(204, ""));
  web.SetRoute("/whole", testing_support::HttpReply::Bytes(body));
  ASSERT_TRUE(web.Start());
  struct Case {
    const char* what;
    const char* path;
    int code;
    int ranged_code;  // with the body's size declared (a resumable download); 0: not asked so
  };
  const Case cases[] = {
      {"a 206 whose range denies its body", "/denying", kYUBResDownloadIncomplete, 0},
      {"a 206 with the file's first part", "/first-part", kYUBResDownloadIncomplete, 0},
      {"a 204", "/no-content", kYUBResDownloadIncomplete, kYUBResDownloadIncomplete},
      {"a 200 with the whole file", "/whole", 200, 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string url = web.Url(c.path);
    const bool lands = c.code == 200;
    // Into a file the host has.
    const std::string target = temp_.Append("host_" + std::to_string(n) + ".bin");
    std::ofstream(target, std::ios::binary) << "the host's own file";
    Json::Value options(Json::objectValue);
    options["saveas_filepath"] = target;
    Transfer& saved = NewSink<Transfer>();
    yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &saved, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(saved.Wait());
    EXPECT_EQ(saved.code, c.code);
    EXPECT_TRUE(FunctionDownloadCodes().Names(saved.code)) << saved.code << "\n" << FunctionDownloadCodes().comment();
    EXPECT_TRUE(ReadAll(target) == (lands ? *body : "the host's own file"));
    EXPECT_FALSE(Exists(target + ".tmp"));
    if (c.ranged_code != 0) {
      options["download_filesize"] = static_cast<Json::Int64>(body->size());
      Transfer& ranged = NewSink<Transfer>();
      yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &ranged, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
      ASSERT_TRUE(ranged.Wait());
      EXPECT_EQ(ranged.code, c.ranged_code);
      EXPECT_TRUE(FunctionDownloadCodes().Names(ranged.code)) << ranged.code << "\n"
                                                              << FunctionDownloadCodes().comment();
      EXPECT_TRUE(ReadAll(target) == (lands ? *body : "the host's own file"));
    }
    // As a message's attachment.
    const std::string md5 = std::string(30, 'c') + std::to_string(10 + n);
    Transfer& attached = NewSink<Transfer>();
    yub_ulk_download_media(AttachmentMessage(1, url, md5, "partial-" + std::to_string(n)).c_str(), OnDownload,
                           &attached, nullptr, nullptr);
    ASSERT_TRUE(attached.Wait());
    EXPECT_EQ(attached.code, c.code);
    ASSERT_FALSE(attached.first.empty());
    EXPECT_EQ(Exists(attached.first), lands);
    EXPECT_FALSE(Exists(attached.first + ".tmp"));
    if (lands) {
      EXPECT_TRUE(ReadAll(attached.first) == *body);
    }
    ++n;
  }
  // Each failure was asked for again twice before it was given up.
  std::map<std::string, int> asked;
  for (const testing_support::HttpRequestInfo& request : web.requests())
    ++asked[request.Path()];
  EXPECT_EQ(asked["/denying"], 6);
  EXPECT_EQ(asked["/no-content"], 9);
  EXPECT_EQ(asked["/whole"], 3);
}

// A success status other than 200 brings no whole file, also when its body
// has nowhere to go (a folder stands at the name it is written to), and a
// status line outside the statuses servers mean is a failed transfer: every
// such end reaches the host as a code its header lists, never as the status.
TEST_F(UlkC, AnswersThatBroughtNoFileEndWithListedCodes) {
  testing_support::HttpServer web;
  const auto body = std::make_shared<const std::string>(RandomBytes(3000, 9));
  auto with_status = [&](int status) {
    testing_support::HttpReply reply = testing_support::HttpReply::Bytes(body);
    reply.status = status;
    reply.honour_range = false;
    return reply;
  };
  web.SetRoute("/200", with_status(200));
  web.SetRoute("/201", with_status(201));
  web.SetRoute("/202", with_status(202));
  web.SetRoute("/204", testing_support::HttpReply::Text(204, ""));
  web.SetRoute("/600", with_status(600));
  web.SetRoute("/999", with_status(999));
  ASSERT_TRUE(web.Start());
  struct Case {
    const char* path;
    bool folder;  // a folder at the name the body is written to
    int code;
  };
  const Case cases[] = {
      {"/200", true, kYUBResUploadError},         {"/201", true, kYUBResDownloadIncomplete},
      {"/202", true, kYUBResDownloadIncomplete},  {"/204", true, kYUBResDownloadIncomplete},
      {"/201", false, kYUBResDownloadIncomplete}, {"/600", false, kYUBResTimeoutError},
      {"/999", false, kYUBResTimeoutError},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.folder ? " beside a folder" : ""));
    const std::string target = temp_.Append("answer_" + std::to_string(n++) + ".bin");
    std::ofstream(target, std::ios::binary) << "the host's own file";
    if (c.folder) {
      ASSERT_TRUE(std::filesystem::create_directories(target + ".tmp.download"));
    }
    Json::Value options(Json::objectValue);
    options["saveas_filepath"] = target;
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_ex(web.Url(c.path).c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, c.code);
    EXPECT_TRUE(FunctionDownloadCodes().Names(down.code)) << down.code << "\n" << FunctionDownloadCodes().comment();
    EXPECT_EQ(ReadAll(target), "the host's own file");
  }
}

std::string LittleEndian64(int64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i)
    bytes.push_back(static_cast<char>(static_cast<uint64_t>(value) >> (8 * i)));
  return bytes;
}

// The state a resumable download kept in "<path>.cfg" before it recorded
// the store's validator: the bytes stored, the declared size, the MD5 text
// of the URL.
std::string ResumeStateOf(const std::string& url, int64_t size, int64_t stored) {
  return LittleEndian64(stored) + LittleEndian64(size) + base::core::GetMD5(url);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewrites the count of stored bytes at the start of a kept state.
void WriteStoredCount(const std::string& path, int64_t stored) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::string count = LittleEndian64(stored);
  file.write(count.data(), static_cast<std::streamsize>(count.size()));
}

// The "bytes=N-" start of a Range header; -1 without one.
int64_t RangeStart(const testing_support::HttpRequestInfo& request) {
  const std::string range = request.Header("Range");
  if (range.rfind("bytes=", 0) != 0)
    return -1;
  return std::stoll(range.substr(6));
}

// The path of `url` ("/bucket/object"), without its query.
std::string UrlPath(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? std::string("/") : url.substr(path, url.find('?', path) - path);
}

// The Range starts of the GETs of `url`'s object that `http` was asked for
// since its request number `since`, in order. Only that object's: the
// upload-host discovery a login starts asks the same store, and on a loaded
// machine its requests may still come during a download.
std::vector<int64_t> RangeStartsOf(const testing_support::HttpServer& http, size_t since, const std::string& url) {
  const std::string path = UrlPath(url);
  std::vector<int64_t> starts;
  const auto requests = http.requests();
  for (size_t i = since; i < requests.size(); ++i)
    if (requests[i].method == "GET" && requests[i].Path() == path)
      starts.push_back(RangeStart(requests[i]));
  return starts;
}

// A resumable download keeps what it stored in "<path>.tmp" and "<path>.cfg"
// after a failure, and goes on from there only for the same URL and size:
// another URL, the earlier form of the state (which named no download) and a
// server that does not go on where the stored bytes end all start over from
// the first byte; every end reaches the host with a code its header names.
TEST_F(UlkC, ResumableDownloadGoesOnOnlyWhereItStopped) {
  constexpr int64_t kSize = 200000;
  const std::string first = RandomBytes(kSize, 1);
  const std::string second = RandomBytes(kSize, 2);
  ASSERT_TRUE(server_.object_store().Put("devbucket", "first", first));
  ASSERT_TRUE(server_.object_store().Put("devbucket", "second", second));
  const std::string first_url = store_url() + "/devbucket/first";
  const std::string second_url = store_url() + "/devbucket/second";
  const std::string target = temp_.Append("resumed.bin");
  std::ofstream(target, std::ios::binary) << "the host's own file";
  int n = 0;

  // Downloads `url` to the target, resumable; the code heard, and the Range
  // starts the store was asked for, in order.
  auto download = [&](const std::string& url) {
    const size_t before = server_.object_store().http().request_count();
    Json::Value options(Json::objectValue);
    options["task_id"] = "resume-" + std::to_string(n++);
    options["saveas_filepath"] = target;
    options["download_filesize"] = static_cast<Json::Int64>(kSize);
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
    EXPECT_TRUE(down.Wait());
    EXPECT_TRUE(FunctionDownloadCodes().Names(down.code)) << down.code << "\n" << FunctionDownloadCodes().comment();
    return std::make_pair(down.code, RangeStartsOf(server_.object_store().http(), before, url));
  };
  // A download of `url` cut short on each of its three tries: it fails and
  // keeps its state beside the host's file, under one ".tmp".
  auto keep_state_of = [&](const std::string& url) {
    for (int i = 0; i < 3; ++i)
      server_.object_store().AdjustNextDownload(
          [](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = 50000; });
    const auto [code, starts] = download(url);
    EXPECT_EQ(code, 408);
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_TRUE(ReadAll(target) == "the host's own file");
    EXPECT_TRUE(Exists(target + ".tmp"));
    EXPECT_TRUE(Exists(target + ".cfg"));
    EXPECT_FALSE(Exists(target + ".tmp.tmp"));
    EXPECT_FALSE(Exists(target + ".tmp.cfg"));
  };

  enum class Before { kStateOfFirst, kEarlierForm, kPreviousVersion };
  enum class Answer { kAsAsked, kWholeFile, kAnotherRange };
  struct Case {
    const char* what;
    Before before;
    std::string url;
    Answer answer;
    bool resumes;  // the first request goes on from the stored bytes
    const std::string* content;
  };
  const Case cases[] = {
      {"the same URL goes on", Before::kStateOfFirst, first_url, Answer::kAsAsked, true, &first},
      {"another URL of the same size starts over", Before::kStateOfFirst, second_url, Answer::kAsAsked, false,
       &second},
      {"the earlier form of the state starts over", Before::kEarlierForm, first_url, Answer::kAsAsked, false, &first},
      {"a state without the store's validator loads and starts over", Before::kPreviousVersion, first_url,
       Answer::kAsAsked, false, &first},
      {"a resume answered with the whole file starts over", Before::kStateOfFirst, first_url, Answer::kWholeFile,
       true, &first},
      {"a resume answered from another offset starts over", Before::kStateOfFirst, first_url,
       Answer::kAnotherRange, true, &first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(target, std::ios::binary) << "the host's own file";
    if (c.before == Before::kStateOfFirst) {
      keep_state_of(first_url);
    } else if (c.before == Before::kEarlierForm) {
      // Data of the right length and 8 bytes of position: 1000 bytes stored.
      std::ofstream(target + ".tmp", std::ios::binary) << std::string(kSize, 'x');
      std::ofstream(target + ".cfg", std::ios::binary) << std::string("\xe8\x03\0\0\0\0\0\0", 8);
    } else {
      // What the version before kept: the count, the size and the URL's
      // digest, nothing of which object the 100000 bytes stored are of.
      WriteBytes(target + ".tmp", first.substr(0, 100000));
      WriteBytes(target + ".cfg", ResumeStateOf(first_url, kSize, 100000));
    }
    if (c.answer == Answer::kWholeFile)
      server_.object_store().AdjustNextDownload([](testing_support::HttpReply& reply) { reply.honour_range = false; });
    if (c.answer == Answer::kAnotherRange)
      server_.object_store().AdjustNextDownload([](testing_support::HttpReply& reply) { reply.range_shift = -1000; });
    const auto [code, starts] = download(c.url);
    EXPECT_EQ(code, 200);
    EXPECT_TRUE(ReadAll(target) == *c.content);
    EXPECT_FALSE(Exists(target + ".tmp"));
    EXPECT_FALSE(Exists(target + ".cfg"));
    ASSERT_FALSE(starts.empty());
    if (c.resumes) {
      EXPECT_GT(starts.front(), 0);
    } else {
      EXPECT_EQ(starts.front(), 0);
    }
    // Whatever went before, the file came whole from the first byte or from
    // where its own stored bytes end.
    if (c.answer != Answer::kAsAsked) {
      EXPECT_EQ(starts.size(), 2u);
      EXPECT_EQ(starts.back(), 0);
    } else {
      EXPECT_EQ(starts.size(), 1u);
    }
  }
}

// Attachments of messages downloaded into the user folder: a download that
// fails (an answer 404, bodies cut short on every try) leaves no file at the
// attachment's path nor beside it; one cut short once is retried and lands
// whole.
// Before a login a safe URL cannot be exchanged for its origin: each way a
// host downloads one ends once with 20001 (not logged in), a code the
// header names for its downloads, and writes nothing.
class UlkBeforeLoginE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_TRUE(InitWithServer());
  }
};

TEST_F(UlkBeforeLoginE2E, ASafeUrlEndsNotLoggedIn) {
  const std::string safe = server_.object_store().base_url() + "/devbucket/never?_im_url=1";
  const std::string saveas = temp_.Append("safe.bin");
  struct Way {
    const char* name;
    std::function<void(Transfer&)> download;
  };
  const Way ways[] = {
      {"download", [&](Transfer& t) { yub_ulk_download(safe.c_str(), OnDownload, &t, nullptr, nullptr); }},
      {"download_ex",
       [&](Transfer& t) {
         const std::string options = R"({"saveas_filepath":")" + saveas + R"("})";
         yub_ulk_download_ex(safe.c_str(), options.c_str(), OnDownload, &t, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
       }},
      {"download_media",
       [&](Transfer& t) {
         const std::string message = AttachmentMessage(1, safe, "00", "m1");
         yub_ulk_download_media(message.c_str(), OnDownload, &t, nullptr, nullptr);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Transfer& down = NewSink<Transfer>();
    way.download(down);
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, 20001);
    EXPECT_TRUE(FunctionDownloadCodes().Names(down.code)) << down.code << "\n" << FunctionDownloadCodes().comment();
    EXPECT_FALSE(std::filesystem::exists(saveas));
  }
}

// Before a login no scene has a token: each way a host uploads a plain file
// ends once with 20001 (not logged in), a code the header names for uploads.
TEST_F(UlkBeforeLoginE2E, AnUploadEndsNotLoggedIn) {
  const std::string file = temp_.Append("before.bin");
  std::ofstream(file, std::ios::binary) << "bytes before any login";
  const char* path = file.c_str();
  struct Way {
    const char* name;
    std::function<void(Transfer&)> upload;
  };
  const Way ways[] = {
      {"upload", [&](Transfer& t) { yub_ulk_upload(path, OnUpload, &t, OnProgress, &t); }},
      {"upload2", [&](Transfer& t) { yub_ulk_upload2(path, "yub_default_im", OnUpload, &t, nullptr, nullptr); }},
      {"upload_ex",
       [&](Transfer& t) {
         yub_ulk_upload_ex(path, "{}", OnUpload, &t, OnProgress, &t, OnSpeed, &t, OnInfo, &t);
       }},
      {"upload_ex resumed",
       [&](Transfer& t) {
         yub_ulk_upload_ex(path, R"({"task_id":"before-login","continue_trans":true})", OnUpload, &t, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {"upload_ex2",
       [&](Transfer& t) {
         yub_ulk_upload_ex2(path, "", R"({"upload_type":0})", OnUpload, &t, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Transfer& up = NewSink<Transfer>();
    way.upload(up);
    ASSERT_TRUE(up.Wait());
    std::lock_guard<std::mutex> hold(up.lock);
    EXPECT_EQ(up.completions, 1);
    EXPECT_EQ(up.code, 20001);
    EXPECT_TRUE(UploadCodes().Names(up.code)) << up.code << "\n" << UploadCodes().comment();
    EXPECT_TRUE(up.first.empty()) << up.first;
  }
}

class AttachmentE2E : public UlkC {};

TEST_F(AttachmentE2E, DownloadFailsCleanly) {
  const int64_t size = 300000;
  const std::string file = MakeFile("attachment.bin", size);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, "{}", up);
  ASSERT_EQ(up.code, 200);
  const std::string md5 = Md5(file);
  struct Case {
    const char* what;
    int type;  // 1 image (size unknown), 6 file (size known: resumable)
    std::string url;
    int cuts;  // downloads answered with a body cut short
    int code;
    bool lands;
  };
  const Case cases[] = {
      {"missing object", 1, store_url() + "/devbucket/missing", 0, 404, false},
      {"expired object", 1, store_url() + "/devbucket/missing?createTime=100&survivalTime=50", 0, 508, false},
      {"cut on every try", 1, url, 3, 408, false},
      {"resumable, cut on every try", 6, url, 3, 408, false},
      {"cut once", 1, url, 1, 200, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.cuts; ++i)
      server_.object_store().AdjustNextDownload(
          [](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = 1000; });
    // Each case its own attachment (md5 names the file), uploaded content.
    const std::string name_md5 = md5.substr(0, 30) + (n < 10 ? "0" : "") + std::to_string(n);
    ++n;
    Json::Value attach(Json::objectValue);
    attach["url"] = c.url;
    attach["md5"] = name_md5;
    if (c.type == 6)
      attach["size"] = static_cast<Json::Int64>(size);
    Json::StreamWriterBuilder writer;
    Json::Value message(Json::objectValue);
    message["msg_type"] = c.type;
    message["msg_attach"] = Json::writeString(writer, attach);
    message["client_msg_id"] = std::string("m-") + c.what;
    message["talk_id"] = "bob";
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_media(Json::writeString(writer, message).c_str(), OnDownload, &down, nullptr, nullptr);
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, c.code);
    EXPECT_EQ(down.second, "bob");
    EXPECT_EQ(down.third, std::string("m-") + c.what);
    ASSERT_FALSE(down.first.empty());
    EXPECT_EQ(down.first.rfind(data_folder(), 0), 0u) << down.first;
    EXPECT_EQ(down.first.substr(down.first.size() - name_md5.size()), name_md5);
    EXPECT_EQ(Exists(down.first), c.lands);
    if (c.type == 6 && !c.lands) {
      // A resumable one keeps what it stored beside the path, and the next
      // download of the message goes on from there to the whole file.
      EXPECT_TRUE(Exists(down.first + ".tmp"));
      EXPECT_TRUE(Exists(down.first + ".cfg"));
      const size_t asked = server_.object_store().http().request_count();
      Transfer& again = NewSink<Transfer>();
      yub_ulk_download_media(Json::writeString(writer, message).c_str(), OnDownload, &again, nullptr, nullptr);
      ASSERT_TRUE(again.Wait());
      EXPECT_EQ(again.code, 200);
      EXPECT_EQ(again.first, down.first);
      EXPECT_EQ(Md5(again.first), md5);
      const std::vector<int64_t> starts = RangeStartsOf(server_.object_store().http(), asked, c.url);
      ASSERT_EQ(starts.size(), 1u);
      EXPECT_GT(starts.front(), 0);
    }
    EXPECT_FALSE(Exists(down.first + ".tmp"));
    EXPECT_FALSE(Exists(down.first + ".cfg"));
    if (c.lands) {
      EXPECT_EQ(Md5(down.first), md5);
    }
  }
}

// A message's attachment is downloaded only up to the size the message
// declares (with a little room) and never beyond the host's bound.
struct BoundCase {
  const char* what;
  int type;          // 1 image, 6 file (resumable with its declared size)
  int64_t declared;  // 0: the message declares none
  int code;
};

class AttachmentBoundE2E : public UlkC, public testing::WithParamInterface<bool> {
 protected:
  static constexpr int64_t kObjectSize = 300000;
  static constexpr int64_t kHostBound = 100000;
  // The parameter: the host set its own bound below the object's size.
  std::string extra_global_config() const override {
    const int64_t bound = GetParam() ? kHostBound : base::core::GlobalConfig::kAttachmentDownloadMaxDefault;
    return R"({"attachment_download_max_size":)" + std::to_string(bound) + "}";
  }

  void Check(const std::vector<BoundCase>& cases) {
    const std::string file = MakeFile("bounded.bin", kObjectSize);
    Transfer& up = NewSink<Transfer>();
    const std::string url = Upload(file, "{}", up);
    ASSERT_EQ(up.code, 200);
    int n = 0;
    for (const BoundCase& c : cases) {
      SCOPED_TRACE(c.what);
      Json::Value attach(Json::objectValue);
      attach["url"] = url;
      attach["md5"] = std::string(30, 'b') + std::to_string(10 + n);
      if (c.declared > 0)
        attach["size"] = static_cast<Json::Int64>(c.declared);
      Json::StreamWriterBuilder writer;
      Json::Value message(Json::objectValue);
      message["msg_type"] = c.type;
      message["msg_attach"] = Json::writeString(writer, attach);
      message["client_msg_id"] = "bound-" + std::to_string(n++);
      message["talk_id"] = "bob";
      Transfer& down = NewSink<Transfer>();
      yub_ulk_download_media(Json::writeString(writer, message).c_str(), OnDownload, &down, nullptr, nullptr);
      ASSERT_TRUE(down.Wait());
      EXPECT_EQ(down.code, c.code);
      ASSERT_FALSE(down.first.empty());
      EXPECT_EQ(Exists(down.first), c.code == 200);
      EXPECT_FALSE(Exists(down.first + ".tmp"));
      if (c.code == 200) {
        EXPECT_EQ(Md5(down.first), Md5(file));
      }
    }
  }
};

TEST_P(AttachmentBoundE2E, StopsAtTheDeclaredSizeAndTheHostsBound) {
  const bool host_bound = GetParam();
  Check({
      {"image declaring 10 bytes", 1, 10, 413},
      {"file declaring 10 bytes", 6, 10, 413},
      {"image declaring its size", 1, kObjectSize, host_bound ? 413 : 200},
      {"file declaring its size", 6, kObjectSize, host_bound ? 413 : 200},
      {"image declaring none", 1, 0, host_bound ? 413 : 200},
  });
}

INSTANTIATE_TEST_SUITE_P(HostBound, AttachmentBoundE2E, testing::Bool());

// ---- uploads that share a task id ----

// One job per task id at a time. Uploads started again with the id of one
// not yet answered are refused with a code the header names while that one
// goes on; uploads without an id, two of one file in the same millisecond,
// get ids of their own. Each is answered once, and each object stored holds
// the file.
TEST_F(UlkC, UploadsSharingATaskIdEachEndOnce) {
  const std::string file = MakeFile("shared_id.bin", 2 * 1024 * 1024 + 5);
  const std::string bytes = ReadAll(file);
  // Slow blocks: the uploads started later meet the first one running.
  server_.object_store().SetBlockDelay(std::chrono::milliseconds(10));
  auto stored = [&](const std::string& url) {
    const std::string prefix = store_url() + "/devbucket/";
    if (url.rfind(prefix, 0) != 0)
      return std::string();
    const std::string object = url.substr(prefix.size(), url.find('?') - prefix.size());
    return ReadAll(server_.object_store().ObjectPath("devbucket", object));
  };
  constexpr int kSameId = 300;
  constexpr int kUnnamed = 20;  // back to back: pairs of them share a millisecond
  std::vector<Transfer*> same;
  std::vector<Transfer*> unnamed;
  // The unnamed ones first: the uploads of one id take the scene's tokens
  // faster than the server refills them, and some of those end without one
  // (10508 as well).
  for (int i = 0; i < kUnnamed; ++i) {
    unnamed.push_back(&NewSink<Transfer>());
    yub_ulk_upload_ex(file.c_str(), "{}", OnUpload, unnamed.back(), nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
  }
  for (int i = 0; i < kSameId; ++i) {
    same.push_back(&NewSink<Transfer>());
    yub_ulk_upload_ex2(file.c_str(), "", R"({"task_id":"k1"})", OnUpload, same.back(), nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
  }
  // Twenty uploads of 2 MiB share the engine with the one of the id that
  // runs: on a loaded sanitizer machine one answer can take longer than a
  // transfer's usual wait, so each is waited for while the store keeps
  // taking blocks or uploads keep ending.
  auto ended = [](Transfer* up) {
    std::lock_guard<std::mutex> hold(up->lock);
    return up->completions > 0;
  };
  auto moving = [&] {
    long long count = static_cast<long long>(server_.object_store().block_sizes().size());
    for (const std::vector<Transfer*>* group : {&same, &unnamed})
      for (Transfer* up : *group)
        count += ended(up) ? 1 : 0;
    return count;
  };
  auto wait = [&](Transfer* up) { return testing_support::PollWhileProgressing([&] { return ended(up); }, moving); };
  int uploaded = 0;
  for (Transfer* up : same) {
    ASSERT_TRUE(wait(up));
    EXPECT_TRUE(up->code == 200 || up->code == kYUBResUploadRefused) << up->code;
    EXPECT_TRUE(UploadCodes().Names(up->code)) << up->code << "\n" << UploadCodes().comment();
    EXPECT_EQ(Parse(up->second)["res_id"].asString(), "k1");
    if (up->code == 200) {
      ++uploaded;
      EXPECT_TRUE(stored(up->first) == bytes) << up->first;
    }
  }
  EXPECT_GT(uploaded, 0);
  std::set<std::string> ids;
  for (Transfer* up : unnamed) {
    ASSERT_TRUE(wait(up));
    EXPECT_EQ(up->code, 200);
    EXPECT_TRUE(stored(up->first) == bytes) << up->first;
    ids.insert(Parse(up->second)["res_id"].asString());
  }
  EXPECT_EQ(ids.size(), unnamed.size());
  // A last upload is answered after every answer still owed above.
  Transfer& last = NewSink<Transfer>();
  Upload(MakeFile("last.bin", 10), R"({"task_id":"k1"})", last);
  EXPECT_EQ(last.code, 200);
  for (const std::vector<Transfer*>* group : {&same, &unnamed})
    for (Transfer* up : *group) {
      std::lock_guard<std::mutex> hold(up->lock);
      EXPECT_EQ(up->completions, 1);
    }
}

// ---- names planted beside a host's save path ----

bool IsRegularFile(const std::string& path) {
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
}

// A regular file with no other name: no file of the host's elsewhere.
bool IsOwnRegularFile(const std::string& path) {
  std::error_code error;
  return IsRegularFile(path) && std::filesystem::hard_link_count(path, error) == 1;
}

void PlantLink(const std::string& at, const std::string& target) {
  std::error_code ignored;
  std::filesystem::remove(at, ignored);
  std::filesystem::create_symlink(target, at);
}

void PlantHardLink(const std::string& at, const std::string& target) {
  std::error_code ignored;
  std::filesystem::remove(at, ignored);
  std::filesystem::create_hard_link(target, at);
}

// Files of the host outside the folder of a save path (at `prefix` with
// ".bin" and ".cfg"), for links planted beside the path to name: one as long
// as the download, and one that holds the download's own resume state.
struct Victims {
  Victims(const std::string& prefix, const std::string& url, int64_t size)
      : file(prefix + ".bin"),
        file_bytes(RandomBytes(size, 4)),
        state(prefix + ".cfg"),
        state_bytes(ResumeStateOf(url, size, 1000)) {}
  void Reset() const {
    WriteBytes(file, file_bytes);
    WriteBytes(state, state_bytes);
  }
  bool Unchanged() const { return ReadAll(file) == file_bytes && ReadAll(state) == state_bytes; }

  const std::string file;
  const std::string file_bytes;
  const std::string state;
  const std::string state_bytes;
};

// What is put at a name beside the save path (kSwappedData: another regular
// file, shorter than the download, in place of the one there).
enum class Planted { kLinkToFile, kLinkToState, kHardLinkToFile, kHardLinkToState, kOwnState, kOwnData, kSwappedData };
using PlantedNames = std::vector<std::pair<std::string, Planted>>;

// Puts `names` (suffixes of `path`) in place: symbolic or hard links to the
// victims, or a regular resume state of the download (1000 bytes stored) and
// a regular data file of its length.
void PlantBeside(const std::string& path, const PlantedNames& names, const Victims& victims) {
  for (const auto& [suffix, planted] : names) {
    switch (planted) {
      case Planted::kLinkToFile:
        PlantLink(path + suffix, victims.file);
        break;
      case Planted::kLinkToState:
        PlantLink(path + suffix, victims.state);
        break;
      case Planted::kHardLinkToFile:
        PlantHardLink(path + suffix, victims.file);
        break;
      case Planted::kHardLinkToState:
        PlantHardLink(path + suffix, victims.state);
        break;
      case Planted::kOwnState:
        WriteBytes(path + suffix, victims.state_bytes);
        break;
      case Planted::kOwnData:
        WriteBytes(path + suffix, std::string(victims.file_bytes.size(), 'x'));
        break;
      case Planted::kSwappedData: {
        std::error_code ignored;
        std::filesystem::remove(path + suffix, ignored);
        WriteBytes(path + suffix, "another writer's file");
        break;
      }
    }
  }
}

// An entry put beside the save path while the download runs: at the first
// step `at` of the library's file helpers on path + `fires_at` (a file made
// or opened there, or about to be moved from there), or at every such step
// when `every_try`, `planted` goes to path + `plant_at`. Each race is run at
// its very step, never left to timing.
struct Race {
  base::RegularFileStep at;
  const char* fires_at;
  const char* plant_at;
  Planted planted;
  bool every_try = false;
};

// Sets the helpers' hook for one download; gone with the object.
class RaceAt {
 public:
  RaceAt(const Race* race, const std::string& path, const Victims& victims) {
    if (!race)
      return;
    const std::string fires_at = path + race->fires_at;
    const PlantedNames names = {{race->plant_at, race->planted}};
    const base::RegularFileStep at = race->at;
    const bool every_try = race->every_try;
    base::SetRegularFileHookForTesting([at, fires_at, names, path, every_try, &victims, fired = fired_](
                                           base::RegularFileStep step, const base::FilePath& name) {
      if (step == at && name.value() == fires_at && (!fired->exchange(true) || every_try))
        PlantBeside(path, names, victims);
    });
  }
  ~RaceAt() { base::SetRegularFileHookForTesting(nullptr); }
  bool fired() const { return fired_->load(); }

 private:
  const std::shared_ptr<std::atomic<bool>> fired_ = std::make_shared<std::atomic<bool>>(false);
};

// What stands at the host's path after a download.
enum class Left { kDownload, kHostsFile, kNothing };

// Anyone who can write the folder of a host's save path can put symbolic or
// hard links at the names a download uses beside it, naming files of the
// host's outside it, before the download or at any step of it. Whatever is
// planted, no file outside the save path and its temporaries changes, and
// the host's path never becomes a link: the download puts a regular file of
// its own with the right bytes there, or fails and keeps the host's file. An
// entry slipped in at the rename into place itself is taken off the path.
TEST_F(UlkC, LinksPlantedBesideTheSavePathAreNeverFollowed) {
  constexpr int64_t kSize = 200000;
  const std::string content = RandomBytes(kSize, 3);
  ASSERT_TRUE(server_.object_store().Put("devbucket", "planted", content));
  const std::string url = store_url() + "/devbucket/planted";
  const std::string shared = temp_.Append("shared");
  ASSERT_TRUE(std::filesystem::create_directories(shared));
  const std::string target = shared + "/file.bin";
  const Victims victims(temp_.Append("victim"), url, kSize);
  using B = base::RegularFileStep;
  struct Case {
    const char* what;
    bool ranged;
    PlantedNames planted;  // before the download
    std::vector<Race> raced;  // none or one, during it
    int cuts;  // answers cut short
    int code;
    Left left;
  };
  const Case cases[] = {
      {"plain, the body's file", false, {{".tmp.download", Planted::kLinkToFile}}, {}, 0, 200, Left::kDownload},
      {"plain, the finished file", false, {{".tmp", Planted::kLinkToFile}}, {}, 0, 200, Left::kDownload},
      {"plain, every name", false, {{".tmp.download", Planted::kLinkToFile}, {".tmp", Planted::kLinkToFile}}, {}, 0,
       200, Left::kDownload},
      {"plain, hard links at every name", false,
       {{".tmp.download", Planted::kHardLinkToFile}, {".tmp", Planted::kHardLinkToFile}}, {}, 0, 200,
       Left::kDownload},
      {"plain, the host's path itself", false, {{"", Planted::kLinkToFile}}, {}, 0, 200, Left::kDownload},
      {"plain and failing, the body's file", false, {{".tmp.download", Planted::kLinkToFile}}, {}, 3, 408,
       Left::kHostsFile},
      {"plain, a link raced in at the body file's move", false, {},
       {{B::kMoving, ".tmp.download", ".tmp.download", Planted::kLinkToFile}}, 0, 10404, Left::kHostsFile},
      {"plain, a hard link raced in at the body file's move", false, {},
       {{B::kMoving, ".tmp.download", ".tmp.download", Planted::kHardLinkToFile}}, 0, 10404, Left::kHostsFile},
      {"plain, a link raced in at the finished file's move", false, {},
       {{B::kMoving, ".tmp", ".tmp", Planted::kLinkToFile}}, 0, 10404, Left::kNothing},
      {"plain, a hard link raced in at the finished file's move", false, {},
       {{B::kMoving, ".tmp", ".tmp", Planted::kHardLinkToFile}}, 0, 10404, Left::kNothing},
      {"resumable, the data file beside the download's state", true,
       {{".tmp", Planted::kLinkToFile}, {".cfg", Planted::kOwnState}}, {}, 0, 200, Left::kDownload},
      {"resumable, the state beside a data file", true,
       {{".cfg", Planted::kLinkToState}, {".tmp", Planted::kOwnData}}, {}, 0, 200, Left::kDownload},
      {"resumable, every name", true, {{".tmp", Planted::kLinkToFile}, {".cfg", Planted::kLinkToState}}, {}, 0, 200,
       Left::kDownload},
      {"resumable, a hard link as the data file beside the download's state", true,
       {{".tmp", Planted::kHardLinkToFile}, {".cfg", Planted::kOwnState}}, {}, 0, 200, Left::kDownload},
      {"resumable, a hard link as the state beside a data file", true,
       {{".cfg", Planted::kHardLinkToState}, {".tmp", Planted::kOwnData}}, {}, 0, 200, Left::kDownload},
      {"resumable, the host's path itself", true, {{"", Planted::kLinkToFile}}, {}, 0, 200, Left::kDownload},
      {"resumable and failing, the data file", true,
       {{".tmp", Planted::kLinkToFile}, {".cfg", Planted::kOwnState}}, {}, 3, 408, Left::kHostsFile},
      {"resumable, a link raced in as the data file is made", true, {},
       {{B::kOpened, ".tmp", ".tmp", Planted::kLinkToFile}}, 0, 200, Left::kDownload},
      {"resumable, a hard link raced in as the data file is made", true, {},
       {{B::kOpened, ".tmp", ".tmp", Planted::kHardLinkToFile}}, 0, 200, Left::kDownload},
      {"resumable, a hard link raced in as the state is made", true, {},
       {{B::kOpened, ".cfg", ".cfg", Planted::kHardLinkToState}}, 0, 200, Left::kDownload},
      {"resumed, a hard link raced in at the data file once the kept state is read", true,
       {{".tmp", Planted::kOwnData}, {".cfg", Planted::kOwnState}},
       {{B::kOpened, ".cfg", ".tmp", Planted::kHardLinkToFile}}, 0, 200, Left::kDownload},
      {"resumable, a link raced in at the data file's move", true, {},
       {{B::kMoving, ".tmp", ".tmp", Planted::kLinkToFile}}, 0, 10404, Left::kNothing},
      {"resumable, a hard link raced in at the data file's move", true, {},
       {{B::kMoving, ".tmp", ".tmp", Planted::kHardLinkToFile}}, 0, 10404, Left::kNothing},
      {"resumable, another file swapped in at the data file's name at every try", true, {},
       {{B::kOpened, ".cfg", ".tmp", Planted::kSwappedData, true}}, 0, 10404, Left::kHostsFile},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(shared))
      std::filesystem::remove(entry.path());
    WriteBytes(target, "the host's own file");
    victims.Reset();
    PlantBeside(target, c.planted, victims);
    for (int i = 0; i < c.cuts; ++i)
      server_.object_store().AdjustNextDownload(
          [](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = 1000; });
    Json::Value options(Json::objectValue);
    options["task_id"] = "planted-" + std::to_string(n++);
    options["saveas_filepath"] = target;
    if (c.ranged)
      options["download_filesize"] = static_cast<Json::Int64>(kSize);
    Transfer& down = NewSink<Transfer>();
    {
      const RaceAt race(c.raced.empty() ? nullptr : &c.raced.front(), target, victims);
      yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
      ASSERT_TRUE(down.Wait());
      EXPECT_EQ(race.fired(), !c.raced.empty());
    }
    EXPECT_EQ(down.code, c.code);
    EXPECT_TRUE(FunctionDownloadCodes().Names(down.code)) << down.code << "\n" << FunctionDownloadCodes().comment();
    EXPECT_TRUE(victims.Unchanged());
    switch (c.left) {
      case Left::kDownload:
        EXPECT_TRUE(IsOwnRegularFile(target));
        EXPECT_TRUE(ReadAll(target) == content);
        break;
      case Left::kHostsFile:
        EXPECT_TRUE(IsOwnRegularFile(target));
        EXPECT_TRUE(ReadAll(target) == "the host's own file");
        break;
      case Left::kNothing:
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        break;
    }
  }
}

// A kept state whose count of stored bytes is more than its data file holds
// (forged, or damaged) is no place to go on from: the download starts over
// and the file comes whole, never with a hole of zeros. A count the data
// file does hold goes on from there.
TEST_F(UlkC, ResumeGoesOnOnlyFromBytesTheDataFileHolds) {
  constexpr int64_t kSize = 200000;
  constexpr int64_t kCut = 20000;
  const std::string content = RandomBytes(kSize, 5);
  ASSERT_TRUE(server_.object_store().Put("devbucket", "counted", content));
  const std::string url = store_url() + "/devbucket/counted";
  const std::string target = temp_.Append("counted.bin");
  struct Case {
    const char* what;
    int64_t count;  // written into the kept state
    int64_t first_start;  // where the next download's first request starts
  };
  const Case cases[] = {
      {"a count past the stored bytes", kSize - 1000, 0},
      {"a count within the stored bytes", kCut / 2, kCut / 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each of the three tries is cut short: at least kCut bytes are kept.
    for (int i = 0; i < 3; ++i)
      server_.object_store().AdjustNextDownload(
          [](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = kCut; });
    Json::Value options(Json::objectValue);
    options["saveas_filepath"] = target;
    options["download_filesize"] = static_cast<Json::Int64>(kSize);
    options["task_id"] = "counted-" + std::to_string(n++);
    Transfer& cut = NewSink<Transfer>();
    yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &cut, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
    ASSERT_TRUE(cut.Wait());
    ASSERT_EQ(cut.code, 408);
    ASSERT_TRUE(Exists(target + ".cfg"));
    // The count alone, as the range sink rewrites it: the rest of the state
    // (the store's validator among it) stays the download's own.
    WriteStoredCount(target + ".cfg", c.count);

    const size_t before = server_.object_store().http().request_count();
    options["task_id"] = "counted-" + std::to_string(n++);
    Transfer& down = NewSink<Transfer>();
    yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(down.Wait());
    EXPECT_EQ(down.code, 200);
    EXPECT_TRUE(ReadAll(target) == content);
    const auto requests = server_.object_store().http().requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(RangeStart(requests[before]), c.first_start);
    std::filesystem::remove(target);
  }
}

// The count of stored bytes a kept state holds; -1 without one.
int64_t StoredCountOf(const std::string& state) {
  const std::string bytes = ReadAll(state);
  if (bytes.size() < 8)
    return -1;
  uint64_t count = 0;
  for (int i = 7; i >= 0; --i)
    count = (count << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  return static_cast<int64_t>(count);
}

// A resumable download stopped part-way, then the object stored again under
// the same key with other bytes of the same size: the next download brings
// the whole new object, never the old bytes up to the stop and the new ones
// after it. The resume names the object it continues (If-Range with the
// store's ETag); the store, whose object changed, answers with the whole
// new one, and the download starts over. Both roads: a host's URL with its
// size, and a file message's attachment.
TEST_F(UlkC, AResumeGoesOnOnlyWithTheObjectItBegan) {
  constexpr int64_t kSize = 300000;
  struct Road {
    const char* what;
    bool message;
  };
  int n = 0;
  for (const Road& road : {Road{"download_ex with its size", false}, Road{"download_media of a file", true}}) {
    SCOPED_TRACE(road.what);
    const std::string object = "changing" + std::to_string(n);
    const std::string before = RandomBytes(kSize, 20 + n);
    const std::string after = RandomBytes(kSize, 40 + n);
    ASSERT_TRUE(server_.object_store().Put("devbucket", object, before));
    const std::string url = store_url() + "/devbucket/" + object;
    const std::string task = "changing-" + std::to_string(n++);
    const std::string target = temp_.Append(task + ".bin");
    Json::Value options(Json::objectValue);
    options["task_id"] = task;
    options["saveas_filepath"] = target;
    options["download_filesize"] = static_cast<Json::Int64>(kSize);
    Json::Value attach(Json::objectValue);
    attach["url"] = url;
    attach["md5"] = base::core::GetMD5(before);
    attach["size"] = static_cast<Json::Int64>(kSize);
    Json::Value message(Json::objectValue);
    message["msg_type"] = 6;
    message["msg_attach"] = WriteJson(attach);
    message["client_msg_id"] = task;
    message["talk_id"] = "bob";
    auto download = [&](Transfer& down) {
      if (road.message)
        yub_ulk_download_media(WriteJson(message).c_str(), OnDownload, &down, OnProgress, &down);
      else
        yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, OnProgress, &down, nullptr,
                            nullptr, nullptr, nullptr);
    };

    // A slow body, stopped once some of it is stored.
    server_.object_store().AdjustNextDownload([](testing_support::HttpReply& reply) {
      reply.chunk_size = 20000;
      reply.chunk_delay = std::chrono::milliseconds(100);
    });
    Transfer& stopped = NewSink<Transfer>();
    download(stopped);
    ASSERT_TRUE(testing_support::PollUntil([&] {
      std::lock_guard<std::mutex> hold(stopped.lock);
      for (const auto& step : stopped.progress)
        if (step.first > 0)
          return true;
      return stopped.completions > 0;
    }));
    if (road.message)
      yub_ulk_stop_download_media(WriteJson(message).c_str());
    else
      yub_ulk_stop_download_ex(task.c_str());
    ASSERT_TRUE(stopped.Wait());
    ASSERT_EQ(stopped.code, kYUBResDownloadStopped);
    const std::string path = road.message ? stopped.first : target;
    const int64_t kept = StoredCountOf(path + ".cfg");
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kSize);

    // The same key, other bytes of the same size.
    ASSERT_TRUE(server_.object_store().Put("devbucket", object, after));
    const size_t asked = server_.object_store().http().request_count();
    Transfer& again = NewSink<Transfer>();
    download(again);
    ASSERT_TRUE(again.Wait());
    EXPECT_EQ(again.code, 200);
    EXPECT_EQ(again.first, path);
    EXPECT_TRUE(ReadAll(path) == after) << "the old bytes up to " << kept << " and the new ones after them";
    EXPECT_FALSE(Exists(path + ".tmp"));
    EXPECT_FALSE(Exists(path + ".cfg"));
    // The resume named the object it went on with.
    const auto requests = server_.object_store().http().requests();
    const std::string object_path = UrlPath(url);
    bool named = false;
    for (size_t i = asked; i < requests.size(); ++i)
      if (requests[i].Path() == object_path && RangeStart(requests[i]) == kept)
        named = !requests[i].Header("If-Range").empty();
    EXPECT_TRUE(named);
  }
}

// A store that names no object (no ETag, no Last-Modified): a resumed
// attachment is checked, once whole, against the MD5 its message declares.
// Bytes of another object after the stored ones end with a code the header
// lists and leave nothing at the path or beside it; the same object's bytes
// land as ever.
TEST_F(AttachmentE2E, AResumeTheStoreNamesNoObjectForIsCheckedAgainstTheDeclaredMd5) {
  constexpr int64_t kSize = 300000;
  testing_support::HttpServer web;
  ASSERT_TRUE(web.Start());
  struct Case {
    const char* what;
    bool changed;  // other bytes after the stop
    int code;
  };
  const Case cases[] = {
      {"another object after the stop", true, kYUBResDownloadIncomplete},
      {"the same object", false, 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string route = "/plain" + std::to_string(n);
    const auto before = std::make_shared<const std::string>(RandomBytes(kSize, 60 + n));
    const auto after = std::make_shared<const std::string>(RandomBytes(kSize, 80 + n));
    // Every answer cut short: the download fails and keeps what it stored.
    testing_support::HttpReply cut = testing_support::HttpReply::Bytes(before);
    cut.drop_after_body_bytes = 50000;
    web.SetRoute(route, cut);
    Json::Value attach(Json::objectValue);
    attach["url"] = web.Url(route);
    attach["md5"] = base::core::GetMD5(*before);
    attach["size"] = static_cast<Json::Int64>(kSize);
    Json::Value message(Json::objectValue);
    message["msg_type"] = 6;
    message["msg_attach"] = WriteJson(attach);
    message["client_msg_id"] = "unnamed-" + std::to_string(n++);
    message["talk_id"] = "bob";
    Transfer& first = NewSink<Transfer>();
    yub_ulk_download_media(WriteJson(message).c_str(), OnDownload, &first, nullptr, nullptr);
    ASSERT_TRUE(first.Wait());
    ASSERT_EQ(first.code, 408);
    const std::string path = first.first;
    ASSERT_GT(StoredCountOf(path + ".cfg"), 0);

    web.SetRoute(route, testing_support::HttpReply::Bytes(c.changed ? after : before));
    const size_t asked = web.request_count();
    Transfer& again = NewSink<Transfer>();
    yub_ulk_download_media(WriteJson(message).c_str(), OnDownload, &again, nullptr, nullptr);
    ASSERT_TRUE(again.Wait());
    EXPECT_EQ(again.code, c.code);
    EXPECT_TRUE(FunctionDownloadCodes().Names(again.code)) << again.code << "\n" << FunctionDownloadCodes().comment();
    EXPECT_EQ(again.first, path);
    EXPECT_EQ(Exists(path), c.code == 200);
    if (c.code == 200) {
      EXPECT_TRUE(ReadAll(path) == *before);
    }
    EXPECT_FALSE(Exists(path + ".tmp"));
    EXPECT_FALSE(Exists(path + ".cfg"));
    // It went on from the stored bytes, once: a mismatch is not tried again.
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_GT(RangeStart(requests[asked]), 0);
  }
}

// A plain download (no known size) whose answer is cut short is tried
// again; a later try that brings a shorter object than the first answer
// announced is not the resource the download began: it ends with a code the
// header lists, the host's file as it was, not with 200 and the short file.
TEST_F(UlkC, APlainRetryOfAShorterObjectIsNoDownload) {
  constexpr size_t kAnnounced = 3 * 1000 * 1000;
  constexpr size_t kShorter = 100 * 1000;
  testing_support::HttpServer web;
  const auto whole = std::make_shared<const std::string>(RandomBytes(kAnnounced, 90));
  const auto shorter = std::make_shared<const std::string>(RandomBytes(kShorter, 91));
  auto answered = std::make_shared<std::map<std::string, int>>();
  auto lock = std::make_shared<std::mutex>();
  web.SetHandler([=](const testing_support::HttpRequestInfo& request) {
    int count = 0;
    {
      std::lock_guard<std::mutex> hold(*lock);
      count = (*answered)[request.Path()]++;
    }
    if (count > 0)
      return testing_support::HttpReply::Bytes(shorter);
    testing_support::HttpReply cut = testing_support::HttpReply::Bytes(whole);
    cut.drop_after_body_bytes = 200000;
    return cut;
  });
  ASSERT_TRUE(web.Start());
  struct Road {
    const char* what;
    bool message;
  };
  int n = 0;
  for (const Road& road : {Road{"download_ex", false}, Road{"download_media of an image", true}}) {
    SCOPED_TRACE(road.what);
    const std::string url = web.Url("/shrinking" + std::to_string(n));
    Transfer& down = NewSink<Transfer>();
    std::string target;
    if (road.message) {
      const std::string md5 = std::string(30, 'd') + std::to_string(10 + n);
      yub_ulk_download_media(AttachmentMessage(1, url, md5, "shrinking-" + std::to_string(n)).c_str(), OnDownload,
                             &down, nullptr, nullptr);
    } else {
      target = temp_.Append("shrinking.bin");
      std::ofstream(target, std::ios::binary) << "the host's own file";
      Json::Value options(Json::objectValue);
      options["saveas_filepath"] = target;
      yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    }
    ++n;
    ASSERT_TRUE(down.Wait());
    EXPECT_NE(down.code, 200);
    EXPECT_TRUE(FunctionDownloadCodes().Names(down.code)) << down.code << "\n" << FunctionDownloadCodes().comment();
    if (road.message) {
      ASSERT_FALSE(down.first.empty());
      EXPECT_FALSE(Exists(down.first));
    } else {
      EXPECT_TRUE(ReadAll(target) == "the host's own file");
    }
  }
}

// The two roads a host downloads an object of a known size by: a URL with
// its "download_filesize", and a file message's attachment with its "size"
// (and the MD5 it names). Each downloads `url` of `size` bytes; the code
// heard and the path the file is (or would be) at.
struct DeclaredRoad {
  const char* what;
  bool message;
};
constexpr DeclaredRoad kDeclaredRoads[] = {{"download_ex with its size", false}, {"download_media of a file", true}};

std::pair<int, std::string> DownloadDeclared(const DeclaredRoad& road, const std::string& url,
                                             int64_t size, const std::string& md5, const std::string& id,
                                             const std::string& target, Transfer& down) {
  if (road.message) {
    yub_ulk_download_media(AttachmentMessage(6, url, md5, id, size).c_str(), OnDownload, &down, nullptr, nullptr);
  } else {
    Json::Value options(Json::objectValue);
    options["task_id"] = id;
    options["saveas_filepath"] = target;
    options["download_filesize"] = static_cast<Json::Int64>(size);
    yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
  }
  EXPECT_TRUE(down.Wait());
  return {down.code, road.message ? down.first : target};
}

// A download of a known size is 200 only when its body ended where the
// answer said it ends (its Content-Length, the chunked end, a 206's range)
// and the object is of that size. An object longer than declared whose
// answer names no length (chunked, or ended by the close), a 206 that
// announces another total or runs past its own range, and a body shorter
// than declared each end with a code the header lists and leave nothing at
// the path; the whole object lands however its end is told.
TEST_F(UlkC, AKnownSizeIs200OnlyForTheWholeObjectOfThatSize) {
  constexpr int64_t kDeclared = 100000;
  using BodyEnd = testing_support::HttpReply::BodyEnd;
  struct Case {
    const char* what;
    int64_t sent;  // body bytes the answer carries
    int status;
    BodyEnd end;
    const char* range;  // a 206's Content-Range
    int code;
  };
  const Case cases[] = {
      {"twice as long, chunked", 2 * kDeclared, 200, BodyEnd::kChunked, "", 413},
      {"twice as long, ended by the close", 2 * kDeclared, 200, BodyEnd::kClose, "", 413},
      {"a 206 announcing twice the total", kDeclared, 206, BodyEnd::kLength, "bytes 0-99999/200000", 413},
      {"a 206 whose body runs past its range", kDeclared, 206, BodyEnd::kChunked, "bytes 0-49999/100000",
       kYUBResDownloadIncomplete},
      {"half, chunked", kDeclared / 2, 200, BodyEnd::kChunked, "", kYUBResDownloadIncomplete},
      {"half, a 206 announcing that total", kDeclared / 2, 206, BodyEnd::kLength, "bytes 0-49999/50000",
       kYUBResDownloadIncomplete},
      {"whole, chunked", kDeclared, 200, BodyEnd::kChunked, "", 200},
      {"whole, ended by the close", kDeclared, 200, BodyEnd::kClose, "", 200},
      {"whole, a 206 of all of it", kDeclared, 206, BodyEnd::kLength, "bytes 0-99999/100000", 200},
  };
  testing_support::HttpServer web;
  std::vector<std::shared_ptr<const std::string>> bodies;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    bodies.push_back(std::make_shared<const std::string>(RandomBytes(c.sent, 200 + static_cast<uint32_t>(i))));
    testing_support::HttpReply reply = testing_support::HttpReply::Framed(c.status, bodies.back(), c.end, c.range);
    // The declared bytes go out before a pause: the HTTP client takes a body
    // past them in a piece of its own, as from a slow or distant store.
    reply.chunk_size = kDeclared;
    reply.chunk_delay = std::chrono::milliseconds(200);
    web.SetRoute("/end" + std::to_string(i), reply);
  }
  ASSERT_TRUE(web.Start());
  for (const DeclaredRoad& road : kDeclaredRoads) {
    SCOPED_TRACE(road.what);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      const std::string id = std::string(road.message ? "media-end-" : "ex-end-") + std::to_string(i);
      Transfer& down = NewSink<Transfer>();
      const auto [code, path] = DownloadDeclared(road, web.Url("/end" + std::to_string(i)), kDeclared,
                                                 base::core::GetMD5(id), id, temp_.Append(id + ".bin"), down);
      EXPECT_EQ(code, c.code);
      EXPECT_TRUE(FunctionDownloadCodes().Names(code)) << code << "\n" << FunctionDownloadCodes().comment();
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(Exists(path), c.code == 200);
      if (c.code == 200) {
        EXPECT_TRUE(ReadAll(path) == *bodies[i]);
        EXPECT_FALSE(Exists(path + ".tmp"));
        EXPECT_FALSE(Exists(path + ".cfg"));
      }
    }
  }
}

// A Last-Modified names the object only when it is at least a second older
// than its answer's Date: an object stored again within that second keeps
// it. A download cut short, whose object is then stored again within the
// second, never ends 200 with the old bytes up to the cut and the new ones
// after it: a resume goes on only with a strong validator, or checks the MD5
// a message declares once the file is whole. So the URL's download starts
// over and brings the new object whole, and the attachment's resume ends
// with a code the header lists and nothing at its path. A Last-Modified a
// second older than its Date names the object, and the resume goes on from
// the stored bytes with it.
TEST_F(UlkC, ALastModifiedInItsDatesSecondResumesNothing) {
  constexpr int64_t kSize = 200000;
  constexpr size_t kCut = 50000;
  const char kModified[] = "Wed, 16 Dec 2026 10:00:00 GMT";
  struct Expect {
    int code;
    bool resumes;  // the try after the cut asks from the stored bytes on
    bool named;    // and names the object by its Last-Modified
  };
  struct Case {
    const char* what;
    const char* date;  // of every answer
    bool stored_again;
    Expect url;
    Expect media;
  };
  const Case cases[] = {
      {"a Last-Modified in its Date's second, stored again within it", kModified, true, {200, false, false},
       {kYUBResDownloadIncomplete, true, false}},
      {"a Last-Modified a second before its Date", "Wed, 16 Dec 2026 10:00:01 GMT", false, {200, true, true},
       {200, true, true}},
  };
  testing_support::HttpServer web;
  struct Route {
    std::shared_ptr<const std::string> before, after;
    const char* date = nullptr;
    int answered = 0;
  };
  auto routes = std::make_shared<std::map<std::string, Route>>();
  auto lock = std::make_shared<std::mutex>();
  web.SetHandler([=](const testing_support::HttpRequestInfo& request) {
    std::lock_guard<std::mutex> hold(*lock);
    auto found = routes->find(request.Path());
    if (found == routes->end())
      return testing_support::HttpReply::Text(404, "no such object");
    Route& route = found->second;
    // The first answer is cut short; the object is stored again (or not)
    // before the next, in the same second as the first.
    const bool first = route.answered++ == 0;
    testing_support::HttpReply reply = testing_support::HttpReply::Bytes(first ? route.before : route.after);
    reply.headers.emplace_back("Last-Modified", kModified);
    reply.headers.emplace_back("Date", route.date);
    if (first)
      reply.drop_after_body_bytes = kCut;
    return reply;
  });
  ASSERT_TRUE(web.Start());
  int n = 0;
  for (const DeclaredRoad& road : kDeclaredRoads) {
    SCOPED_TRACE(road.what);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Expect& expect = road.message ? c.media : c.url;
      const std::string path = "/modified" + std::to_string(n);
      const auto before = std::make_shared<const std::string>(RandomBytes(kSize, 300 + n));
      const auto after = c.stored_again ? std::make_shared<const std::string>(RandomBytes(kSize, 400 + n)) : before;
      {
        std::lock_guard<std::mutex> hold(*lock);
        (*routes)[path] = Route{before, after, c.date, 0};
      }
      const std::string id = "modified-" + std::to_string(n++);
      const size_t asked = web.request_count();
      Transfer& down = NewSink<Transfer>();
      const auto [code, file] = DownloadDeclared(road, web.Url(path), kSize, base::core::GetMD5(*before), id,
                                                 temp_.Append(id + ".bin"), down);
      EXPECT_EQ(code, expect.code);
      EXPECT_TRUE(FunctionDownloadCodes().Names(code)) << code << "\n" << FunctionDownloadCodes().comment();
      ASSERT_FALSE(file.empty());
      EXPECT_EQ(Exists(file), expect.code == 200);
      if (expect.code == 200) {
        EXPECT_TRUE(ReadAll(file) == *after) << "the old bytes up to " << kCut << " and the new ones after them";
      }
      const auto requests = web.requests();
      ASSERT_GE(requests.size(), asked + 2);
      const testing_support::HttpRequestInfo& second = requests[asked + 1];
      EXPECT_EQ(RangeStart(second) > 0, expect.resumes) << second.Header("Range");
      EXPECT_EQ(second.Header("If-Range"), expect.named ? kModified : "");
    }
  }
}

// The attachments the library downloads into the user folder itself (a
// received message's, a thumbnail) go the same road: links planted at the
// names beside an attachment's path are never followed either.
TEST_F(AttachmentE2E, LinksPlantedBesideItsPathAreNeverFollowed) {
  constexpr int64_t kSize = 300000;
  const std::string file = MakeFile("planted.bin", kSize);
  Transfer& up = NewSink<Transfer>();
  const std::string url = Upload(file, "{}", up);
  ASSERT_EQ(up.code, 200);
  const Victims victims(temp_.Append("victim"), url, kSize);
  struct Case {
    const char* what;
    int type;  // 1 image (size unknown), 6 file (size known: resumable)
    PlantedNames planted;
  };
  const Case cases[] = {
      {"image", 1, {{".tmp.download", Planted::kLinkToFile}, {".tmp", Planted::kLinkToFile}}},
      {"file", 6, {{".tmp", Planted::kLinkToFile}, {".cfg", Planted::kOwnState}}},
      {"image, hard links", 1, {{".tmp.download", Planted::kHardLinkToFile}, {".tmp", Planted::kHardLinkToFile}}},
      {"file, a hard link as its data", 6, {{".tmp", Planted::kHardLinkToFile}, {".cfg", Planted::kOwnState}}},
      {"file, a hard link as its state", 6, {{".cfg", Planted::kHardLinkToState}, {".tmp", Planted::kOwnData}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string md5 = std::string(30, 'e') + std::to_string(10 + n++);
    auto download = [&](const std::string& from) {
      Json::Value attach(Json::objectValue);
      attach["url"] = from;
      attach["md5"] = md5;
      attach["size"] = static_cast<Json::Int64>(kSize);
      Json::Value message(Json::objectValue);
      message["msg_type"] = c.type;
      message["msg_attach"] = WriteJson(attach);
      message["client_msg_id"] = std::string("planted-") + c.what;
      message["talk_id"] = "bob";
      Transfer& down = NewSink<Transfer>();
      yub_ulk_download_media(WriteJson(message).c_str(), OnDownload, &down, nullptr, nullptr);
      EXPECT_TRUE(down.Wait());
      return std::make_pair(down.code, down.first);
    };
    // A missing object tells the attachment's path, where the links go.
    const auto [missing, path] = download(store_url() + "/devbucket/missing");
    ASSERT_EQ(missing, 404);
    ASSERT_FALSE(path.empty());
    victims.Reset();
    PlantBeside(path, c.planted, victims);
    const auto [code, landed] = download(url);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(landed, path);
    EXPECT_TRUE(victims.Unchanged());
    EXPECT_TRUE(IsOwnRegularFile(path));
    EXPECT_EQ(Md5(path), Md5(file));
  }
}


// Whatever a host names as an upload's source, with quick transfer on (the
// digest read first, on the manager's thread) and off (on the engine's):
// anything but a regular file is answered once, with a code the header
// lists, without a read that waits for ever and without taking a token of
// its scene; every upload and resumable download asked after it is still
// answered, and cleanup2 returns.
class UlkSources : public UlkC, public testing::WithParamInterface<bool> {
 protected:
  // The tokens core 0 holds of the scene a host's upload takes by default.
  static int DefaultSceneTokens() {
    auto* misc = base::core::ServiceOf<yub::service::MiscService>(yub::service::IYubCore_Get());
    return misc ? misc->token_cache().GetTokenCount(yub::service::kPROFILE_TOKEN_TAG) : -1;
  }
  void TearDown() override {
    yub_ulk_set_quick_trans(1);
    UlkC::TearDown();
  }
};

TEST_P(UlkSources, EachIsAnsweredOnceAndNoneHoldsTheLaterTransfers) {
  const bool quick = GetParam();
  yub_ulk_set_quick_trans(quick ? 1 : 0);
  const std::string content = RandomBytes(70000, 7);
  std::vector<Transfer*> answered_once;
  int task = 0;
  auto upload = [&](const std::string& path) -> Transfer& {
    Transfer& up = NewSink<Transfer>();
    answered_once.push_back(&up);
    const std::string options = R"({"task_id":"source-)" + std::to_string(++task) + R"("})";
    yub_ulk_upload_ex(path.c_str(), options.c_str(), OnUpload, &up, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    EXPECT_TRUE(up.Wait());
    return up;
  };
  std::string url;
  for (const auto& row : testing_support::kHostSources) {
    SCOPED_TRACE(row.what);
    testing_support::HostSource source(row.kind, temp_.path(), "source" + std::to_string(task), content);
    const int tokens = DefaultSceneTokens();
    Transfer& up = upload(source.path());
    EXPECT_EQ(up.code, row.regular ? 200 : kYUBResUploadError);
    if (!row.regular) {
      EXPECT_EQ(DefaultSceneTokens(), tokens);
    }
    EXPECT_TRUE(UploadCodes().Names(up.code)) << up.code << " not in: " << UploadCodes().comment();
    // The transfers asked for afterwards are not held behind it.
    Transfer& later = upload(MakeFile("later.bin", 3000));
    EXPECT_EQ(later.code, 200);
    if (row.regular)
      url = up.first;
  }
  ASSERT_FALSE(url.empty());
  const std::string target = temp_.Append("source_down.bin");
  Json::Value options(Json::objectValue);
  options["saveas_filepath"] = target;
  options["download_filesize"] = static_cast<Json::Int64>(content.size());
  Transfer& down = NewSink<Transfer>();
  answered_once.push_back(&down);
  yub_ulk_download_ex(url.c_str(), WriteJson(options).c_str(), OnDownload, &down, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr);
  ASSERT_TRUE(down.Wait());
  EXPECT_EQ(down.code, 200);
  EXPECT_EQ(ReadAll(target), content);

  auto cleaned = std::make_shared<std::atomic<bool>>(false);
  std::thread([cleaned] {
    yub_client_cleanup2(nullptr);
    cleaned->store(true);
  }).detach();
  ASSERT_TRUE(testing_support::PollUntil([&] { return cleaned->load(); }));
  SetLogined(false);
  for (Transfer* transfer : answered_once)
    EXPECT_EQ(transfer->completions, 1);
}

INSTANTIATE_TEST_SUITE_P(QuickTransfer, UlkSources, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace ulk_test
