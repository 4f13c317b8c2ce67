// Document transcoding as a host drives it, against the development server:
// a document uploaded through the object-storage functions gets its id from
// the server, the server's result arrives through the registered notice and
// its pages are downloadable from the URLs the family builds; records are
// read one by one and by page (merged with the local upload log) and deleted.
#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_doctrans_service.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_sdk.h"

namespace doctrans_test {
namespace {

// What one callback kind received, in order.
struct Answers {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> got;
  std::vector<std::pair<int64_t, int64_t>> progress;
  std::string upload_json;

  void Add(int code, const char* text) {
    std::lock_guard<std::mutex> hold(lock);
    got.emplace_back(code, text ? text : "(null)");
    changed.notify_all();
  }
  // The n-th answer (1-based), waited for.
  std::pair<int, std::string> Wait(size_t n = 1) {
    std::unique_lock<std::mutex> hold(lock);
    if (!changed.wait_for(hold, std::chrono::seconds(30), [&] { return got.size() >= n; }))
      return {-1, "no answer"};
    return got[n - 1];
  }
};

Answers* Of(const void* user_data) { return const_cast<Answers*>(static_cast<const Answers*>(user_data)); }

void OnResult(int code, const char* json, const void* ud) { Of(ud)->Add(code, json); }
void OnUpload(int code, const char* url, const char* json, const void* ud) {
  {
    std::lock_guard<std::mutex> hold(Of(ud)->lock);
    Of(ud)->upload_json = json ? json : "";
  }
  Of(ud)->Add(code, url);
}
void OnProgress(int64_t done, int64_t total, const char*, const void* ud) {
  std::lock_guard<std::mutex> hold(Of(ud)->lock);
  Of(ud)->progress.emplace_back(done, total);
}
void OnDownload(int code, const char* path, const char*, const char*, const char*, const void* ud) {
  Of(ud)->Add(code, path);
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

std::string Take(char* text) {
  std::string copy = text ? text : "(null)";
  yub_global_free_str_buf(text);
  return copy;
}

std::string MakeFileIn(const std::string& path) {
  std::ofstream(path, std::ios::binary) << "document";
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class DocTransE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_TRUE(InitWithServer());
    yub_doctrans_reg_notify_cb(nullptr, OnResult, &notices_);
    ASSERT_TRUE(host_.LoginAndWait("alice"));
  }

  testing_support::DevDocTransService& docs() { return *server_.find_service<testing_support::DevDocTransService>(); }

  std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = temp_.Append(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string Options(int source_type, int pic_type, const std::string& name = "deck") {
    Json::Value options(Json::objectValue);
    options["upload_type"] = 1;
    options["name"] = name;
    options["source_type"] = source_type;
    options["pic_type"] = pic_type;
    options["doc_trans_ext"] = "lesson 1";
    return Json::writeString(Json::StreamWriterBuilder(), options);
  }

  // Uploads `path` as a document; the completion (code, URL).
  std::pair<int, std::string> Upload(const std::string& path, const std::string& options, Answers& upload) {
    yub_ulk_upload_ex(path.c_str(), options.c_str(), OnUpload, &upload, OnProgress, &upload, nullptr, nullptr,
                      nullptr, nullptr);
    return upload.Wait();
  }

  // Uploads a PDF of `bytes`; its document id.
  std::string UploadPdf(const std::string& name, const std::string& bytes) {
    Answers& upload = NewSink<Answers>();
    const auto done = Upload(MakeFile(name, bytes), Options(3, 10, name), upload);
    EXPECT_EQ(done.first, 200);
    return Parse(upload.upload_json)["res_id"].asString();
  }

  Json::Value Info(const std::string& id) {
    Answers& answer = NewSink<Answers>();
    yub_doctrans_get_info(id.c_str(), nullptr, OnResult, &answer);
    const auto got = answer.Wait();
    EXPECT_EQ(got.first, 200) << id;
    return Parse(got.second);
  }

  Json::Value List(const std::string& last, int limit) {
    Answers& answer = NewSink<Answers>();
    yub_doctrans_get_info_list(last.c_str(), limit, "", OnResult, &answer);
    const auto got = answer.Wait();
    EXPECT_EQ(got.first, 200);
    return Parse(got.second);
  }

  std::string Download(const std::string& url, const std::string& name) {
    Answers& answer = NewSink<Answers>();
    const std::string target = temp_.Append(name);
    Json::Value options(Json::objectValue);
    options["saveas_filepath"] = target;
    yub_ulk_download_ex(url.c_str(), Json::writeString(Json::StreamWriterBuilder(), options).c_str(), OnDownload,
                        &answer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(answer.Wait().first, 200) << url;
    return ReadFile(target);
  }

  Answers notices_;
  testing_support::LoginHost host_;
};

TEST_F(DocTransE2E, UploadThenTheServersPagesThenInfoListAndDelete) {
  const std::string bytes(70000, 'd');
  const std::string path = MakeFile("deck.pdf", bytes);
  Answers& upload = NewSink<Answers>();
  const auto done = Upload(path, Options(3, 10), upload);
  ASSERT_EQ(done.first, 200);
  const std::string id = Parse(upload.upload_json)["res_id"].asString();
  ASSERT_EQ(docs().ids("alice"), std::vector<std::string>{id});
  {
    std::lock_guard<std::mutex> hold(upload.lock);
    ASSERT_FALSE(upload.progress.empty());
    // The first report comes with the token, before any byte went out.
    EXPECT_EQ(upload.progress.front(), std::make_pair(int64_t{0}, static_cast<int64_t>(bytes.size())));
  }
  // The token request carried the document's name, types, size and extension.
  const auto requests = server_.requests(6, testing_support::DevDocTransService::kToken);
  ASSERT_EQ(requests.size(), 1u);
  for (const char* field : {"deck", "lesson 1", "70000"})
    EXPECT_NE(requests[0].body.find(field), std::string::npos) << field;

  // The server finishes: the notice, then pages at the URLs the family builds.
  ASSERT_TRUE(docs().Finish(server_, id, 3, 2));
  const auto notice = notices_.Wait();
  ASSERT_EQ(notice.first, 200);
  const Json::Value pushed = Parse(notice.second);
  EXPECT_EQ(pushed["id"].asString(), id);
  EXPECT_EQ(pushed["name"].asString(), "deck");
  EXPECT_EQ(pushed["state"].asInt(), testing_support::DevDocTransService::kStateDone);
  EXPECT_EQ(pushed["page_num"].asInt(), 3);
  EXPECT_EQ(pushed["size"].asUInt64(), bytes.size());
  EXPECT_EQ(pushed["source_type"].asInt(), 3);
  EXPECT_EQ(pushed["pic_type"].asInt(), 10);
  EXPECT_EQ(pushed["ext"].asString(), "lesson 1");
  // A push is shown without its upload log.
  EXPECT_EQ(pushed["upload_status"].asInt(), 0);
  EXPECT_EQ(pushed["file_path"].asString(), "");
  ASSERT_EQ(pushed["pic_info"].size(), 1u);
  EXPECT_EQ(pushed["pic_info"][0]["quality"].asInt(), 2);
  EXPECT_EQ(pushed["pic_info"][0]["width"].asInt(), 800);
  EXPECT_EQ(pushed["pic_info"][0]["height"].asInt(), 600);

  const std::string prefix = pushed["url_prefix"].asString();
  const std::string source = Take(yub_doctrans_get_source_file_url(prefix.c_str(), kYUBDocTranscodingFileTypePDF));
  EXPECT_EQ(source, done.second.substr(0, done.second.find('?')));
  EXPECT_EQ(Download(source, "source.pdf"), bytes);
  for (int page = 1; page <= 3; ++page) {
    const std::string url = Take(yub_doctrans_get_page_url(prefix.c_str(), kYUBDocTranscodingImageTypeJPG, 2, page));
    EXPECT_EQ(url, prefix + "_2_" + std::to_string(page) + ".jpg");
    EXPECT_EQ(Download(url, "page" + std::to_string(page) + ".jpg"), "page " + std::to_string(page) + " of " + id);
  }

  // One record, merged with the upload log of this device.
  const Json::Value info = Info(id);
  EXPECT_EQ(info["id"].asString(), id);
  EXPECT_EQ(info["page_num"].asInt(), 3);
  EXPECT_EQ(info["upload_status"].asInt(), 3);
  EXPECT_EQ(info["file_path"].asString(), path);

  const Json::Value page = List("", 10);
  EXPECT_EQ(page["count"].asInt(), 1);
  ASSERT_EQ(page["infos"].size(), 1u);
  EXPECT_EQ(page["infos"][0]["file_path"].asString(), path);

  Answers& deleted = NewSink<Answers>();
  yub_doctrans_del_info(id.c_str(), nullptr, OnResult, &deleted);
  EXPECT_EQ(deleted.Wait(), std::make_pair(200, std::string()));
  EXPECT_TRUE(docs().ids("alice").empty());
  Answers& gone = NewSink<Answers>();
  yub_doctrans_get_info(id.c_str(), nullptr, OnResult, &gone);
  EXPECT_EQ(gone.Wait(), std::make_pair(404, std::string()));
}

TEST_F(DocTransE2E, PagesOfRecordsEachLogServingItsOwnDocument) {
  const std::string first = UploadPdf("a.pdf", "first");
  const std::string second = UploadPdf("b.pdf", "second document");
  const std::string third = UploadPdf("c.pdf", "third");
  // A record in this state is shown without its upload log, even though one exists.
  ASSERT_TRUE(docs().SetState(second, 4));

  const Json::Value all = List("", 10);
  EXPECT_EQ(all["count"].asInt(), 3);
  ASSERT_EQ(all["infos"].size(), 3u);
  const struct {
    std::string id;
    int status;
    std::string path;
  } want[] = {{first, 3, temp_.Append("a.pdf")}, {second, 0, ""}, {third, 3, temp_.Append("c.pdf")}};
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(all["infos"][i]["id"].asString(), want[i].id);
    EXPECT_EQ(all["infos"][i]["upload_status"].asInt(), want[i].status);
    EXPECT_EQ(all["infos"][i]["file_path"].asString(), want[i].path);
  }
  EXPECT_EQ(Info(second)["file_path"].asString(), "");
  EXPECT_EQ(Info(third)["file_path"].asString(), temp_.Append("c.pdf"));

  // After the first record, at most one.
  const Json::Value next = List(first, 1);
  ASSERT_EQ(next["infos"].size(), 1u);
  EXPECT_EQ(next["infos"][0]["id"].asString(), second);
  // Past the end: no "infos" key.
  EXPECT_FALSE(List(third, 5).isMember("infos"));
  // Every record in that state: answered without a lookup.
  ASSERT_TRUE(docs().SetState(first, 4));
  ASSERT_TRUE(docs().SetState(third, 4));
  const Json::Value unlooked = List("", 10);
  ASSERT_EQ(unlooked["infos"].size(), 3u);
  for (const Json::Value& record : unlooked["infos"])
    EXPECT_EQ(record["file_path"].asString(), "");
}

// The upload options' integers: one the integer reader refuses (a fraction,
// a flag, a text, a number out of range) is answered 10414 once, before any
// request; an integral one (3.0) uploads.
TEST_F(DocTransE2E, UploadOptionIntegersOfAnotherKindAreRefused) {
  const std::string pdf = MakeFile("deck.pdf", "bytes");
  std::vector<Answers*> refused;
  for (const char* key : {"upload_type", "source_type", "pic_type", "low_limit", "low_time", "timeout"}) {
    for (const char* value : {"1.5", "0.9", "true", "\"1\"", "1e300"}) {
      SCOPED_TRACE(std::string(key) + " " + value);
      Json::Value options = Parse(Options(3, 10));
      options[key] = Parse(value);
      Answers& upload = NewSink<Answers>();
      refused.push_back(&upload);
      EXPECT_EQ(Upload(pdf, Json::writeString(Json::StreamWriterBuilder(), options), upload).first, 10414);
    }
  }
  EXPECT_TRUE(server_.requests(6, testing_support::DevDocTransService::kToken).empty());
  EXPECT_TRUE(docs().ids("alice").empty());

  Json::Value options = Parse(Options(3, 10));
  options["source_type"] = 3.0;
  Answers& upload = NewSink<Answers>();
  EXPECT_EQ(Upload(pdf, Json::writeString(Json::StreamWriterBuilder(), options), upload).first, 200);
  EXPECT_EQ(docs().ids("alice").size(), 1u);
  // Answers come in order on the core thread: each refusal came once.
  for (Answers* answers : refused) {
    std::lock_guard<std::mutex> hold(answers->lock);
    EXPECT_EQ(answers->got.size(), 1u);
  }
}

// A document the server cannot take ends with a listed code and no
// request: 10414 for types that are none of the listed ones or absent (a
// document with no readable fields), 10404 for a file that cannot be read.
TEST_F(DocTransE2E, JobsTheServerCannotTakeEndWithAListedCodeAndNoRequest) {
  const std::string pdf = MakeFile("ok.pdf", "bytes");
  const std::string empty = MakeFile("empty.pdf", "");
  const struct {
    const char* what;
    std::string path;
    std::string options;
    int code;
  } cases[] = {
      {"picture type 12", pdf, Options(3, 12), 10414},
      {"source type 0", pdf, Options(0, 10), 10414},
      {"no readable fields", pdf, R"({"upload_type":1})", 10414},
      {"fields of other names", pdf, R"({"upload_type":1,"type":3,"picture":10,"name":"deck"})", 10414},
      {"empty file", empty, Options(3, 10), 10404},
      {"missing file", temp_.Append("missing.pdf"), Options(1, 11), 10404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answers& upload = NewSink<Answers>();
    EXPECT_EQ(Upload(c.path, c.options, upload).first, c.code);
  }
  EXPECT_TRUE(server_.requests(6, testing_support::DevDocTransService::kToken).empty());

  // A refused token request ends with the server's code, and nothing is
  // uploaded.
  server_.Refuse(6, testing_support::DevDocTransService::kToken, 500, 1);
  Answers& refused = NewSink<Answers>();
  EXPECT_EQ(Upload(pdf, Options(3, 10), refused).first, 500);
  EXPECT_TRUE(docs().ids("alice").empty());
  // A token answer without a document id ends as an upload without a token.
  server_.AnswerRaw(6, testing_support::DevDocTransService::kToken, std::string("\x00\x00", 2), 1);
  Answers& no_id = NewSink<Answers>();
  EXPECT_EQ(Upload(pdf, Options(3, 10), no_id).first, 10508);
}

TEST_F(DocTransE2E, FailuresReachTheHostWithTheServersCode) {
  server_.Refuse(6, testing_support::DevDocTransService::kList, 500, 1);
  Answers& list = NewSink<Answers>();
  yub_doctrans_get_info_list(nullptr, 10, nullptr, OnResult, &list);
  EXPECT_EQ(list.Wait(), std::make_pair(500, std::string()));

  Answers& del = NewSink<Answers>();
  yub_doctrans_del_info("unknown", nullptr, OnResult, &del);
  EXPECT_EQ(del.Wait(), std::make_pair(404, std::string()));

  // Unreadable answers are dropped with a log; the request ends as failed.
  server_.AnswerRaw(6, testing_support::DevDocTransService::kInfo, "\xff\xff\xff", 1);
  Answers& info = NewSink<Answers>();
  yub_doctrans_get_info("x", nullptr, OnResult, &info);
  EXPECT_NE(info.Wait().first, 200);
  EXPECT_EQ(info.Wait().second, "");

  // After logout the requests are answered at once as not logged in. (A
  // request that races the logout itself is another case: it must hear one
  // answer too, but not necessarily this one.)
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  Answers& after = NewSink<Answers>();
  yub_doctrans_get_info("x", nullptr, OnResult, &after);
  yub_doctrans_get_info_list("", 1, nullptr, OnResult, &after);
  yub_doctrans_del_info("x", nullptr, OnResult, &after);
  for (size_t n = 1; n <= 3; ++n)
    EXPECT_EQ(after.Wait(n), std::make_pair(20001, std::string())) << n;
}

TEST_F(DocTransE2E, HostileRecordsArriveAsWhatCanBeRead) {
  const testing_support::WireBag hostile = {
      {1, std::string("id\0\xff\\\"", 6)},
      {4, "-1"},
      {6, "not a number"},
      {9, "99999999999999999999"},
      {10, std::string(100000, '[') + std::string(100000, ']')},
      {11, std::string(1 << 16, '\xfe')},
  };
  ASSERT_EQ(server_.PushToAccount("alice", testing_support::DevPushFrame(6, 8, testing_support::WriteBag(hostile))),
            1);
  const auto notice = notices_.Wait();
  ASSERT_EQ(notice.first, 200);
  const Json::Value record = Parse(notice.second);
  ASSERT_TRUE(record.isObject()) << notice.second.substr(0, 200);
  // Text that is not UTF-8 comes out replaced, the rest as it was.
  EXPECT_EQ(record["id"].asString(), std::string("id\0\xef\xbf\xbd\\\"", 8));
  EXPECT_FALSE(record.isMember("pic_info"));
  // The library is still there for the next request.
  Answers& next = NewSink<Answers>();
  yub_doctrans_get_info_list("", 1, nullptr, OnResult, &next);
  EXPECT_EQ(next.Wait().first, 200);
}

// Initialised, never logged in: there is no misc service to ask.
class DocTransBeforeLogin : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_TRUE(InitWithServer());
  }
};

TEST_F(DocTransBeforeLogin, RequestsAreAnsweredAsNotLoggedIn) {
  Answers& answers = NewSink<Answers>();
  yub_doctrans_get_info("x", nullptr, OnResult, &answers);
  yub_doctrans_get_info_list("", 1, nullptr, OnResult, &answers);
  yub_doctrans_del_info("x", nullptr, OnResult, &answers);
  for (size_t n = 1; n <= 3; ++n)
    EXPECT_EQ(answers.Wait(n), std::make_pair(20001, std::string())) << n;
  Answers& upload = NewSink<Answers>();
  yub_ulk_upload_ex(MakeFileIn(temp_.Append("a.pdf")).c_str(), R"({"upload_type":1,"source_type":3,"pic_type":10})",
                    OnUpload, &upload, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(upload.Wait().first, 20001);
  EXPECT_TRUE(server_.requests(6, testing_support::DevDocTransService::kToken).empty());
}

TEST_F(DocTransE2E, UrlBuildersOfTheCInterface) {
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {Take(yub_doctrans_get_source_file_url("p", 2)), "p.pptx"},
      {Take(yub_doctrans_get_source_file_url("p", 4)), ""},
      {Take(yub_doctrans_get_source_file_url(nullptr, 1)), ".ppt"},
      {Take(yub_doctrans_get_page_url("p", 11, 2, 5)), "p_2_5.png"},
      {Take(yub_doctrans_get_page_url("p", 12, 2, 5)), ""},
      {Take(yub_doctrans_get_page_url(nullptr, 10, 0, 1)), "_0_1.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace doctrans_test
