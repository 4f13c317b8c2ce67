// The body index of msg.db: text searches answer exactly what a LIKE over
// every row answers, and every kind of write keeps the index in step with
// the table, on a new store and on one made before the index.
#include "tests/yub_history/msg_db_fixture.h"

#include <algorithm>
#include <list>
#include <random>

#include "extension/db/sqlite_statement.h"
#include "yub_service/service/msglog/msglog_body_index.h"

namespace msg_db_test {
namespace {

using yub::service::MsgLog;
using yub::service::QueryMsglogOptionsRequestParam;
using MsgDbBodyIndex = MsgDbTest;

std::vector<std::string> Search(yub::service::MsglogService* store, const QueryMsglogOptionsRequestParam& p) {
  std::vector<MsgLog> out;
  store->QueryLogsByOptions(p, out);
  std::vector<std::string> ids;
  for (const MsgLog& log : out)
    ids.push_back(log.uuid);
  return ids;
}

// Pieces bodies are made of: letters in both cases, letters outside ASCII
// (which LIKE does not fold but the index does), LIKE's wildcards and escape,
// the index query's quote, and a rare word.
const char* const kPieces[] = {"a",  "B",  "b",  "c",  "A",  " ",   "é",  "É",  "日本", "%",
                               "_",  "\\", "\"", "'",  "ab", "abc", "ABC", "zq", "x",   "éÉé"};

std::string RandomText(std::mt19937& random, size_t pieces) {
  std::string text;
  for (size_t i = 0; i < pieces; ++i)
    text += kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))];
  return text;
}

// The whole store's rows as the table holds them (serials included), read
// through a connection of the test's own.
std::vector<MsgLog> AllRows(const std::string& path) {
  auto db = MsgDbTest::OpenFile(path);
  base::db::SQLiteStatement rows;
  EXPECT_EQ(0, db->Query(rows, "SELECT serial, uuid, to_account, to_type, msg_body, msg_time, msg_status, "
                               "msg_content_type FROM msglog"));
  std::vector<MsgLog> all;
  while (rows.NextRow() == 100) {
    MsgLog log;
    log.serial = rows.GetInt64Field(0);
    log.uuid = rows.GetTextField(1);
    log.to_account = rows.GetTextField(2);
    log.to_type = rows.GetTextField(3);
    log.msg_body = rows.GetTextField(4) ? rows.GetTextField(4) : "";
    log.msg_time = rows.GetInt64Field(5);
    log.msg_status = rows.GetIntField(6);
    log.msg_content_type = rows.GetIntField(7);
    all.push_back(log);
  }
  return all;
}

// FTS5's own check of the index against the table it indexes.
void ExpectIndexInStep(const std::string& path) {
  auto db = MsgDbTest::OpenFile(path);
  EXPECT_EQ(0, db->Query("INSERT INTO msglog_body_index(msglog_body_index, rank) VALUES('integrity-check', 1)"));
}

// Fixed terms (cases, letters LIKE does not fold, wildcards, quotes, short
// terms the index does not serve, absent ones) and `pieces` random pieces of
// stored bodies, each asked in four ways.
void ExpectSearchesMatchTheReference(yub::service::MsglogService* store, const std::vector<MsgLog>& all,
                                     std::mt19937& random, int pieces) {
  std::vector<std::string> terms = {"abc", "ABC", "éÉé", "É", "%_\\", "\"'", "日本a", "zqzq", "b", "ab", "ccc",
                                    "not there at all"};
  for (int i = 0; i < pieces && !all.empty(); ++i) {
    const MsgLog& source = all[random() % all.size()];
    if (source.msg_body.empty())
      continue;
    // A piece of a stored body, from a character's start.
    size_t start = random() % source.msg_body.size();
    while (start > 0 && (static_cast<unsigned char>(source.msg_body[start]) & 0xC0) == 0x80)
      --start;
    size_t end = std::min(source.msg_body.size(), start + 1 + random() % 8);
    while (end < source.msg_body.size() && (static_cast<unsigned char>(source.msg_body[end]) & 0xC0) == 0x80)
      ++end;
    terms.push_back(source.msg_body.substr(start, end - start));
  }
  const struct {
    yub::service::MsgLogQueryRange range;
    int limit;
    bool reverse;
    int64_t from;
  } ways[] = {
      {yub::service::kMsgLogQueryRangeAll, 100, true, 0},
      {yub::service::kMsgLogQueryRangeAll, 0, false, 0},
      {yub::service::kMsgLogQueryRangeAllTeam, 3, true, 1050},
      {yub::service::kMsgLogQueryRangeP2P, 100, false, 0},
  };
  for (const std::string& term : terms) {
    for (const auto& way : ways) {
      QueryMsglogOptionsRequestParam p;
      p.query_range = way.range;
      p.search_content = term;
      p.msg_type = yub::service::kMsgLogContentNone;
      p.limit_count = way.limit;
      p.reverse = way.reverse;
      p.from_time = way.from;
      if (way.range == yub::service::kMsgLogQueryRangeP2P)
        p.ids = {"s1"};
      SCOPED_TRACE("term '" + term + "' range " + std::to_string(way.range) + " limit " + std::to_string(way.limit));
      EXPECT_EQ(SearchReference(all, p), Search(store, p));
    }
  }
}

