// The history backup as a host drives it through the C interface, against
// the development server: the backup file goes through the real object store
// and the server keeps the run's record; the host's hooks encrypt with a key
// that never leaves this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_misc_service.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "support/host_source.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_sdk.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace backup_e2e_test {
namespace {

constexpr int kExport = 0;
constexpr int kImport = 1;
constexpr int kCancelled = 5;
constexpr int kArchiveUnreadable = 10;
constexpr int kArchiveUnparsable = 11;
constexpr int kUploadFailed = 15;
constexpr int kSuccess = 17;

// What the host's callbacks of one run received, and what its hooks made.
struct HostRun {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> completions;  // (operation, state)
  std::vector<float> progress;
  std::vector<std::string> made;     // paths the hooks answered
  std::string outside;               // when set, the package hook writes here
  std::string cancel_in;             // the hook ("package", "encrypt", "decrypt") that cancels the run
  std::string archive;               // the file the package hook was given
  std::string own_key;               // the key the host deciphers with
  std::vector<std::string> keys_given;  // what the decrypt hook was handed
  std::string hook_answer;  // when set, what the encrypt and decrypt hooks answer instead of a file of their own

  // The run's state, waited for; -1 when none came in time.
  int WaitState() {
    std::unique_lock<std::mutex> hold(lock);
    if (!changed.wait_for(hold, std::chrono::seconds(60), [&] { return !completions.empty(); }))
      return -1;
    return completions.front().second;
  }
};

HostRun* Of(const void* user_data) { return const_cast<HostRun*>(static_cast<const HostRun*>(user_data)); }

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

char* Dup(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Cancels the run from inside the hook named `hook` when the run asks so.
void CancelIn(const char* hook, int operation, const void* user_data) {
  bool cancel = false;
  {
    std::lock_guard<std::mutex> hold(Of(user_data)->lock);
    cancel = Of(user_data)->cancel_in == hook;
  }
  if (cancel && operation == kExport)
    yub_cancel_export_backup_to_remote();
  else if (cancel)
    yub_cancel_import_backup_from_remote();
}

// XOR with the key: applied twice with the same key it gives the input back.
char* XorFile(const char* path, const char* key, const char* suffix, const void* user_data) {
  std::string bytes = ReadFile(path);
  const size_t length = std::strlen(key);
  for (size_t i = 0; length && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ key[i % length]);
  const std::string made = std::string(path) + suffix;
  std::ofstream(made, std::ios::binary) << bytes;
  std::lock_guard<std::mutex> hold(Of(user_data)->lock);
  Of(user_data)->made.push_back(made);
  return Dup(made);
}
// The path the run's hooks answer in place of a file of their own, if any.
std::string HookAnswer(const void* user_data) {
  std::lock_guard<std::mutex> hold(Of(user_data)->lock);
  return Of(user_data)->hook_answer;
}

char* Encrypt(const char* path, const char* key, const void* user_data) {
  CancelIn("encrypt", kExport, user_data);
  if (!HookAnswer(user_data).empty())
    return Dup(HookAnswer(user_data));
  return XorFile(path, key, ".x", user_data);
}
// Deciphers with the key the host kept, whatever the record named.
char* Decrypt(const char* path, const char* recorded_key, const void* user_data) {
  CancelIn("decrypt", kImport, user_data);
  if (!HookAnswer(user_data).empty())
    return Dup(HookAnswer(user_data));
  std::string key;
  {
    std::lock_guard<std::mutex> hold(Of(user_data)->lock);
    Of(user_data)->keys_given.push_back(recorded_key ? recorded_key : "(null)");
    key = Of(user_data)->own_key;
  }
  return XorFile(path, key.c_str(), ".d", user_data);
}

// Copies the archive to the host's own folder when the run names one.
char* Package(const char* path, const void* user_data) {
  CancelIn("package", kExport, user_data);
  std::string outside;
  {
    std::lock_guard<std::mutex> hold(Of(user_data)->lock);
    outside = Of(user_data)->outside;
    Of(user_data)->archive = path;
  }
  if (outside.empty())
    return nullptr;
  std::ofstream(outside, std::ios::binary) << ReadFile(path);
  std::lock_guard<std::mutex> hold(Of(user_data)->lock);
  Of(user_data)->made.push_back(outside);
  return Dup(outside);
}

void Release(void* text_pointer_address) { std::free(*static_cast<char**>(text_pointer_address)); }

void OnProgress(int, float value, const void* user_data) {
  std::lock_guard<std::mutex> hold(Of(user_data)->lock);
  Of(user_data)->progress.push_back(value);
}
void OnComplete(int operation, int state, const void* user_data) {
  std::lock_guard<std::mutex> hold(Of(user_data)->lock);
  Of(user_data)->completions.emplace_back(operation, state);
  Of(user_data)->changed.notify_all();
}

void OnImported(int code, const char*, const void* user_data) { OnComplete(-1, code, user_data); }
void OnDeletedAll(int, const char*, const void* user_data) { OnComplete(-1, 0, user_data); }

// A text with quotes, a line break, a NUL-free multi-byte run and the index.
std::string TextOf(int i) { return "message " + std::to_string(i) + " \"q\"\n\xC3\xBC\xE2\x82\xAC '; --"; }

class BackupE2E : public testing_support::YubDevServerFixture {
 protected:
  static constexpr char kKey[] = "host-only-key-7f3a9c";

  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_NO_FATAL_FAILURE(Start());
  }

  // Starts the library and logs alice in.
  void Start() {
    ASSERT_TRUE(InitWithServer());
    host_ = std::make_unique<testing_support::LoginHost>();
    ASSERT_TRUE(host_->LoginAndWait("alice"));
  }
  // A second start of the library for the same account, as after a reinstall.
  void Restart() {
    host_->Logout(1);
    ASSERT_TRUE(host_->WaitForCount("logout", 1));
    host_.reset();
    Cleanup();
    ASSERT_NO_FATAL_FAILURE(Start());
  }

  // Stores `count` messages of alice's talk with bob, from `first` on: one
  // file of them imported through the history's database import, as a
  // message at a time would make the test wait on the disk.
  void Insert(int first, int count) {
    const std::string seed = temp_.Append("seed_" + std::to_string(first) + ".db");
    {
      base::db::SQLiteDB db;
      ASSERT_TRUE(db.Open(seed.c_str(), std::string(), 2 | 4 | 65536));
      ASSERT_EQ(db.Query(yub::service::kMsglogCreateTable), 0);
      base::db::SQLiteAutoTransaction transaction(&db);  // begins here
      for (int i = first; i < first + count; ++i) {
        base::db::SQLiteStatement row;
        ASSERT_EQ(db.Query(row,
                           "INSERT INTO msglog(uuid, to_account, from_account, msg_body, to_type, msg_content_type, "
                           "msg_time, msg_status, msg_sub_status) VALUES(?, 'bob', 'alice', ?, '0', 0, ?, 2, 0)"),
                  0);
        const std::string id = "m" + std::to_string(i);
        const std::string text = TextOf(i);
        (void)row.BindText(1, id.c_str(), static_cast<int>(id.size()));
        (void)row.BindText(2, text.c_str(), static_cast<int>(text.size()));
        (void)row.BindInt64(3, 1000 + i);
        ASSERT_EQ(row.NextRow(), 101);
      }
      ASSERT_TRUE(transaction.Commit());
    }
    HostRun imported;
    yub_msglog_import_db_async(seed.c_str(), "", OnImported, &imported, nullptr, nullptr);
    ASSERT_EQ(imported.WaitState(), 200);
  }
  void DeleteAll() {
    HostRun deleted;
    yub_msglog_delete_all_async(true, "", OnDeletedAll, &deleted);
    ASSERT_EQ(deleted.WaitState(), 0);
  }

  std::string MsgDbPath() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_folder()))
      if (entry.path().filename() == "msg.db")
        return entry.path().string();
    return std::string();
  }

  // Every stored message as (id, text), by id; what a second connection sees.
  std::vector<std::pair<std::string, std::string>> Rows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    base::db::SQLiteDB db;
    const std::string path = MsgDbPath();
    EXPECT_FALSE(path.empty());
    if (path.empty() || !db.Open(path.c_str(), std::string(), 1 | 65536))
      return rows;
    base::db::SQLiteStatement statement;
    EXPECT_EQ(db.Query(statement, "SELECT uuid, msg_body FROM msglog ORDER BY uuid"), 0);
    while (statement.NextRow() == 100) {
      const char* id = statement.GetTextField(0);
      const char* text = statement.GetTextField(1);
      rows.emplace_back(id ? id : "<null>", text ? text : "<null>");
    }
    return rows;
  }

  static std::vector<std::pair<std::string, std::string>> Expected(int count) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < count; ++i)
      rows.emplace_back("m" + std::to_string(i), TextOf(i));
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  static YUBLogsBackupExportInfo ExportInfo(HostRun& run, const char* key = kKey) {
    YUBLogsBackupExportInfo info{};
    info.package_cb = Package;
    info.encrypt_cb = Encrypt;
    info.encrypt_key = key;
    info.progress_cb = OnProgress;
    info.complete_cb = OnComplete;
    info.release_buffer_cb = Release;
    info.user_data = &run;
    return info;
  }
  static YUBLogsBackupImportInfo ImportInfo(HostRun& run, const char* key = kKey) {
    YUBLogsBackupImportInfo info{};
    info.decrypt_cb = Decrypt;
    run.own_key = key;
    info.progress_cb = OnProgress;
    info.complete_cb = OnComplete;
    info.release_buffer_cb = Release;
    info.user_data = &run;
    return info;
  }

  // One whole run; its final state.
  static int Export(const char* key = kKey) {
    HostRun run;
    return Export(run, key);
  }
  static int Export(HostRun& run, const char* key = kKey) {
    const YUBLogsBackupExportInfo info = ExportInfo(run, key);
    if (!yub_export_backup_to_remote(&info))
      return -2;
    return run.WaitState();
  }
  static int Import(const char* key = kKey) {
    HostRun run;
    return Import(run, key);
  }
  static int Import(HostRun& run, const char* key = kKey) {
    const YUBLogsBackupImportInfo info = ImportInfo(run, key);
    if (!yub_import_backup_from_remote(&info))
      return -2;
    return run.WaitState();
  }

  std::unique_ptr<testing_support::LoginHost> host_;
};

