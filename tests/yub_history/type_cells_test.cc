/*
 * Checks the type cells, which turn a received message or a stored history row into the JSON the
 * host gets and hand back a follow-up function that asks for downloads. The fixture replaces the
 * download, sending and status hooks with recorders, so a test runs the follow-up and then reads
 * what was asked for, with nothing fetched. Whether a download is asked for depends on the message
 * type, the URL, the files already on disk and settings in shared singletons, which the tests
 * change and must put back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "tests/support/scoped_core_zero.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/talk/talk_type_cell.h"

namespace {

using yub::ITalkTypeCell;

struct Download {
  std::string path;
  std::string url;
  // The message handed over with the request; for a thumbnail its msg_attach already carries the
  // thumbnail's URL.
  Json::Value msg;
};

// Keeps the cell settings and hooks of one test and puts them back after.
class TypeCells : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole config is copied, but TearDown puts back only the four fields it names; a test
    // that changes another one must add it there.
    saved_config_ = *config();
    yub::TypeCellHooks hooks;
    hooks.download = [this](const Json::Value& msg, const std::string& path, const std::string& url) {
      downloads_.push_back({path, url, msg});
    };
    hooks.is_msg_sending = [this](const std::string& id) { return id == sending_; };
    hooks.set_status = [this](const std::string& id, int32_t status) { statuses_.emplace_back(id, status); };
    yub::SetTypeCellHooks(hooks);
  }
  void TearDown() override {
    // The hooks hold this fixture's address, so empty ones must take their place before it is
    // destroyed.
    yub::SetTypeCellHooks(yub::TypeCellHooks());
    auto* c = config();
    c->preload_attach_ = saved_config_.preload_attach_;
    c->preload_image_quality_ = saved_config_.preload_image_quality_;
    c->preload_image_resize_ = saved_config_.preload_image_resize_;
    c->animated_image_thumbnail_enabled_ = saved_config_.animated_image_thumbnail_enabled_;
  }
  static base::core::GlobalConfig* config() { return base::core::GlobalConfig::GetInstance(); }

  yub::service::ReceiveMsgParam Received(int type, const std::string& attach) {
    base::core::Property p;
    p.put_string(yub::kTalkTagToType, "0");
    p.put_string(yub::kTalkTagToAccid, "me");
    p.put_string(yub::kTalkTagFromId, "peer");
    p.put_uint32(yub::kTalkTagMsgType, type);
    p.put_string(yub::kTalkTagAttach, attach);
    p.put_string(yub::kTalkTagClientMsgId, "c1");
    return yub::service::ReceiveMsgParam(p);
  }

  // Declared ahead of the other members, so the core is up before SetUp runs and goes down after
  // them.
  testing_support::ScopedCoreZero core_{"me"};
  base::core::GlobalConfig saved_config_;
  std::vector<Download> downloads_;
  std::string sending_;
  std::vector<std::pair<std::string, int32_t>> statuses_;
};

std::string UrlOf(const std::string& attach) {
  Json::Value parsed;
  return yub::JsonParseObject(attach, parsed) ? parsed["url"].asString() : std::string();
}

const char kImage[] = R"({"md5":"0123456789abcdef0123456789abcdef","url":"http://h/i.jpg"})";

TEST_F(TypeCells, AutoDownloadDecisionTable) {
  struct Case {
    int type;
    bool preload;
    int quality;
    const char* attach;
    bool predicate;
    bool attachment;
    bool thumbnail;
  };
  const char kFtp[] = R"({"md5":"0123456789abcdef0123456789abcdef","url":"file:///etc/passwd"})";
  // In these rows the attachment needs preload, a true predicate, a web URL and type 1, 2 or 3.
  // The thumbnail ignores preload and predicate but needs a quality setting, a web URL and type 1
  // or 3. So the third row, with preload on, quality 50 and a false predicate, gives no attachment
  // but still a thumbnail.
  const Case cases[] = {
      {1, true, -1, kImage, true, true, false},
      {1, false, 50, kImage, true, false, true},
      {1, true, 50, kImage, false, false, true},
      {3, true, 50, kImage, true, true, true},
      {2, true, 50, kImage, true, true, false},
      {6, true, 50, kImage, true, false, false},
      {100, true, 50, kImage, true, false, false},
      {1, true, 50, kFtp, true, false, false},
      {1, true, 50, R"({"md5":"x"})", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.attach);
    config()->preload_attach_ = c.preload;
    config()->preload_image_quality_ = c.quality;
    auto cell = ITalkTypeCell::GetTalkTypeCell(c.type);
    const bool predicate = c.predicate;
    EXPECT_EQ(c.attachment, cell->NeedAutoDownloadMsgAttachment(c.attach, [predicate] { return predicate; }));
    EXPECT_EQ(c.thumbnail, cell->NeedAutoDownloadMsgAttachmentThumbImage(c.attach));
  }
}

TEST_F(TypeCells, ReceivedImageIsFetchedOnceAndFoundWhenPresent) {
  config()->preload_image_quality_ = 50;
  auto param = Received(1, kImage);
  param.is_roam = true;
  Json::Value out;
  auto follow_up = ITalkTypeCell::GetTalkTypeCell(1)->MachiningMessage(param, out);
  EXPECT_EQ(200, out["rescode"].asInt());
  EXPECT_EQ(2, out["feature"].asInt());
  const std::string path = core_.user_directory() + "image/0123456789abcdef0123456789abcdef";
  EXPECT_EQ(path, out["content"]["local_res_path"].asString());
  EXPECT_EQ("peer", out["content"]["from_id"].asString());
  EXPECT_EQ("me", out["content"]["to_accid"].asString());
  EXPECT_EQ("peer", out["content"]["talk_id"].asString());
  EXPECT_FALSE(out["content"].isMember("local_ext"));
  ASSERT_TRUE(follow_up);
  // Once the returned function has run, the requests stand in the order it made them: the image
  // first, its thumbnail second.
  follow_up();
  ASSERT_EQ(2u, downloads_.size());
  EXPECT_EQ(path, downloads_[0].path);
  EXPECT_EQ("http://h/i.jpg", downloads_[0].url);
  EXPECT_EQ(core_.user_directory() + "image/thumb_0123456789abcdef0123456789abcdef", downloads_[1].path);
  EXPECT_EQ("http://h/i.jpg?imageView&quality=50", downloads_[1].url);
  EXPECT_EQ(downloads_[1].url, UrlOf(downloads_[1].msg["msg_attach"].asString()));

  // With the image on disk the rescode turns from 200 to 10417, and only the thumbnail, which was
  // never written, is asked for again.
  std::ofstream(path) << "x";
  downloads_.clear();
  Json::Value again;
  auto second = ITalkTypeCell::GetTalkTypeCell(1)->MachiningMessage(param, again);
  EXPECT_EQ(10417, again["rescode"].asInt());
  EXPECT_EQ(path, again["content"]["local_res_path"].asString());
  second();
  ASSERT_EQ(1u, downloads_.size());  // the thumbnail only
}

TEST_F(TypeCells, NoUrlNoDownloadAndFileTypeNoPath) {
  // A good digest without a URL gives neither a path nor a download, though the function that
  // comes back can still be called.
  auto param = Received(1, R"({"md5":"0123456789abcdef0123456789abcdef"})");
  Json::Value out;
  auto follow_up = ITalkTypeCell::GetTalkTypeCell(1)->MachiningMessage(param, out);
  EXPECT_EQ(200, out["rescode"].asInt());
  EXPECT_FALSE(out["content"].isMember("local_res_path"));
  follow_up();
  auto file = Received(6, kImage);
  Json::Value file_out;
  ITalkTypeCell::GetTalkTypeCell(6)->MachiningMessage(file, file_out)();
  EXPECT_FALSE(file_out["content"].isMember("local_res_path"));
  EXPECT_TRUE(downloads_.empty());
}

TEST_F(TypeCells, ThumbnailAndFrameAddresses) {
  auto image = ITalkTypeCell::GetTalkTypeCell(1);
  auto video = ITalkTypeCell::GetTalkTypeCell(3);
  std::string url;
  // The settings are appended in a fixed order: quality, then size, then tostatic=0.
  config()->preload_image_quality_ = 50;
  config()->preload_image_resize_ = "100x100";
  config()->animated_image_thumbnail_enabled_ = true;
  ASSERT_TRUE(image->GetMsgAttachmentThumbImageURL(R"({"url":"http://h/a"})", url));
  EXPECT_EQ("http://h/a?imageView&quality=50&thumbnail=100x100&tostatic=0", url);
  ASSERT_TRUE(image->GetMsgAttachmentThumbImageURL(R"({"url":"http://h/a?thumbnail=1"})", url));
  EXPECT_EQ("http://h/a?thumbnail=1", url);
  // With neither quality nor size the address is still formed, joined by & because the URL has a
  // query, but no automatic download follows. tostatic is gone too, although the animated setting
  // is still on.
  config()->preload_image_quality_ = -1;
  config()->preload_image_resize_ = "";
  ASSERT_TRUE(image->GetMsgAttachmentThumbImageURL(R"({"url":"http://h/a?x=1"})", url));
  EXPECT_EQ("http://h/a?x=1&imageView", url);
  EXPECT_FALSE(image->NeedAutoDownloadMsgAttachmentThumbImage(R"({"url":"http://h/a"})"));
  ASSERT_TRUE(video->GetMsgAttachmentThumbImageURL(R"({"url":"https://h/v?x=1"})", url));
  EXPECT_EQ("https://h/v?x=1&vframe&offset=1&type=jpg", url);
  ASSERT_TRUE(video->GetMsgAttachmentThumbImageURL(R"({"url":"https://h/v"})", url));
  EXPECT_EQ("https://h/v?vframe&offset=1&type=jpg", url);
  EXPECT_FALSE(ITalkTypeCell::GetTalkTypeCell(2)->GetMsgAttachmentThumbImageURL(R"({"url":"http://h/a"})", url));
  EXPECT_FALSE(video->GetMsgAttachmentThumbImageURL(R"({"url":"javascript:x"})", url));
}

TEST_F(TypeCells, AccelerateRewrite) {
  auto* setting = base::core::PrivateServerSetting::GetInstance();
  const std::string saved_host = setting->ulk_accelerate_host_, saved_address = setting->ulk_accelerate_;
  setting->ulk_accelerate_host_ = "acc.example.com";
  // The address has no scheme of its own, while the results carry https. {bucket} and {object} are
  // filled from the URL being rewritten.
  setting->ulk_accelerate_ = "cdn.example.com/{bucket}/{object}";
  auto cell = ITalkTypeCell::GetTalkTypeCell(1);
  struct Case {
    const char* url;
    bool ok;
    const char* rewritten;
  };
  // The bucket is either the label in front of the host, b in b.acc.example.com, or else the first
  // path segment. In the third row b is taken as the bucket, so the object is empty and the result
  // ends in a slash. A foreign host is refused.
  const Case cases[] = {
      {"https://b.acc.example.com/o", true, "https://cdn.example.com/b/o"},
      {"https://acc.example.com/b/o", true, "https://cdn.example.com/b/o"},
      {"https://acc.example.com/b", true, "https://cdn.example.com/b/"},
      {"https://other.com/b/o", false, ""},
  };
  for (const Case& c : cases) {
    Json::Value attach;
    attach["url"] = c.url;
    std::string out;
    EXPECT_EQ(c.ok, cell->RecoverMessageAttach(yub::GetNoStyledJsonString(attach), out)) << c.url;
    if (c.ok) {
      EXPECT_EQ(c.rewritten, UrlOf(out));
    }
  }
  setting->ulk_accelerate_host_ = saved_host;
  setting->ulk_accelerate_ = saved_address;
}

// A row still marked as sending while no such send is running was cut off: it is shown as 5, and
// its id goes out through set_status. The type 0 row has nothing to download, so the function that
// comes back is empty.
TEST_F(TypeCells, HistoryRoadMarksInterruptedSendsFailed) {
  yub::service::MsgLog row;
  row.uuid = "stale";
  row.to_type = "0";
  row.to_account = "peer";
  row.from_account = "me";
  row.msg_status = yub::service::kMsgLogStatusSending;
  row.msg_content_type = 0;
  Json::Value out;
  auto follow_up = ITalkTypeCell::GetTalkTypeCell(0)->MachiningMessage(row, out);
  EXPECT_FALSE(follow_up);
  EXPECT_EQ(5, out["log_status"].asInt());
  ASSERT_EQ(1u, statuses_.size());
  EXPECT_EQ("stale", statuses_[0].first);

  sending_ = "live";
  row.uuid = "live";
  // Set again so that the second call starts from the sending state, whatever the first left in
  // the row.
  row.msg_status = yub::service::kMsgLogStatusSending;
  Json::Value live;
  ITalkTypeCell::GetTalkTypeCell(0)->MachiningMessage(row, live);
  EXPECT_EQ(4, live["log_status"].asInt());
  EXPECT_EQ(1u, statuses_.size());
}

TEST_F(TypeCells, HistoryRoadFetchesThumbnailThenAttachment) {
  config()->preload_image_quality_ = 10;
  yub::service::MsgLog row;
  row.uuid = "u";
  row.to_type = "0";
  row.from_account = "peer";
  row.to_account = "peer";
  row.msg_content_type = 1;
  row.msg_attach = kImage;
  Json::Value out;
  // On this road the fields lie directly in out, with no rescode, and the thumbnail is asked for
  // before the image, the reverse of a received message.
  auto follow_up = ITalkTypeCell::GetTalkTypeCell(1)->MachiningMessage(row, out);
  EXPECT_FALSE(out.isMember("rescode"));
  EXPECT_EQ(core_.user_directory() + "image/0123456789abcdef0123456789abcdef", out["local_res_path"].asString());
  follow_up();
  ASSERT_EQ(2u, downloads_.size());
  EXPECT_NE(std::string::npos, downloads_[0].path.find("thumb_"));
  EXPECT_EQ(out["local_res_path"].asString(), downloads_[1].path);
}

TEST_F(TypeCells, GenericCellsAreMadeOnce) {
  // A repeated number gets the same cell back, while another number gets one of its own.
  auto first = ITalkTypeCell::GetTalkTypeCell(100);
  EXPECT_EQ(first, ITalkTypeCell::GetTalkTypeCell(100));
  EXPECT_NE(first, ITalkTypeCell::GetTalkTypeCell(101));
}

}  // namespace
