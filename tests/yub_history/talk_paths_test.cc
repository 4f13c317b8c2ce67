/*
 * Checks how an attachment's JSON and message type become a path below the account's folder, along
 * with small predicates on uploads, senders, hosts and URLs. The type picks the subfolder; the
 * name is the digest when that is well formed and otherwise the MD5 of the URL. The bool tells
 * whether the file is there, and the path is filled in even when it is not, so the tests read
 * both. The thumbnail test changes a setting in the shared GlobalConfig and has to put it back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/core/global_config.h"
#include "extension/encrypt/encrypt_impl.h"
#include "extension/file_util/path_util.h"
#include "tests/support/scoped_core_zero.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/talk_helper.h"

namespace {

const char kDigest[] = "0123456789abcdef0123456789ABCDEF";

TEST(TalkPaths, AttachmentPathsStayInTheirFolder) {
  testing_support::ScopedCoreZero core("me");
  const std::string user_dir = core.user_directory();
  const std::string url = "https://h/x.jpg";
  const std::string by_url = base::extension::GetMD5(url);
  struct Case {
    std::string md5;
    int type;
    std::string expected;
  };
  // Only a digest of exactly 32 hex digits is taken as the name: "ab12" is too short, and 31
  // digits with a slash have the length but not the characters. The refused ones fall back to
  // by_url.
  const Case cases[] = {
      {kDigest, 1, user_dir + "image/" + kDigest},
      {"", 2, user_dir + "audio/" + by_url},
      {"../../x", 3, user_dir + "video/" + by_url},
      {"/etc/passwd", 6, user_dir + "res/" + by_url},
      {"ab12", 1, user_dir + "image/" + by_url},
      {std::string(kDigest).substr(0, 31) + "/", 1, user_dir + "image/" + by_url},
      {"..", 100, user_dir + "res/" + by_url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.md5);
    Json::Value attach;
    attach["md5"] = c.md5;
    attach["url"] = url;
    std::string path;
    EXPECT_FALSE(yub::GetAttachmentFilePath(attach.toStyledString(), c.type, path));
    EXPECT_EQ(c.expected, path);
    EXPECT_TRUE(yub::IsPathInsideFolder(user_dir, path));
  }
}

TEST(TalkPaths, MalformedDescriptionsAreNamedByTheEmptyUrl) {
  testing_support::ScopedCoreZero core("me");
  const std::string empty_md5 = base::extension::GetMD5("");
  // A member of the wrong type counts as empty, so the third text is named like the two that are
  // no object at all.
  for (const char* attach : {"not json", "[1]", R"({"md5":{"a":1},"url":["u"]})"}) {
    std::string path;
    EXPECT_FALSE(yub::GetAttachmentFilePath(attach, 1, path));
    EXPECT_EQ(core.user_directory() + "image/" + empty_md5, path) << attach;
  }
}

TEST(TalkPaths, ExistingFileAndSuffix) {
  testing_support::ScopedCoreZero core("me");
  const std::string attach = std::string(R"({"md5":")") + kDigest + R"(","url":"http://h/a"})";
  std::string path;
  EXPECT_FALSE(yub::GetAttachmentFilePath(attach, 1, path));
  // The stream makes no folders, so the image folder must exist by now, or the file is not created
  // and the next check fails.
  std::ofstream(path) << "x";
  EXPECT_TRUE(yub::GetAttachmentFilePath(attach, 1, path));
  std::string tmp;
  EXPECT_FALSE(yub::GetAttachmentFilePath(attach, 1, ".tmp", tmp));
  EXPECT_EQ(path + ".tmp", tmp);
  EXPECT_EQ(path, yub::GetAttachmentFilePath(yub::GetAttachmentTmpFilePath(path)));
  EXPECT_EQ("x.tmp/a.jpg", yub::GetAttachmentFilePath(std::string("x.tmp/a.jpg")));
}

TEST(TalkPaths, ThumbnailNamesByTemplate) {
  auto* config = base::core::GlobalConfig::GetInstance();
  const std::string saved = config->preload_image_name_template_;
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  // Each {filename} is replaced; a template without one goes in front of the name, and an empty
  // template gives the thumb_ prefix.
  const Case cases[] = {
      {"{filename}.jpg", "N.jpg"}, {"pre_", "pre_N"}, {"", "thumb_N"}, {"{filename}_{filename}", "N_N"},
  };
  for (const Case& c : cases) {
    config->preload_image_name_template_ = c.tmpl;
    EXPECT_EQ(c.expected, yub::GetThumbImageFileName("N")) << c.tmpl;
  }
  testing_support::ScopedCoreZero core("me");
  config->preload_image_name_template_ = "../../{filename}";
  std::string path;
  EXPECT_FALSE(yub::GetThumbImagePath(std::string(R"({"md5":")") + kDigest + "\"}", path));
  // The last path holds only if the saved template yields the thumb_ prefix, as the empty one does
  // above.
  config->preload_image_name_template_ = saved;
  EXPECT_FALSE(yub::GetThumbImagePath(std::string(R"({"md5":")") + kDigest + "\"}", path));
  EXPECT_EQ(core.user_directory() + "image/thumb_" + kDigest, path);
}

TEST(TalkPaths, NoCoreNoFolder) {
  // There is no ScopedCoreZero here, so there is no user folder to build on, and an empty sender
  // must not match the missing account.
  std::string path;
  EXPECT_FALSE(yub::GetAttachmentFilePath("{}", 1, path));
  EXPECT_FALSE(yub::CreateAttachmentDir(1, path));
  EXPECT_FALSE(yub::IsMsgSenderIsMe("", ""));
}

TEST(TalkPaths, UploadNeedAndUrlChecks) {
  testing_support::ScopedCoreZero core("me");
  const std::string file = core.user_directory() + "f.bin";
  std::ofstream(file) << "x";
  // The file exists, so the type alone decides here; further down an empty path and a folder are
  // refused for type 1.
  EXPECT_FALSE(yub::NeedUploadMsgAttachment(4, file));
  EXPECT_FALSE(yub::NeedUploadMsgAttachment(5, file));
  EXPECT_FALSE(yub::NeedUploadMsgAttachment(1, ""));
  EXPECT_FALSE(yub::NeedUploadMsgAttachment(1, core.user_directory()));
  EXPECT_TRUE(yub::NeedUploadMsgAttachment(100, file));
  EXPECT_TRUE(yub::IsMsgWithAttachmentUrlValid(R"({"url":"http://a"})"));
  EXPECT_FALSE(yub::IsMsgWithAttachmentUrlValid(R"({"url":""})"));
  EXPECT_FALSE(yub::IsMsgWithAttachmentUrlValid("oops"));
  EXPECT_TRUE(yub::IsMsgSenderIsMe("me", ""));
  EXPECT_FALSE(yub::IsMsgSenderIsMe("other", ""));
}

TEST(TalkPaths, HostsAndSchemes) {
  EXPECT_EQ("b.example.com", yub::GetURLHost("https://B.Example.com/o/p"));
  EXPECT_EQ("host", yub::GetURLHost("host/path"));
  EXPECT_TRUE(yub::IsHttpUrl("HTTPS://x"));
  EXPECT_TRUE(yub::IsHttpUrl("http://x"));
  EXPECT_FALSE(yub::IsHttpUrl("file:///etc/passwd"));
  EXPECT_FALSE(yub::IsHttpUrl("ftp://x"));
  // The text starts with the folder, yet its .. segment leads out to /b, so a plain prefix
  // comparison would not be enough.
  EXPECT_FALSE(yub::IsPathInsideFolder("/a/", "/a/../b"));
  EXPECT_FALSE(yub::IsPathInsideFolder("/a/", "/b/c"));
  EXPECT_TRUE(yub::IsPathInsideFolder("/a/", "/a/sub/c"));
}

}  // namespace