// 2,000 messages keep the run short under the sanitizers; the archive's
// batching is the same from the first hundred on.
TEST_F(BackupE2E, ExportImportRoundTrip) {
  constexpr int kCount = 2000;
  ASSERT_NO_FATAL_FAILURE(Insert(0, kCount));
  const auto stored = Rows();
  ASSERT_EQ(stored, Expected(kCount));
  ASSERT_EQ(Export(), kSuccess);
  EXPECT_EQ(server_.requests(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kBackupUpload)
                .size(),
            1u);

  ASSERT_NO_FATAL_FAILURE(DeleteAll());
  ASSERT_TRUE(Rows().empty());
  ASSERT_NO_FATAL_FAILURE(Restart());
  ASSERT_EQ(Import(), kSuccess);
  EXPECT_EQ(Rows(), stored);
  // A second import of the same backup adds nothing.
  ASSERT_EQ(Import(), kSuccess);
  EXPECT_EQ(Rows(), stored);
}

// The published layout: six pointer-sized fields, user_data last, so a host
// built to it never has the library read past its structure.
TEST(BackupImportInfo, HasTheSixPublishedFields) {
  EXPECT_EQ(sizeof(YUBLogsBackupImportInfo), 6 * sizeof(void*));
  EXPECT_EQ(offsetof(YUBLogsBackupImportInfo, decrypt_cb), 1 * sizeof(void*));
  EXPECT_EQ(offsetof(YUBLogsBackupImportInfo, release_buffer_cb), 4 * sizeof(void*));
  EXPECT_EQ(offsetof(YUBLogsBackupImportInfo, user_data), 5 * sizeof(void*));
}