constexpr int kRows = 400;

// Rows of every session kind, status and type, with random bodies; some
// bodies hold a piece many rows share, some are empty.
std::vector<MsgLog> WriteRandomRows(yub::service::MsglogService* store, std::mt19937& random) {
  std::vector<MsgLog> written;
  EXPECT_TRUE(store->RunInTransaction([&] {
    for (int i = 0; i < kRows; ++i) {
      MsgLog log = Row("m" + std::to_string(i), "s" + std::to_string(i % 5), i % 3 == 0 ? "1" : "0",
                       1000 + static_cast<int64_t>(random() % 150), i % 17 == 0 ? 3 : 2);
      log.msg_content_type = i % 19 == 0 ? 5 : (i % 23 == 0 ? 100 : 0);
      log.msg_body = i % 29 == 0 ? std::string() : RandomText(random, 1 + random() % 12);
      EXPECT_TRUE(store->WriteLog(log));
      written.push_back(log);
    }
  }));
  return written;
}

TEST_F(MsgDbBodyIndex, SearchesAnswerWhatLikeOverEveryRowAnswers) {
  std::mt19937 random(57);
  WriteRandomRows(store(), random);
  ExpectIndexInStep(db_path());
  ExpectSearchesMatchTheReference(store(), AllRows(db_path()), random, 24);
}

