/*
 * Sends messages from one SQLite database through an archive text file into a second one, then
 * compares the rows and the text of the file. An exporting LogsArchive writes a header line padded
 * to 512 characters and one JSON record per message; an importing one reads that file into the
 * target. Init has to come before DoArchive, while WriteLogsToDB is used without it. Some tests
 * write the file by hand to show how an import treats damaged lines and headers.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "tests/support/scoped_temp_dir.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_service/service/data_migrate/logs_archive.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace {

using yub::service::LogsArchive;
using yub::service::MsgLog;

// An empty filter keeps all messages, and an empty callback reports nothing. The first argument's
// type also tells the two forms of DoArchive apart: a message filter for export, a count callback
// for import.
const std::function<bool(const MsgLog&)> kKeepAll;
const std::function<void(int)> kIgnore;

std::shared_ptr<base::db::SQLiteDB> NewDatabase(const std::string& path) {
  auto db = std::make_shared<base::db::SQLiteDB>();
  EXPECT_TRUE(db->Open(path.c_str(), std::string(), 2 | 4 | 65536));
  EXPECT_EQ(0, db->Query(yub::service::kMsglogCreateTable));
  // The import target is an empty message database: same table, same unique client ids.
  EXPECT_EQ(0, db->Query("CREATE UNIQUE INDEX uuiduniqueindex ON msglog(uuid);"
                         "CREATE TABLE version(version INTEGER); INSERT INTO version VALUES(1);"));
  return db;
}

std::vector<MsgLog> ReadAll(base::db::SQLiteDB& db) {
  // Ordering by uuid lets two databases be compared row by row, whatever order the rows were
  // inserted in.
  base::db::SQLiteStatement statement;
  EXPECT_EQ(0, db.Query(statement, "SELECT * FROM msglog ORDER BY uuid"));
  std::vector<MsgLog> out;
  while (statement.NextRow() == 100) {
    MsgLog log;
    yub::service::GetMsglogFromStatement(statement, log);
    out.push_back(log);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// A record line as the record object written compact: the text the
// archive's own line writer must give.
std::string ReferenceLine(const MsgLog& log) {
  Json::Value record;
  // The C conversions do not fail on odd text: a to_type of "x1" becomes 0, and further down a
  // backup_ext1 of "12x" becomes 12 and an empty one 0.
  record["0"] = std::atoi(log.to_type.c_str());
  record["1"] = log.to_account;
  record["2"] = log.from_account;
  record["4"] = log.from_client_type;
  record["5"] = log.from_device_id;
  record["6"] = log.from_nick;
  record["7"] = Json::Int64(log.msg_time);
  record["8"] = log.msg_content_type;
  if (!log.msg_body.empty())
    record["9"] = log.msg_body;
  // The attachment is parsed and written again, so its spacing goes and its keys are sorted: {
  // "url" : "u", "size":3 } becomes {"size":3,"url":"u"}. Text that does not parse leaves key 10
  // out.
  Json::Value attach;
  if (!log.msg_attach.empty() && base::extension::ParseJson(log.msg_attach, attach))
    record["10"] = base::extension::WriteCompactJson(attach);
  record["11"] = log.uuid;
  record["12"] = Json::Int64(std::atoll(log.backup_ext1.c_str()));
  Json::Value setting;
  // Only an object can supply push texts, so "[1]" adds nothing. A missing member leaves its key
  // out, while one holding an object is written as an empty string; 12.5 becomes "12.5" and true
  // becomes "true".
  if (base::extension::ParseJson(log.setting, setting) && setting.isObject()) {
    for (const char* key : {"push_payload", "push_content"}) {
      if (!setting.isMember(key))
        continue;
      const Json::Value& value = setting[key];
      record[key == std::string("push_payload") ? "16" : "17"] =
          value.isString() || value.isNumeric() || value.isBool() ? value.asString() : std::string();
    }
  }
  return base::extension::WriteCompactJson(record);
}

class HistoryArchive : public ::testing::Test {
 protected:
  // The remainders mix the variants. For i = 21 the message goes to a team (21 % 3 = 0) from "me",
  // has an attachment but no body (21 % 7 = 0), backup_ext1 "1021" and no setting (21 % 4 = 1).
  void Fill(int count, int64_t (*time_of)(int)) {
    std::list<MsgLog> logs;
    for (int i = 0; i < count; ++i) {
      MsgLog log;
      log.uuid = "u" + std::to_string(10000 + i);
      log.to_type = i % 3 == 0 ? "1" : "0";
      log.to_account = i % 3 == 0 ? "team" : "peer";
      log.from_account = i % 2 ? "me" : "peer";
      log.from_nick = "n";
      log.from_device_id = "d";
      log.from_client_type = 4;
      log.msg_time = time_of(i);
      log.msg_status = 2;
      log.msg_content_type = i % 7 == 0 ? 1 : 0;
      // The quote and the newline must be escaped in the archive, or one message would spread over
      // two lines.
      log.msg_body = i % 7 == 0 ? "" : "body \"" + std::to_string(i) + "\"\n";
      log.msg_attach = i % 7 == 0 ? R"({"url":"http://h/i", "md5":"x"})" : "";
      log.backup_ext1 = i % 5 == 0 ? "" : std::to_string(1000 + i);
      log.setting = i % 4 == 0 ? R"({"push_payload":"p","push_content":"c","roam_msg":1})" : "";
      logs.push_back(log);
    }
    LogsArchive writer(yub::service::kDataMigrateOperateExport, source_, temp_.Append("unused"));
    ASSERT_TRUE(writer.WriteLogsToDB(logs));
  }

  // Declaration order matters: the databases and the file path are built from temp_, so it is made
  // first and destroyed last.
  testing_support::ScopedTempDir temp_;
  std::shared_ptr<base::db::SQLiteDB> source_ = NewDatabase(temp_.Append("source.db"));
  std::shared_ptr<base::db::SQLiteDB> target_ = NewDatabase(temp_.Append("target.db"));
  std::string file_ = temp_.Append("raw.txt");
};

TEST_F(HistoryArchive, RoundTripKeepsSameMillisecondTiesAndLongLines) {
  // 700 messages share one millisecond (more than a page) and the newest
  // time is shared by several.
  Fill(1234, [](int i) -> int64_t { return i < 700 ? 5000 : (i > 1230 ? 9000 : 5000 + i); });
  {
    MsgLog long_one;
    long_one.uuid = "u99999";
    long_one.to_type = "0";
    long_one.to_account = "peer";
    long_one.from_account = "peer";
    long_one.msg_time = 1;
    long_one.msg_status = 6;
    long_one.msg_content_type = 0;
    long_one.msg_body = std::string(7000, 'x');
    ASSERT_TRUE(LogsArchive(yub::service::kDataMigrateOperateExport, source_, "").WriteLogsToDB({long_one}));
  }
  std::vector<int> pages;
  LogsArchive exporter(yub::service::kDataMigrateOperateExport, source_, file_);
  ASSERT_TRUE(exporter.Init([] { return true; }));
  EXPECT_EQ(1235, exporter.DoArchive([](const MsgLog&) { return true; }, [&](int n) { pages.push_back(n); }));
  // The 1234 filled messages and the long one make two full pages and 235 more. Newest first, 534
  // messages precede the 700 of time 5000, so the page border at 1000 falls among those, where
  // paging by time alone would skip or repeat rows.
  EXPECT_EQ((std::vector<int>{500, 500, 235}), pages);

  const std::vector<std::string> lines = Lines(file_);
  ASSERT_EQ(1236u, lines.size());
  ASSERT_EQ(512u, lines[0].size());
  const std::string header = lines[0].substr(0, lines[0].find_last_not_of(' ') + 1);
  EXPECT_EQ(std::string(512 - header.size(), ' '), lines[0].substr(header.size()));
  Json::Value parsed;
  ASSERT_TRUE(yub::ParseJsonString(header, parsed));
  EXPECT_EQ((std::vector<std::string>{"db_version", "message_count", "sdk_version", "terminal"}),
            parsed.getMemberNames());
  EXPECT_EQ(1, parsed["db_version"].asInt());
  EXPECT_EQ(1235, parsed["message_count"].asInt());
  EXPECT_EQ(4, parsed["terminal"].asInt());
  EXPECT_FALSE(parsed["sdk_version"].asString().empty());
  // i = 1233 is the last written of the three messages with time 9000 and comes first; 1233 % 3 =
  // 0 makes it a team message. Byte order puts "11" before "2".
  EXPECT_EQ(0u, lines[1].find(R"({"0":1,"1":"team","11":"u11233",)"));  // keys in byte order, newest first
  EXPECT_GT(lines.back().size(), 6143u);

  std::vector<int> totals, steps;
  LogsArchive importer(yub::service::kDataMigrateOperateImport, target_, file_);
  ASSERT_TRUE(importer.Init([] { return true; }));
  EXPECT_EQ(1235, importer.DoArchive([&](int n) { totals.push_back(n); }, [&](int n) { steps.push_back(n); }));
  EXPECT_EQ((std::vector<int>{1235}), totals);
  EXPECT_EQ((std::vector<int>{500, 500, 235}), steps);

  const std::vector<MsgLog> before = ReadAll(*source_), after = ReadAll(*target_);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].uuid);
    EXPECT_EQ(before[i].uuid, after[i].uuid);
    EXPECT_EQ(before[i].to_type, after[i].to_type);
    EXPECT_EQ(before[i].to_account, after[i].to_account);
    EXPECT_EQ(before[i].from_account, after[i].from_account);
    EXPECT_EQ(before[i].from_nick, after[i].from_nick);
    EXPECT_EQ(before[i].msg_time, after[i].msg_time);
    EXPECT_EQ(before[i].msg_content_type, after[i].msg_content_type);
    EXPECT_EQ(before[i].msg_body, after[i].msg_body);  // image bodies took their attachment on both sides
    // An empty backup_ext1 is archived as the number 0 and comes back as "0".
    EXPECT_EQ(before[i].backup_ext1.empty() ? "0" : before[i].backup_ext1, after[i].backup_ext1);
    // The archive carries just the two push texts, so the setting is rebuilt from them and
    // roam_msg is lost.
    if (!before[i].setting.empty()) {
      EXPECT_EQ(R"({"push_content":"c","push_payload":"p"})", after[i].setting);
    } else {
      EXPECT_EQ("", after[i].setting);
    }
  }
}

TEST_F(HistoryArchive, EmptyHistoryCancelAndExactPages) {
  LogsArchive empty(yub::service::kDataMigrateOperateExport, source_, file_);
  ASSERT_TRUE(empty.Init(nullptr));
  EXPECT_EQ(0, empty.DoArchive(kKeepAll, kIgnore));
  EXPECT_EQ((std::vector<std::string>{std::string(512, ' ')}), Lines(file_));

  Fill(500, [](int i) -> int64_t { return 100 + i; });
  LogsArchive cancelled(yub::service::kDataMigrateOperateExport, source_, file_);
  ASSERT_TRUE(cancelled.Init([] { return false; }));
  EXPECT_EQ(LogsArchive::kCancelled, cancelled.DoArchive(kKeepAll, kIgnore));
  // A canceled export leaves the header blank although messages exist. An import refuses a blank
  // header, so such a file cannot pass for a complete archive.
  EXPECT_EQ(std::string(512, ' '), Lines(file_)[0]);

  LogsArchive exporter(yub::service::kDataMigrateOperateExport, source_, file_);
  ASSERT_TRUE(exporter.Init(nullptr));
  EXPECT_EQ(500, exporter.DoArchive(kKeepAll, kIgnore));
  std::vector<int> steps;
  LogsArchive importer(yub::service::kDataMigrateOperateImport, target_, file_);
  ASSERT_TRUE(importer.Init(nullptr));
  EXPECT_EQ(500, importer.DoArchive(kIgnore, [&](int n) { steps.push_back(n); }));
  // 500 lines fill one batch exactly, so the closing report carries a remainder of 0. A listener
  // must accept such a step.
  EXPECT_EQ((std::vector<int>{500, 0}), steps);
}

TEST_F(HistoryArchive, ImportSkipsIncompleteAndBrokenLinesAndDuplicates) {
  // The header text has 19 characters, so 493 spaces bring the line to 512. Of the records,
  // "no-type" lacks key 8, the next is cut off, and the second "one" repeats a uuid; they are
  // skipped without ending the import.
  std::ofstream(file_) << R"({"message_count":4})" << std::string(493, ' ') << "\n"
                       << R"({"0":0,"1":"a","2":"b","4":1,"7":5,"8":0,"11":"one","9":"x"})" << "\n"
                       << R"({"0":0,"1":"a","2":"b","4":1,"7":5,"11":"no-type"})" << "\n"
                       << R"({"0":0,"1":"a",)" << "\n"
                       << R"({"0":0,"1":"a","2":"b","4":1,"7":6,"8":0,"11":"one","9":"second copy"})" << "\n"
                       << R"({"0":1,"1":"t","2":"b","4":1,"7":7,"8":1,"11":"img","10":"{\"url\":\"u\"}"})" << "\n";
  LogsArchive importer(yub::service::kDataMigrateOperateImport, target_, file_);
  ASSERT_TRUE(importer.Init(nullptr));
  // The result is 4 although two rows are stored, so it must not be read as the number of inserted
  // rows.
  EXPECT_EQ(4, importer.DoArchive(kIgnore, kIgnore));
  const std::vector<MsgLog> rows = ReadAll(*target_);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("img", rows[0].uuid);
  EXPECT_EQ(R"({"url":"u"})", rows[0].msg_body);
  EXPECT_EQ("one", rows[1].uuid);
  EXPECT_EQ("x", rows[1].msg_body);

  // An empty file, a blank line, JSON that is no object and an object without message_count are
  // refused as headers.
  for (const char* bad_header : {"", "   \n", "[1]\n", "{\"terminal\":4}\n"}) {
    std::ofstream(file_) << bad_header;
    LogsArchive broken(yub::service::kDataMigrateOperateImport, target_, file_);
    ASSERT_TRUE(broken.Init(nullptr));
    EXPECT_EQ(LogsArchive::kBadHeader, broken.DoArchive(kIgnore, kIgnore)) << bad_header;
  }
  LogsArchive missing(yub::service::kDataMigrateOperateImport, target_, temp_.Append("none/raw.txt"));
  EXPECT_FALSE(missing.Init(nullptr));
}

// Every field's awkward texts and every setting shape give the very line
// of the record object written compact.
TEST_F(HistoryArchive, RecordLinesAreTheRecordObjectsCompactText) {
  // The texts cover control characters, two and three byte UTF-8, and bytes that are not valid
  // UTF-8. The last one needs its explicit length, since a plain literal would end at the first
  // zero byte; the 7 takes in the literal's closing zero too.
  const std::string texts[] = {"", "plain", "q\"b\\s", "\b\f\n\r\t\x01", "\xc3\xa9\xe4\xb8\xad", "\xff\xfe",
                               std::string("nul\0in", 7)};
  // The last entry spells the underscore as an escape, so a search for the raw name would miss it
  // while a parser finds push_payload.
  const std::string settings[] = {"", "[1]", "not json", R"({"roam_msg":1})", R"({"push_payload":"p"})",
                                  R"({"push_content":"c","push_payload":{"o":1}})", R"({"push_payload":12.5})",
                                  R"({"push_content":true})", R"({"push\u005fpayload":"escaped"})"};
  const std::string attaches[] = {"", R"({ "url" : "u", "size":3 })", "{broken", "[\"\xe4\xb8\xad\"]"};
  const std::string servers[] = {"", "12x", "-3", "9223372036854775807"};
  std::list<MsgLog> logs;
  // 7 texts and 9 settings share no divisor, so 63 rounds pair each text of a field with each
  // setting once. The offsets give the fields of one message different texts.
  for (int i = 0; i < 63; ++i) {
    MsgLog log;
    log.uuid = "u" + std::to_string(i) + texts[i % 7];
    log.to_type = i % 5 == 0 ? "x1" : (i % 2 ? "1" : "0");
    log.to_account = texts[(i + 1) % 7];
    log.from_account = texts[(i + 2) % 7];
    log.from_nick = texts[(i + 3) % 7];
    log.from_device_id = texts[(i + 4) % 7];
    log.from_client_type = i % 3 - 1;
    log.msg_time = i % 4 == 0 ? -i : 1700000000000LL * i;
    log.msg_status = 2;
    log.msg_content_type = i % 6;
    log.msg_body = texts[(i + 5) % 7];
    log.msg_attach = attaches[i % 4];
    log.backup_ext1 = servers[i % 4];
    log.setting = settings[i % 9];
    logs.push_back(log);
  }
  ASSERT_TRUE(LogsArchive(yub::service::kDataMigrateOperateExport, source_, "").WriteLogsToDB(logs));
  LogsArchive exporter(yub::service::kDataMigrateOperateExport, source_, file_);
  ASSERT_TRUE(exporter.Init(nullptr));
  ASSERT_EQ(63, exporter.DoArchive(kKeepAll, kIgnore));
  std::vector<std::string> written = Lines(file_);
  written.erase(written.begin());
  std::vector<std::string> expected;
  // The reference is built from rows read back, not from the messages above, because storing can
  // change them: an image body takes over its attachment.
  for (const MsgLog& stored : ReadAll(*source_))
    expected.push_back(ReferenceLine(stored));
  // The file is ordered by time and ReadAll by uuid, so both lists are sorted before they are
  // compared.
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, written);
}

// A downloaded archive is the server's to make: nesting deeper than the
// reader goes, in a record line or in the header, costs only that line.
TEST_F(HistoryArchive, DeepNestingIsABrokenLineNotACrash) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // Depth is tried as a whole line and inside a record's body. Both lines are dropped and reading
  // resumes after the next newline, as "last" shows.
  std::ofstream(file_) << R"({"message_count":2})" << std::string(493, ' ') << "\n"
                       << R"({"0":0,"1":"a","2":"b","4":1,"7":5,"8":0,"11":"before"})" << "\n"
                       << deep << "\n"
                       << R"({"0":0,"1":"a","2":"b","4":1,"7":6,"8":0,"11":"after","9":{"x":)" << deep << "}}\n"
                       << R"({"0":0,"1":"a","2":"b","4":1,"7":7,"8":0,"11":"last"})" << "\n";
  LogsArchive importer(yub::service::kDataMigrateOperateImport, target_, file_);
  ASSERT_TRUE(importer.Init(nullptr));
  EXPECT_EQ(2, importer.DoArchive(kIgnore, kIgnore));
  const std::vector<MsgLog> rows = ReadAll(*target_);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("before", rows[0].uuid);
  EXPECT_EQ("last", rows[1].uuid);

  std::ofstream(file_) << deep << "\n";
  LogsArchive broken(yub::service::kDataMigrateOperateImport, target_, file_);
  ASSERT_TRUE(broken.Init(nullptr));
  EXPECT_EQ(LogsArchive::kBadHeader, broken.DoArchive(kIgnore, kIgnore));
}

}  // namespace