TEST_F(BackupE2E, ServerNeverSeesKey) {
  ASSERT_NO_FATAL_FAILURE(Insert(0, 20));
  ASSERT_EQ(Export(), kSuccess);
  const auto registrations =
      server_.requests(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kBackupUpload);
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].body.find(kKey), std::string::npos);
  // What the list hands back is the registration as recorded: no key, so
  // the decrypt hook is handed an empty one and deciphers with its own.
  HostRun run;
  ASSERT_EQ(Import(run), kSuccess);
  {
    std::lock_guard<std::mutex> hold(run.lock);
    EXPECT_EQ(run.keys_given, std::vector<std::string>{""});
  }
  for (const auto& frame :
       server_.requests(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kBackupList))
    EXPECT_EQ(frame.body.find(kKey), std::string::npos);
}

TEST_F(BackupE2E, WrongKey) {
  ASSERT_NO_FATAL_FAILURE(Insert(0, 50));
  ASSERT_EQ(Export(), kSuccess);
  ASSERT_NO_FATAL_FAILURE(DeleteAll());
  ASSERT_NO_FATAL_FAILURE(Insert(100, 3));
  const auto before = Rows();
  ASSERT_EQ(before.size(), 3u);

  const int state = Import("another-key");
  EXPECT_TRUE(state == kArchiveUnreadable || state == kArchiveUnparsable) << state;
  EXPECT_EQ(Rows(), before);
  // Nothing was left stuck: the right key still brings the backup back.
  ASSERT_EQ(Import(), kSuccess);
  auto both = Expected(50);
  both.insert(both.end(), before.begin(), before.end());
  std::sort(both.begin(), both.end());
  EXPECT_EQ(Rows(), both);
}