TEST_F(MsgDbBodyIndex, EveryKindOfWriteKeepsTheIndexInStep) {
  std::mt19937 random(58);
  WriteRandomRows(store(), random);
  struct Step {
    const char* name;
    std::function<void()> write;
  };
  const std::vector<Step> steps = {
      {"a batch", [&] {
         std::list<MsgLog> batch;
         for (int i = kRows; i < kRows + 50; ++i) {
           MsgLog log = Row("m" + std::to_string(i), "s1", "0", 1100 + i % 7);
           log.msg_body = RandomText(random, 6);
           batch.push_back(log);
         }
         EXPECT_TRUE(store()->WriteLogs(batch, false));
       }},
      {"a whole row updated", [&] {
         MsgLog log;
         ASSERT_TRUE(store()->QueryLogByUUID("m5", log));
         log.msg_body = "a new body ABC";
         EXPECT_TRUE(store()->UpdateLog("m5", log));
       }},
      {"a row updated with its own body", [&] {
         MsgLog log;
         ASSERT_TRUE(store()->QueryLogByUUID("m6", log));
         log.msg_status = 1;
         EXPECT_TRUE(store()->UpdateLog("m6", log));
       }},
      {"bodies set by serial and by id", [&] {
         MsgLog log;
         ASSERT_TRUE(store()->QueryLogByUUID("m7", log));
         EXPECT_TRUE(store()->SetMsglogBody(log.serial, "serial's éÉé"));
         EXPECT_TRUE(store()->SetMsglogBodyByUUID("m8", "by id zqzq"));
         EXPECT_TRUE(store()->SetMsglogBody(std::string("m9"), "by id again ab"));
       }},
      {"a status change", [&] { EXPECT_TRUE(store()->SetMsglogStatus(std::string("m10"), 3)); }},
      {"deleted by time", [&] { EXPECT_TRUE(store()->DeleteMessagesByTime("s2", "0", 1000, 1080)); }},
      {"a session kind deleted", [&] { EXPECT_TRUE(store()->SetAllMessageDeletedBySessionType("1")); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.write();
    ExpectIndexInStep(db_path());
    ExpectSearchesMatchTheReference(store(), AllRows(db_path()), random, 0);
  }
  EXPECT_TRUE(store()->ClearMsgLog());
  ExpectIndexInStep(db_path());
  QueryMsglogOptionsRequestParam p;
  p.query_range = yub::service::kMsgLogQueryRangeAll;
  p.search_content = "abc";
  p.msg_type = yub::service::kMsgLogContentNone;
  p.limit_count = 100;
  EXPECT_TRUE(Search(store(), p).empty());
  // The delete trigger the clear set aside is back.
  MsgLog again = Row("again", "s1", "0", 5);
  again.msg_body = "abc again";
  ASSERT_TRUE(store()->WriteLog(again));
  EXPECT_EQ(std::vector<std::string>{"again"}, Search(store(), p));
  EXPECT_TRUE(store()->DeleteMessagesByTime("s1", "0", 0, 10));
  ExpectIndexInStep(db_path());
  EXPECT_TRUE(Search(store(), p).empty());
}

TEST_F(MsgDbBodyIndex, ImportedRowsAreIndexed) {
  std::mt19937 random(59);
  const std::vector<MsgLog> source_rows = WriteRandomRows(store(), random);
  // The source is this store's file as an export makes it, without an index
  // (as a file of an older library has none).
  const std::string source = db_path() + ".source";
  ASSERT_TRUE(store()->ExportDB(source));
  {
    auto db = OpenFile(source);
    ASSERT_EQ(0, db->Query("DROP TABLE msglog_body_index"));
  }
  EXPECT_TRUE(store()->ClearMsgLog());
  yub::service::ImportDBResCode code = yub::service::kImportDBResPageFailed;
  ASSERT_TRUE(store()->ImportDB(source, nullptr, code, true));
  ExpectIndexInStep(db_path());
  ExpectSearchesMatchTheReference(store(), AllRows(db_path()), random, 12);
}

TEST_F(MsgDbBodyIndex, AStoreMadeBeforeTheIndexGetsItOnOpen) {
  std::mt19937 random(60);
  WriteRandomRows(store(), random);
  // A logout: the store object goes, and the next login's opens the file.
  core_.core()->UnRegisterService(store_);
  store_->Release();
  {
    auto db = OpenFile(db_path());
    for (const char* statement : {"DROP TRIGGER msglog_body_index_insert", "DROP TRIGGER msglog_body_index_delete",
                                  "DROP TRIGGER msglog_body_index_update", "DROP TABLE msglog_body_index",
                                  "DROP INDEX idtypestatusindex",
                                  "CREATE INDEX idtypestatusindex ON msglog(to_account,to_type,msg_status)",
                                  "UPDATE version SET version = 2"})
      ASSERT_EQ(0, db->Query(statement)) << statement;
  }
  store_ = new yub::service::MsglogService();
  ASSERT_TRUE(core_.core()->RegisterService(store_));
  auto db = OpenFile(db_path());
  EXPECT_EQ("3", Scalar(*db, "SELECT version FROM version"));
  EXPECT_EQ("CREATE INDEX idtypestatusindex ON msglog(to_account,to_type,msg_status,msg_time)",
            Scalar(*db, "SELECT sql FROM sqlite_master WHERE name = 'idtypestatusindex'"));
  ExpectIndexInStep(db_path());
  ExpectSearchesMatchTheReference(store(), AllRows(db_path()), random, 12);
}

// Where the index cannot serve a term it says so, and the search reads the
// rows instead; where it can, the query names the term's pieces literally.
TEST(MsgDbBodyIndexQuery, TermsTheIndexServes) {
  const struct {
    const char* term;
    const char* query;
  } cases[] = {
      {"", ""},
      {"ab", ""},
      {"日本", ""},
      {"\xff\xfe\xfd", ""},        // not UTF-8
      {"\xc0\xaf\x61\x62", ""},    // an overlong form
      {"abc", "\"abc\""},
      {"abcd", "\"abc\" AND \"bcd\""},
      {"abcabc", "\"abc\""},
      {"日本語", "\"日本語\""},
      {"a\"b", "\"a\"\"b\""},
      {"%_\\x", "\"%_\\\" AND \"_\\x\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.query, yub::service::BodyIndexQuery(c.term)) << c.term;
  // A long term names a bounded number of its pieces.
  std::string letters;
  for (int i = 0; i < 100; ++i)
    letters += static_cast<char>('a' + i % 26);
  const std::string query = yub::service::BodyIndexQuery(letters);
  size_t pieces = 1;
  for (size_t at = query.find(" AND "); at != std::string::npos; at = query.find(" AND ", at + 1))
    ++pieces;
  EXPECT_EQ(16u, pieces) << query;
}

}  // namespace
}  // namespace msg_db_test
