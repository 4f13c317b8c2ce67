/*
 * Tests C++ wrappers over SQLite: a connection, a prepared statement, a result table and a scoped
 * transaction. The connection prepares statements, fills tables and begins transactions, and each
 * wrapper must also answer sensibly while it holds nothing. Much of the care goes into lifetimes:
 * closing with live statements, moving handles, and scopes ended normally or by an exception. Each
 * fixture test gets its own database file with one table "t", while the last test starts new
 * processes, because it depends on SQLite not having been initialized yet.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_result_table.h"
#include "extension/db/sqlite_statement.h"
#include "support/scoped_temp_dir.h"

namespace {

// Short names, so the fixtures can carry the suite names.
using DB = base::db::SQLiteDB;
using Statement = base::db::SQLiteStatement;
using ResultTable = base::db::SQLiteResultTable;
using AutoTransaction = base::db::SQLiteAutoTransaction;

// FULLMUTEX asks SQLite for a serialized connection, which several threads may share.
constexpr int kReadWriteCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

class SQLiteFixture : public ::testing::Test {
 protected:
  // ASSERT stops the test here if the database can't be opened, so the test bodies can rely on an
  // open connection and an empty table.
  void SetUp() override {
    path_ = dir_.Append("t.db");
    ASSERT_TRUE(db_.Open(path_.c_str(), "any key", kReadWriteCreate));
    ASSERT_EQ(db_.Query("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, n INTEGER)"), 0);
  }

  // Uses EXPECT because the ASSERT macros return without a value and so can't be used in a
  // function that returns an int.
  int Count() const {
    Statement s;
    EXPECT_EQ(db_.Query(s, "SELECT COUNT(*) FROM t", -1), 0);
    EXPECT_EQ(s.NextRow(), SQLITE_ROW);
    return s.GetIntField(0);
  }

  // Declared before the connection: members are destroyed in reverse order, so the database is
  // closed before its folder is removed.
  testing_support::ScopedTempDir dir_;
  std::string path_;
  DB db_;
};

class SQLiteDB : public SQLiteFixture {};

TEST_F(SQLiteDB, ClosedObjectAnswersWithoutSQLite) {
  // A connection of its own that is never opened; the fixture's is open and would hide these
  // answers.
  DB db;
  Statement s;
  ResultTable table;
  EXPECT_FALSE(db.IsValid());
  EXPECT_EQ(db.Query("SELECT 1"), SQLITE_MISUSE);
  EXPECT_EQ(db.Query(s, "SELECT 1", -1), SQLITE_MISUSE);
  EXPECT_EQ(db.Query("SELECT 1", table), SQLITE_MISUSE);
  EXPECT_EQ(db.GetChanges(), -1);
  EXPECT_EQ(db.GetTotalChanges(), -1);
  EXPECT_EQ(db.GetLastInsertRowId(), -1);
  EXPECT_STREQ(db.GetLastErrorMessage(), "");
  EXPECT_EQ(db.GetLastErrorCode(), 0);
  EXPECT_EQ(db.GetLastExtendedErrorCode(), 0);
  EXPECT_EQ(db.SetBusyTimeout(10), SQLITE_MISUSE);
  EXPECT_FALSE(db.Compact());
  EXPECT_FALSE(db.DoesTableExist("t"));
  // Closing when nothing is open counts as success, so Close can be called without asking first.
  EXPECT_TRUE(db.Close());
  db.Interrupt();
  // SQLite encodes its version as major * 1000000 + minor * 1000 + release, so any 3.x release
  // after 3.0.0 passes.
  EXPECT_GT(DB::GetVersion(), 3000000);
}

TEST_F(SQLiteDB, NullPathClosesTheOpenConnectionAndFails) {
  DB db;
  ASSERT_TRUE(db.Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  // The open connection is given up before the path is judged, so a failed reopen doesn't leave
  // the old database in use.
  EXPECT_FALSE(db.Open(nullptr, "", kReadWriteCreate));
  EXPECT_FALSE(db.IsValid());
}

TEST_F(SQLiteDB, FailedOpenLeavesNoConnection) {
  testing_support::ScopedTempDir dir;
  DB db;
  // The CREATE flag creates the file but not a missing folder. SQLite may hand out a handle even
  // when opening fails, and the wrapper must not keep it.
  EXPECT_FALSE(db.Open(dir.Append("missing/x.db").c_str(), "", kReadWriteCreate));
  EXPECT_FALSE(db.IsValid());
  // Read-only access never creates a file, so an absent one is an error.
  EXPECT_FALSE(db.Open(dir.Append("absent.db").c_str(), "", SQLITE_OPEN_READONLY));
  EXPECT_FALSE(db.IsValid());
}

TEST_F(SQLiteDB, InMemoryDatabaseVanishesAtClose) {
  DB db;
  ASSERT_TRUE(db.Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  ASSERT_EQ(db.Query("CREATE TABLE m(x)"), 0);
  EXPECT_TRUE(db.DoesTableExist("m"));
  ASSERT_TRUE(db.Close());
  // The same object and the same flags, yet a new and empty database: in-memory contents belong to
  // the connection.
  ASSERT_TRUE(db.Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  EXPECT_FALSE(db.DoesTableExist("m"));
}

TEST_F(SQLiteDB, KeyIsNotAppliedFileIsPlainSQLite) {
  ASSERT_EQ(db_.Query("INSERT INTO t(name, n) VALUES('a', 1)"), 0);
  ASSERT_TRUE(db_.Close());
  // A raw client with no key reads it.
  sqlite3* raw = nullptr;
  // Goes around the wrapper on purpose of the check: reading through it could not show whether the
  // key had changed the file.
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT name FROM t", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "a");
  // The statement is finalized first, as sqlite3_close refuses while one is still alive.
  sqlite3_finalize(st);
  sqlite3_close(raw);
  // And a wrong key opens the same file.
  ASSERT_TRUE(db_.Open(path_.c_str(), "another key", kReadWriteCreate));
  EXPECT_TRUE(db_.DoesTableExist("t"));
}

TEST_F(SQLiteDB, CloseWithLiveStatementFailsAndStaysUsable) {
  Statement s;
  ASSERT_EQ(db_.Query(s, "SELECT 1", -1), 0);
  // SQLite won't close a connection that has an unfinalized statement. The wrapper reports this
  // and keeps its handle, so both the statement and the connection go on working until a later
  // Close succeeds.
  EXPECT_FALSE(db_.Close());
  EXPECT_TRUE(db_.IsValid());
  EXPECT_EQ(s.NextRow(), SQLITE_ROW);
  EXPECT_EQ(db_.Query("INSERT INTO t(name) VALUES('still')"), 0);
  EXPECT_EQ(s.Finalize(), 0);
  EXPECT_TRUE(db_.Close());
  EXPECT_TRUE(db_.Close());
}

// Under LeakSanitizer these fail if a connection with a live statement were
// abandoned instead of closed.
TEST_F(SQLiteDB, DestroyedOrReopenedWithLiveStatementReleasesTheConnection) {
  testing_support::ScopedTempDir dir;
  // Declared outside the block, so that it outlives the connection that prepared it.
  Statement outliving;
  {
    DB db;
    ASSERT_TRUE(db.Open(dir.Append("a.db").c_str(), "", kReadWriteCreate));
    ASSERT_EQ(db.Query(outliving, "SELECT 1", -1), 0);
  }
  // SQLite keeps a connection that is closed this way until its last statement is finalized, so
  // the row can still be read. The Finalize below is what finally releases it.
  EXPECT_EQ(outliving.NextRow(), SQLITE_ROW);  // still valid on the deferred close
  outliving.Finalize();

  DB db;
  Statement live;
  ASSERT_TRUE(db.Open(dir.Append("a.db").c_str(), "", kReadWriteCreate));
  ASSERT_EQ(db.Query(live, "SELECT 1", -1), 0);
  // Unlike Close, reopening doesn't fail over a live statement: the old connection is left to end
  // with "live", and the object moves on to the other file.
  ASSERT_TRUE(db.Open(dir.Append("b.db").c_str(), "", kReadWriteCreate));
  ASSERT_EQ(db.Query("CREATE TABLE b(x)"), 0);
  EXPECT_TRUE(db.DoesTableExist("b"));
}

TEST_F(SQLiteDB, ExistenceChecks) {
  ASSERT_EQ(db_.Query("CREATE INDEX idx_n ON t(n)"), 0);
  EXPECT_TRUE(db_.DoesTableExist("t"));
  // Tables and indexes share one catalogue in SQLite, so each check has to filter by kind and not
  // just by name.
  EXPECT_FALSE(db_.DoesTableExist("idx_n"));
  EXPECT_TRUE(db_.DoesIndexExist("idx_n"));
  EXPECT_FALSE(db_.DoesIndexExist("t"));
  EXPECT_TRUE(db_.DoesColumnExist("t", "name"));
  // SQLite itself ignores case in column names; this check is stricter and wants the exact
  // spelling.
  EXPECT_FALSE(db_.DoesColumnExist("t", "Name"));  // byte-wise
  EXPECT_FALSE(db_.DoesColumnExist("t", "missing"));
  EXPECT_FALSE(db_.DoesColumnExist("nope", "name"));
  // The table name is bound: SQL in it is a name, not code.
  EXPECT_FALSE(db_.DoesColumnExist("t); DROP TABLE t; --", "name"));
  // Confirms that the table survived the hostile name above.
  EXPECT_TRUE(db_.DoesTableExist("t"));
}

TEST_F(SQLiteDB, CountersRowIdErrorsAndCompact) {
  ASSERT_EQ(db_.Query("INSERT INTO t(name, n) VALUES('a', 1), ('b', 2)"), 0);
  EXPECT_EQ(db_.GetChanges(), 2);
  // An INTEGER PRIMARY KEY left out of the insert is numbered by SQLite, from 1 in an empty table,
  // so the second row has id 2.
  EXPECT_EQ(db_.GetLastInsertRowId(), 2);
  EXPECT_EQ(db_.Query("INSERT INTO t(name) VALUES('a')"), SQLITE_CONSTRAINT);
  EXPECT_EQ(db_.GetLastErrorCode(), SQLITE_CONSTRAINT);
  // The extended code holds the primary one in its low byte: 2067 = 8 * 256 + 19, where 19 is
  // SQLITE_CONSTRAINT. Query and GetLastErrorCode give the primary code.
  EXPECT_EQ(db_.GetLastExtendedErrorCode(), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_NE(std::string(db_.GetLastErrorMessage()).find("UNIQUE"), std::string::npos);
  EXPECT_EQ(db_.Query(nullptr), SQLITE_MISUSE);
  EXPECT_TRUE(db_.Compact());
  EXPECT_EQ(db_.SetBusyTimeout(0), 0);
}

TEST_F(SQLiteDB, ExecCallbackSeesRows) {
  ASSERT_EQ(db_.Query("INSERT INTO t(name, n) VALUES('a', 1), ('b', 2)"), 0);
  std::string seen;
  // Without captures the lambda converts to the plain function pointer SQLite wants, so the string
  // travels through the void pointer. Returning 0 asks for the next row; anything else would abort
  // the query.
  auto cb = [](void* arg, int columns, char** values, char**) {
    for (int i = 0; i < columns; ++i)
      *static_cast<std::string*>(arg) += values[i];
    return 0;
  };
  EXPECT_EQ(db_.Query("SELECT name FROM t ORDER BY id", cb, &seen), 0);
  EXPECT_EQ(seen, "ab");
}

TEST_F(SQLiteDB, MoveTransfersTheConnection) {
  DB moved(std::move(db_));
  EXPECT_FALSE(db_.IsValid());
  EXPECT_TRUE(moved.DoesTableExist("t"));
  DB other;
  ASSERT_TRUE(other.Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  // The target's own in-memory connection gives way to the moved one, as the table "t" shows.
  other = std::move(moved);
  EXPECT_FALSE(moved.IsValid());
  EXPECT_TRUE(other.DoesTableExist("t"));
}

class SQLiteStatement : public SQLiteFixture {};

TEST_F(SQLiteStatement, EmptyStatementAnswers) {
  Statement s;
  // An empty statement counts as at its end, so a loop that tests this first doesn't run at all.
  EXPECT_TRUE(s.IsEof());
  EXPECT_EQ(s.NextRow(), SQLITE_MISUSE);
  EXPECT_EQ(s.Rewind(), SQLITE_MISUSE);
  EXPECT_EQ(s.Finalize(), 0);
  EXPECT_EQ(s.BindInt(1, 1), SQLITE_MISUSE);
  EXPECT_EQ(s.BindText(1, "x"), SQLITE_MISUSE);
  EXPECT_EQ(s.BindNull(1), SQLITE_MISUSE);
  EXPECT_EQ(s.GetTextField(0), nullptr);
  EXPECT_EQ(s.GetBlobField(0), nullptr);
  EXPECT_EQ(s.GetFieldValue(0), nullptr);
  EXPECT_EQ(s.GetIntField(0), 0);
  EXPECT_EQ(s.GetInt64Field(0), 0);
  EXPECT_EQ(s.GetDoubleField(0), 0.0);
  // 0 is none of SQLite's type codes, which run from 1 to 5, so it can't be mistaken for a real
  // column type.
  EXPECT_EQ(s.GetTypeField(0), 0);
  EXPECT_EQ(s.GetBytesField(0), 0);
  // False here doesn't promise a value: with no statement there is no field that could be NULL.
  EXPECT_FALSE(s.IsNullField(0));
}

TEST_F(SQLiteStatement, BindStepReadAndRewind) {
  Statement ins;
  ASSERT_EQ(db_.Query(ins, "INSERT INTO t(name, n) VALUES(?, ?)", -1), 0);
  EXPECT_TRUE(ins.IsEof());  // until a successful Rewind
  const std::string names[] = {"alpha", "beta", std::string("ga\0ma", 5)};
  for (int i = 0; i < 3; ++i) {
    // The length is passed because the third name contains a zero byte, where a search for the
    // terminator would stop. Parameters count from 1, columns from 0.
    ASSERT_EQ(ins.BindText(1, names[i].data(), static_cast<int>(names[i].size())), 0);
    // Values from 2^40 up don't fit in 32 bits, so any narrowing on the way in or out would show.
    ASSERT_EQ(ins.BindInt64(2, int64_t{1} << (40 + i)), 0);
    ASSERT_EQ(ins.NextRow(), SQLITE_DONE);
    EXPECT_TRUE(ins.IsEof());
    // Needed before the next round: SQLite refuses to bind to a statement that has been stepped
    // and not reset. It also clears the at-end flag.
    ASSERT_EQ(ins.Rewind(), 0);
    EXPECT_FALSE(ins.IsEof());
  }
  Statement sel;
  ASSERT_EQ(db_.Query(sel, "SELECT name, n, NULL, 2.5, x'0102' FROM t ORDER BY id", -1), 0);
  ASSERT_EQ(sel.NextRow(), SQLITE_ROW);
  EXPECT_STREQ(sel.GetTextField(0), "alpha");
  EXPECT_EQ(sel.GetInt64Field(1), int64_t{1} << 40);
  // SQL NULL reads as a null pointer, not as an empty string, so callers must test before using
  // it.
  EXPECT_EQ(sel.GetTextField(2), nullptr);
  EXPECT_TRUE(sel.IsNullField(2));
  EXPECT_FALSE(sel.IsNullField(0));
  EXPECT_EQ(sel.GetTypeField(2), SQLITE_NULL);
  EXPECT_EQ(sel.GetDoubleField(3), 2.5);
  EXPECT_EQ(sel.GetBytesField(4), 2);
  EXPECT_EQ(sel.GetFieldBytes(4), 2);
  EXPECT_EQ(static_cast<const char*>(sel.GetBlobField(4))[1], 2);
  ASSERT_EQ(sel.NextRow(), SQLITE_ROW);
  ASSERT_EQ(sel.NextRow(), SQLITE_ROW);
  // The byte count restores the part after the embedded zero, which a C string comparison would
  // miss.
  EXPECT_EQ(std::string(sel.GetTextField(0), sel.GetBytesField(0)), names[2]);
  EXPECT_EQ(sel.NextRow(), SQLITE_DONE);
  EXPECT_TRUE(sel.IsEof());
  // SQLite starts a finished statement over; the at-end flag stays set.
  EXPECT_EQ(sel.NextRow(), SQLITE_ROW);
  EXPECT_TRUE(sel.IsEof());
}

TEST_F(SQLiteStatement, BindFormsRoundTrip) {
  ASSERT_EQ(db_.Query("CREATE TABLE v(a, b, c, d, e, f)"), 0);
  Statement ins;
  ASSERT_EQ(db_.Query(ins, "INSERT INTO v VALUES(?, ?, ?, ?, ?, ?)", -1), 0);
  const char blob[] = {1, 0, 2};
  // The length limits the text: the first 4 bytes of "long text" are bound, and "long" comes back.
  EXPECT_EQ(ins.BindText(1, "long text", uint64_t{4}), 0);
  EXPECT_EQ(ins.BindBlob(2, blob, 3), 0);
  EXPECT_EQ(ins.BindDouble(3, 1.25), 0);
  EXPECT_EQ(ins.BindNull(4), 0);
  EXPECT_EQ(ins.BindZeroBlob(5, 4), 0);
  EXPECT_EQ(ins.BindInt(6, -7), 0);
  // A null value is refused before it reaches SQLite, so parameter 6 keeps the -7 read back below.
  EXPECT_EQ(ins.BindValue(6, nullptr), SQLITE_MISUSE);
  // There are six parameters, so index 7 is out of range. The error doesn't spoil the bindings
  // already made.
  EXPECT_EQ(ins.BindInt(7, 1), SQLITE_RANGE);
  ASSERT_EQ(ins.NextRow(), SQLITE_DONE);

  Statement sel;
  ASSERT_EQ(db_.Query(sel, "SELECT * FROM v", -1), 0);
  ASSERT_EQ(sel.NextRow(), SQLITE_ROW);
  EXPECT_STREQ(sel.GetTextField(0), "long");
  EXPECT_EQ(std::string(static_cast<const char*>(sel.GetBlobField(1)), 3), std::string(blob, 3));
  EXPECT_EQ(sel.GetDoubleField(2), 1.25);
  EXPECT_EQ(sel.GetTypeField(3), SQLITE_NULL);
  EXPECT_EQ(sel.GetBytesField(4), 4);
  EXPECT_EQ(sel.GetIntField(5), -7);

  // A value read from one statement binds into another.
  Statement copy;
  ASSERT_EQ(db_.Query(copy, "SELECT ?", -1), 0);
  // The value belongs to the current row of "sel", so that statement must not be stepped, reset or
  // finalized before the bind.
  EXPECT_EQ(copy.BindValue(1, sel.GetFieldValue(5)), 0);
  ASSERT_EQ(copy.NextRow(), SQLITE_ROW);
  EXPECT_EQ(copy.GetIntField(0), -7);
}

TEST_F(SQLiteStatement, FailedStepIsFinalizedOnce) {
  ASSERT_EQ(db_.Query("INSERT INTO t(name) VALUES('dup')"), 0);
  Statement s;
  ASSERT_EQ(db_.Query(s, "INSERT INTO t(name) VALUES('dup')", -1), 0);
  EXPECT_EQ(s.NextRow(), SQLITE_CONSTRAINT);
  // SQLite repeats the error of the last failed step when a statement is finalized. The wrapper
  // then holds nothing, so a second call has nothing to do and answers 0.
  EXPECT_EQ(s.Finalize(), SQLITE_CONSTRAINT);
  EXPECT_EQ(s.Finalize(), 0);
  EXPECT_TRUE(s.IsEof());
}

TEST_F(SQLiteStatement, PrepareFailuresAndReprepare) {
  Statement s;
  EXPECT_EQ(db_.Query(s, "SELEC nonsense", -1), SQLITE_ERROR);
  // A failed prepare leaves the statement empty, so stepping it is a misuse and not a crash.
  EXPECT_EQ(s.NextRow(), SQLITE_MISUSE);
  EXPECT_EQ(db_.Query(s, nullptr, -1), SQLITE_MISUSE);
  ASSERT_EQ(db_.Query(s, "SELECT 1; SELECT 2", -1), 0);  // only the first statement
  ASSERT_EQ(s.NextRow(), SQLITE_ROW);
  EXPECT_EQ(s.GetIntField(0), 1);
  ASSERT_EQ(db_.Query(s, "SELECT 3", -1), 0);  // finalizes the previous one
  ASSERT_EQ(s.NextRow(), SQLITE_ROW);
  EXPECT_EQ(s.GetIntField(0), 3);
}

TEST_F(SQLiteStatement, MoveTransfersThePreparedStatement) {
  Statement a;
  ASSERT_EQ(db_.Query(a, "SELECT 5", -1), 0);
  // Rewinding clears the at-end flag, which lets the checks below see that the flag moves along
  // with the statement.
  ASSERT_EQ(a.Rewind(), 0);
  Statement b(std::move(a));
  EXPECT_TRUE(a.IsEof());
  EXPECT_EQ(a.NextRow(), SQLITE_MISUSE);
  EXPECT_FALSE(b.IsEof());
  Statement c;
  ASSERT_EQ(db_.Query(c, "SELECT 6", -1), 0);
  // The "SELECT 6" held by the target is given up; reading 5 proves that the moved statement took
  // its place.
  c = std::move(b);
  ASSERT_EQ(c.NextRow(), SQLITE_ROW);
  EXPECT_EQ(c.GetIntField(0), 5);
}

class SQLiteResultTable : public SQLiteFixture {};

TEST_F(SQLiteResultTable, FillsHeaderAndRows) {
  ASSERT_EQ(db_.Query("INSERT INTO t(name, n) VALUES('a', 1), ('b', NULL)"), 0);
  ResultTable table;
  EXPECT_TRUE(table.IsEmpty());
  ASSERT_EQ(db_.Query("SELECT name, n FROM t ORDER BY id", table), 0);
  EXPECT_FALSE(table.IsEmpty());
  EXPECT_EQ(table.GetRowCount(), 2);
  EXPECT_EQ(table.GetColumnCount(), 2);
  EXPECT_STREQ(table.GetColumnName(0), "name");
  // Rows count from 0 and don't include the header. Every value arrives as text, so the number 1
  // reads as "1".
  EXPECT_STREQ(table.GetValue(0, 0), "a");
  EXPECT_STREQ(table.GetValue(0, 1), "1");
  EXPECT_STREQ(table[1][0], "b");
  EXPECT_EQ(table.GetValue(1, 1), nullptr);  // SQL NULL
  // An index outside the table gives a null pointer, the same answer as for SQL NULL; compare with
  // the counts to tell them apart.
  EXPECT_EQ(table.GetValue(-1, 0), nullptr);
  EXPECT_EQ(table.GetValue(2, 0), nullptr);
  EXPECT_EQ(table.GetValue(0, 2), nullptr);
  EXPECT_EQ(table.GetColumnName(2), nullptr);
  EXPECT_EQ(table.GetColumnName(-1), nullptr);

  // A second query replaces the first; a failing one leaves it empty.
  ASSERT_EQ(db_.Query("SELECT 42 AS x", table), 0);
  EXPECT_STREQ(table.GetValue(0, 0), "42");
  EXPECT_EQ(db_.Query("SELECT * FROM missing", table), SQLITE_ERROR);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(db_.Query(nullptr, table), SQLITE_MISUSE);
}

TEST_F(SQLiteResultTable, MoveFreeAndEmptyTable) {
  ResultTable a;
  ASSERT_EQ(db_.Query("SELECT 1 AS one", a), 0);
  ResultTable b(std::move(a));
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetRowCount(), 0);
  EXPECT_EQ(a.GetColumnCount(), 0);
  // The moved-to table still reads its cells, so the storage went along and was not freed with the
  // source.
  EXPECT_STREQ(b.GetValue(0, 0), "1");
  ResultTable c;
  ASSERT_EQ(db_.Query("SELECT 2 AS two", c), 0);
  c = std::move(b);
  EXPECT_STREQ(c.GetColumnName(0), "one");
  c.Free();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(c.GetValue(0, 0), nullptr);

  ResultTable none;
  // A query without rows succeeds: 0 is the result code and says nothing about the number of rows.
  ASSERT_EQ(db_.Query("SELECT * FROM t", none), 0);
  EXPECT_EQ(none.GetRowCount(), 0);
}

class SQLiteTransaction : public SQLiteFixture {};

TEST_F(SQLiteTransaction, CommitRollbackAndScopeEnd) {
  {
    AutoTransaction tx(&db_);
    // The constructor has already begun the transaction, so an explicit Begin is refused.
    EXPECT_FALSE(tx.Begin());  // already begun
    ASSERT_EQ(db_.Query("INSERT INTO t(name) VALUES('rolled back')"), 0);
    EXPECT_TRUE(tx.Rollback());
  }
  EXPECT_EQ(Count(), 0);
  {
    AutoTransaction tx(&db_);
    ASSERT_EQ(db_.Query("INSERT INTO t(name) VALUES('committed')"), 0);
    EXPECT_TRUE(tx.Commit());
    // Each transaction ends once. The refusal also means that the destructor has nothing left to
    // commit.
    EXPECT_FALSE(tx.Commit());  // nothing open any more
  }
  EXPECT_EQ(Count(), 1);
  {
    AutoTransaction tx(&db_);
    ASSERT_EQ(db_.Query("INSERT INTO t(name) VALUES('scope end')"), 0);
  }
  // One row from the explicit Commit and one from the scope end: leaving a scope normally commits.
  EXPECT_EQ(Count(), 2);
}

TEST_F(SQLiteTransaction, ExceptionUnwindingRollsBack) {
  try {
    AutoTransaction tx(&db_);
    ASSERT_EQ(db_.Query("INSERT INTO t(name) VALUES('half done')"), 0);
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  // Leaving the scope through an exception rolls back, so half-finished work isn't stored.
  EXPECT_EQ(Count(), 0);
  // A transaction begun during an unwinding still commits when its own scope
  // ends normally.
  struct Cleanup {
    DB* db;
    // This destructor runs while "stop" is in flight. Asking merely whether an exception is active
    // would roll back here as well. What counts is a change within the transaction's own life: one
    // exception is in flight at its start and still one at its end, so it commits.
    ~Cleanup() {
      AutoTransaction tx(db);
      (void)db->Query("INSERT INTO t(name) VALUES('cleanup')");
    }
  };
  try {
    Cleanup c{&db_};
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Count(), 1);
}

TEST_F(SQLiteTransaction, OpenUntilEndedOrRolledBackBySQLite) {
  EXPECT_FALSE(db_.InTransaction());
  {
    AutoTransaction tx(&db_);
    // The constructor has begun the transaction, and the connection itself reports it.
    EXPECT_TRUE(db_.InTransaction());
    ASSERT_EQ(db_.Query("CREATE TABLE u(k TEXT PRIMARY KEY)"), 0);
    // Creates the key that the next two inserts collide with. Both answer 19, SQLITE_CONSTRAINT,
    // so the code alone doesn't tell whether the transaction survived; InTransaction does.
    ASSERT_EQ(db_.Query("INSERT INTO u VALUES('a')"), 0);
    // A plain insert of a known key fails alone; the transaction stands.
    EXPECT_EQ(db_.Query("INSERT INTO u VALUES('a')"), 19);
    EXPECT_TRUE(db_.InTransaction());
    // OR ROLLBACK ends the whole transaction.
    EXPECT_EQ(db_.Query("INSERT OR ROLLBACK INTO u VALUES('a')"), 19);
    EXPECT_FALSE(db_.InTransaction());
    // SQLite has already ended the transaction, so there is nothing to commit. Callers must treat
    // this as lost work: the table and the first row are undone too.
    EXPECT_FALSE(tx.Commit());
  }
  EXPECT_FALSE(db_.InTransaction());
  DB closed;
  EXPECT_FALSE(closed.InTransaction());
}

TEST_F(SQLiteTransaction, NullOrClosedDatabase) {
  // A null database is accepted, and each call then answers false.
  AutoTransaction none(nullptr);
  EXPECT_FALSE(none.Begin());
  EXPECT_FALSE(none.Commit());
  EXPECT_FALSE(none.Rollback());

  DB closed;
  AutoTransaction tx(&closed);
  EXPECT_FALSE(tx.Begin());
  EXPECT_FALSE(tx.Commit());
}

TEST_F(SQLiteTransaction, SecondTransactionOnOneConnectionIsRefused) {
  AutoTransaction first(&db_);
  // SQLite has no nested BEGIN, so this one fails. The object must remember that it opened
  // nothing, or its end would commit or roll back the work of the first.
  AutoTransaction second(&db_);
  ASSERT_EQ(db_.Query("INSERT INTO t(name) VALUES('x')"), 0);
  EXPECT_TRUE(first.Commit());
  EXPECT_FALSE(second.Commit());
  EXPECT_EQ(Count(), 1);
}

// Exits 1 when SQLite counts the memory of a connection opened through the
// wrapper (after a "host" started SQLite itself when `host_started_first`),
// 0 when it does not.
[[noreturn]] void ExitWithWhetherMemoryIsCounted(bool host_started_first) {
  // The host case starts SQLite before the wrapper is touched, so the wrapper comes too late to
  // set its options.
  if (host_started_first)
    sqlite3_initialize();
  DB db;
  // Creating a table makes SQLite allocate memory, so a count of zero can only mean that counting
  // is off. Exit code 2 keeps a failed setup apart from both answers.
  if (!db.Open(kReadWriteCreate) || db.Query("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)") != 0)
    _exit(2);
  sqlite3_int64 current = 0;
  sqlite3_int64 highest = 0;
  // Read while the connection is still open, because its memory is what should show up in the
  // count.
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0);
  _exit(current > 0 ? 1 : 0);
}

// Each case runs in a fresh copy of this program, where SQLite has not
// started: the wrapper switches SQLite's memory statistics off when it starts
// SQLite, and leaves them as they are when the host started it first.
TEST(SQLiteDBMemoryStatistics, OffWhenTheWrapperStartsSQLiteKeptWhenTheHostDid) {
  // The threadsafe style runs the program afresh for each death test instead of just forking. A
  // fork would inherit an SQLite already started by earlier tests, and the memory statistics
  // option can only be changed before that start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithWhetherMemoryIsCounted(false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ExitWithWhetherMemoryIsCounted(true), ::testing::ExitedWithCode(1), "");
}

}  // namespace