int Registrations(testing_support::DevServer& server) {
  return static_cast<int>(
      server.requests(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kBackupUpload).size());
}

// A cancel from inside each host hook: the run ends cancelled, an export
// registers nothing, an import merges nothing, and the run folder is gone.
TEST_F(BackupE2E, Cancel) {
  ASSERT_NO_FATAL_FAILURE(Insert(0, 30));
  for (const char* hook : {"package", "encrypt"}) {
    SCOPED_TRACE(hook);
    HostRun run;
    run.cancel_in = hook;
    EXPECT_EQ(Export(run), kCancelled);
    EXPECT_EQ(Registrations(server_), 0);
    ASSERT_FALSE(run.archive.empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(run.archive).parent_path()));
  }
  ASSERT_EQ(Export(), kSuccess);
  ASSERT_NO_FATAL_FAILURE(DeleteAll());
  ASSERT_NO_FATAL_FAILURE(Insert(100, 2));
  const auto before = Rows();
  HostRun run;
  run.cancel_in = "decrypt";
  EXPECT_EQ(Import(run), kCancelled);
  EXPECT_EQ(Rows(), before);
  // A cancelled run leaves the service free for the next.
  EXPECT_EQ(Import(), kSuccess);
  EXPECT_EQ(Rows().size(), 32u);
}

// A file a host hook made outside the run's folder belongs to the host: the
// run deletes its own folder and leaves that file alone.
TEST_F(BackupE2E, HostHookPathOutsideIsKept) {
  ASSERT_NO_FATAL_FAILURE(Insert(0, 10));
  HostRun run;
  run.outside = temp_.Append("host_package.bin");
  ASSERT_EQ(Export(run), kSuccess);
  ASSERT_FALSE(run.archive.empty());
  EXPECT_FALSE(std::filesystem::exists(run.archive));
  EXPECT_TRUE(std::filesystem::exists(run.outside));
  EXPECT_TRUE(std::filesystem::exists(run.outside + ".x"));  // the encrypt hook's, beside it
  // What went up is the host's package, encrypted: it still comes back.
  ASSERT_NO_FATAL_FAILURE(DeleteAll());
  ASSERT_EQ(Import(), kSuccess);
  EXPECT_EQ(Rows(), Expected(10));
}

// A hook that answers a path to something other than a regular file (a FIFO,
// with or without a writer, a device, a folder, nothing) ends its run at
// once: an export's upload fails (15), an import cannot open the archive
// (10); a regular file is sent as it is. The run after them goes on.
TEST_F(BackupE2E, HookAnswersThatAreNoRegularFileEndTheRunAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Insert(0, 10));
  for (const auto& row : testing_support::kHostSources) {
    SCOPED_TRACE(row.what);
    testing_support::HostSource source(row.kind, temp_.path(), "hooked", "made by the host");
    HostRun out;
    out.hook_answer = source.path();
    EXPECT_EQ(Export(out), row.regular ? kSuccess : kUploadFailed);
    if (row.regular)
      continue;
    HostRun in;
    in.hook_answer = source.path();
    EXPECT_EQ(Import(in), kArchiveUnreadable);
  }
  // Nothing was left stuck: the backup service still runs.
  EXPECT_EQ(Export(), kSuccess);
}

}  // namespace
}  // namespace backup_e2e_test
