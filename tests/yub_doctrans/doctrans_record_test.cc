// The host's form of a transcoding record merged with its upload log, and
// the URLs of a document's files.
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>

#include "yub_lib/doctrans/doctrans_manager.h"
#include "yub_service/service/misc/misc_tags.h"

namespace {

using yub::DocTransManager;

// Builds a record that has every field the conversion reads. Only the id, the state and the
// picture variants differ between tests, so a test that changes one of them knows the rest stays
// fixed.
base::core::Property Record(const std::string& id, int state, const std::string& variants = "") {
  base::core::Property record;
  record.put_string(yub::service::kDocTransTagId, id);
  record.put_string(yub::service::kDocTransTagName, "deck");
  record.put_string(yub::service::kDocTransTagUrlPrefix, "http://h/b/" + id);
  // This is 2^64 - 1, the largest unsigned 64-bit value: a detour through a signed or
  // floating-point number would not bring it back unchanged.
  record.put_uint64(yub::service::kDocTransTagSize, 18446744073709551615ull);
  record.put_int32(yub::service::kDocTransTagSourceType, 2);
  record.put_int32(yub::service::kDocTransTagState, state);
  record.put_int32(yub::service::kDocTransTagPicType, 10);
  record.put_int32(yub::service::kDocTransTagPageNum, 7);
  record.put_string(yub::service::kDocTransTagPicInfo, variants);
  record.put_string(yub::service::kDocTransTagExt, "ext");
  record.put_string(yub::service::kDocTransTagFlag, "flag");
  // A tag the conversion does not know. The key count in the first test would become 13 if it were
  // passed on.
  record.put_string(99, "ignored");
  return record;
}

// The extension is taken as raw text, not as a JSON value, so that a case can also hand in text
// that does not parse.
yub::service::UlkLog Log(const std::string& uuid, int status, const std::string& json_exten) {
  yub::service::UlkLog log;
  log.uuid = uuid;
  log.status = status;
  log.json_exten = json_exten;
  return log;
}

TEST(DocTransRecord, CarriesEveryFieldOfTheRecord) {
  // The log belongs to "other", not "D1", so its status 3 must not show: upload_status stays 0 and
  // file_path empty.
  const Json::Value info = DocTransManager::GetDocTransInfoJsonValueByProp(Record("D1", 2), Log("other", 3, ""));
  EXPECT_EQ(info["id"].asString(), "D1");
  EXPECT_EQ(info["name"].asString(), "deck");
  EXPECT_EQ(info["url_prefix"].asString(), "http://h/b/D1");
  EXPECT_EQ(info["size"].asUInt64(), 18446744073709551615ull);
  EXPECT_EQ(info["source_type"].asInt(), 2);
  EXPECT_EQ(info["state"].asInt(), 2);
  EXPECT_EQ(info["pic_type"].asInt(), 10);
  EXPECT_EQ(info["page_num"].asInt(), 7);
  EXPECT_EQ(info["ext"].asString(), "ext");
  EXPECT_EQ(info["flag"].asString(), "flag");
  EXPECT_EQ(info["upload_status"].asInt(), 0);
  EXPECT_EQ(info["file_path"].asString(), "");
  EXPECT_FALSE(info.isMember("pic_info"));
  // Ten fields from the record plus upload_status and file_path; pic_info is left out because the
  // variants are empty.
  EXPECT_EQ(info.size(), 12u);
}

// A log counts only when its uuid equals the record's id exactly, case included. Status and path
// are then judged apart: 1, 2 and 3 pass through while 4 and -1 read as 0, yet the path is kept in
// both of those cases. An unreadable path leaves the status alone.
TEST(DocTransRecord, UploadLogOfTheSameDocument) {
  struct Case {
    const char* what;
    yub::service::UlkLog log;
    int status;
    const char* path;
  };
  const Case cases[] = {
      {"completed", Log("D1", 3, R"({"upload_file_path":"/tmp/a.pptx"})"), 3, "/tmp/a.pptx"},
      {"stopped keeps the path", Log("D1", 4, R"({"upload_file_path":"/tmp/a.pptx"})"), 0, "/tmp/a.pptx"},
      {"uploading, no path member", Log("D1", 1, R"({"upload_url":"u"})"), 1, ""},
      {"path not a text", Log("D1", 2, R"({"upload_file_path":[1]})"), 2, ""},
      {"extension not JSON", Log("D1", 3, "{"), 3, ""},
      {"negative status", Log("D1", -1, R"({"upload_file_path":"/p"})"), 0, "/p"},
      {"another document", Log("D2", 3, R"({"upload_file_path":"/tmp/a.pptx"})"), 0, ""},
      {"ids differ only in case", Log("d1", 3, R"({"upload_file_path":"/tmp/a.pptx"})"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json::Value info = DocTransManager::GetDocTransInfoJsonValueByProp(Record("D1", 2), c.log);
    EXPECT_EQ(info["upload_status"].asInt(), c.status);
    EXPECT_EQ(info["file_path"].asString(), c.path);
  }
}

// Only objects inside an array become elements; other entries are dropped. When none remains, as
// with [1,"a",null], the key is absent rather than an empty array.
TEST(DocTransRecord, PictureVariants) {
  struct Case {
    const char* variants;
    int elements;  // -1: no "pic_info" key
  };
  const Case cases[] = {
      {"", -1},
      {"[]", -1},
      {"not json", -1},
      {R"({"type":2})", -1},
      {"[1,\"a\",null]", -1},
      {R"([{"type":2,"size":1000,"width":"800","height":"600"},5])", 1},
      {R"([{"type":1},{"type":3,"size":"big","width":[1],"height":{"a":1}}])", 2},
      {R"([{"type":99999999999,"size":-5,"width":"12px","height":"99999999999"}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variants);
    const Json::Value info = DocTransManager::GetDocTransInfoJsonValueByProp(Record("D1", 3, c.variants),
                                                                              yub::service::UlkLog());
    if (c.elements < 0) {
      EXPECT_FALSE(info.isMember("pic_info"));
      // Without the key there is nothing to count, and the array check below would fail on the
      // null value.
      continue;
    }
    // Checked before the count, since size() also counts the members of an object.
    ASSERT_TRUE(info["pic_info"].isArray());
    EXPECT_EQ(static_cast<int>(info["pic_info"].size()), c.elements);
  }
  // The trailing 5 is dropped, the type comes out as "quality", and the texts "800" and "600"
  // become numbers.
  const Json::Value one = DocTransManager::GetDocTransInfoJsonValueByProp(
      Record("D1", 3, R"([{"type":2,"size":1000,"width":"800","height":"600"},5])"), yub::service::UlkLog());
  const Json::Value& pic = one["pic_info"][0];
  EXPECT_EQ(pic["quality"].asInt(), 2);
  EXPECT_EQ(pic["size"].asInt64(), 1000);
  EXPECT_EQ(pic["width"].asInt(), 800);
  EXPECT_EQ(pic["height"].asInt(), 600);
  // Four keys in all, so "type" is not carried a second time under its own name.
  EXPECT_EQ(pic.size(), 4u);
  // Values that are not what the server sends read as 0; texts keep their
  // leading digits.
  const Json::Value odd = DocTransManager::GetDocTransInfoJsonValueByProp(
      Record("D1", 3, R"([{"type":99999999999,"size":-5,"width":"12px","height":"99999999999"}])"),
      yub::service::UlkLog());
  // 99999999999 does not fit 32 bits and gives 0, not its low bits (1215752191). The size below is
  // read as signed 64-bit, so -5 survives.
  EXPECT_EQ(odd["pic_info"][0]["quality"].asInt(), 0);
  EXPECT_EQ(odd["pic_info"][0]["size"].asInt64(), -5);
  EXPECT_EQ(odd["pic_info"][0]["width"].asInt(), 12);
  EXPECT_EQ(odd["pic_info"][0]["height"].asInt(), 0);
}

TEST(DocTransRecord, Urls) {
  struct Case {
    std::string got;
    const char* want;
  };
  // Unlisted types give an empty string, while quality and page go in unchecked, even -3. The
  // "%s%n" row shows that the prefix is never used as a format, and the 5000-character row that a
  // long one is not cut.
  const Case cases[] = {
      {DocTransManager::GetSourceFileUrl("doc", 1), "doc.ppt"},
      {DocTransManager::GetSourceFileUrl("doc", 2), "doc.pptx"},
      {DocTransManager::GetSourceFileUrl("doc", 3), "doc.pdf"},
      {DocTransManager::GetSourceFileUrl("doc", 4), ""},
      {DocTransManager::GetSourceFileUrl("doc", 0), ""},
      {DocTransManager::GetPicUrl("doc", 11, 2, 5), "doc_2_5.png"},
      {DocTransManager::GetPicUrl("doc", 10, 1, -3), "doc_1_-3.jpg"},
      {DocTransManager::GetPicUrl("doc", 9, 2, 5), ""},
      {DocTransManager::GetPicUrl("doc", 12, 2, 5), ""},
      {DocTransManager::GetPicUrl("%s%n", 10, 0, 0), "%s%n_0_0.jpg"},
      {DocTransManager::GetPicUrl(std::string(5000, 'p'), 10, 2, 5), nullptr},
  };
  for (const Case& c : cases) {
    // Null marks the row whose expected text is built here. It has to be caught first, because
    // comparing a std::string with a null pointer is undefined.
    if (!c.want) {
      EXPECT_EQ(c.got, std::string(5000, 'p') + "_2_5.jpg");
      continue;
    }
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
