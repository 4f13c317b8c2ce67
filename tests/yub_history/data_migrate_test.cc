/*
 * Drives whole exports and imports of the message history through the service and checks the final
 * state, the stored rows and what is left on disk. A run starts from an info object with hooks and
 * callbacks; the callbacks feed a recorder, and the test thread waits on it before looking at
 * results. The cipher hooks use XOR, so an import needs the key its export used. Later tests take
 * the run record and its helpers alone, then repeat a backup through the C functions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/yub_history/backup_run_fixture.h"
#include "yub_service/service/data_migrate/data_migrate_cell.h"
#include "yub_service/service/data_migrate/message_export_cell.h"
#include "yub_service/service/data_migrate/message_import_cell.h"
#include "yub_sdk/yub_msglog.h"

namespace backup_test {
namespace {

namespace svc = yub::service;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stand-in cipher: the bytes XORed with the key, written beside the input.
std::string XorFile(const std::string& path, const std::string& key, const std::string& suffix) {
  std::string bytes = ReadAll(path);
  // XOR is its own inverse, so the same function encrypts and decrypts: 'b' (0x62) with key byte
  // 'd' (0x64) gives 0x06, and 0x06 with 0x64 gives 0x62 again. The key repeats over the data and
  // must not be empty, since its size is the divisor.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
  const std::string out = path + suffix;
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

// Export and Import block until the run has ended and the service is idle, so a test can start the
// next run right after. They return the final state, or -200 when the start is refused.
class DataMigrate : public BackupRunTest {
 protected:
  // Exports the history with the cipher hooks; the run's final state.
  int Export(RunRecorder& recorder) {
    auto info = NewExport(recorder);
    info->package = [](const std::string& path) { return path; };
    info->encrypt = [](const std::string& path, const std::string& key) { return XorFile(path, key, ".enc"); };
    if (!service_->Invoke_Export(info))
      return -200;
    const int state = recorder.WaitState();
    EXPECT_TRUE(WaitIdle());
    return state;
  }
  int Import(RunRecorder& recorder, const std::string& key) {
    auto info = NewImport(recorder);
    // The key from the server record is ignored in favour of the one the test gives, because
    // exports put no key into that record.
    info->decrypt = [key](const std::string& path, const std::string&) { return XorFile(path, key, ".dec"); };
    if (!service_->Invoke_Import(info))
      return -200;
    const int state = recorder.WaitState();
    EXPECT_TRUE(WaitIdle());
    return state;
  }
};

TEST_F(DataMigrate, ExportThenImportBringsEveryMessageBackOnce) {
  AddMiscService();
  WriteMessages(1200);
  RunRecorder exported;
  ASSERT_EQ(Export(exported), svc::kDataMigrateStateSucceeded);
  const std::vector<float> progress = exported.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.front(), 0.05f);
  EXPECT_FLOAT_EQ(progress.back(), 0.98f);
  EXPECT_EQ(exported.completions(), 1);
  EXPECT_FALSE(fs::exists(temp_dir()));

  // The record on the server says where the file is, never the key.
  const std::list<base::core::Property> registered = records();
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_FALSE(registered.front().get_string(1).empty());
  EXPECT_EQ(registered.front().props.count(2), 0u);
  // Tag 1 can be opened as a path here, so the uploaded bytes themselves are searched for plain
  // body text.
  EXPECT_EQ(ReadAll(registered.front().get_string(1)).find("body m1"), std::string::npos);

  ASSERT_TRUE(store()->ClearMsgLog());
  ASSERT_EQ(MessageCount(), 0);
  RunRecorder imported;
  ASSERT_EQ(Import(imported, "device key"), svc::kDataMigrateStateSucceeded);
  EXPECT_EQ(MessageCount(), 1200);
  svc::MsgLog back;
  ASSERT_TRUE(store()->QueryLogByUUID("m77", back));
  EXPECT_EQ(back.msg_body, "body m77");
  EXPECT_EQ(back.msg_attach, "{\"url\":\"https://files.example/77\"}");
  EXPECT_FALSE(fs::exists(temp_dir()));

  RunRecorder again;
  ASSERT_EQ(Import(again, "device key"), svc::kDataMigrateStateSucceeded);
  EXPECT_EQ(MessageCount(), 1200);
}

TEST_F(DataMigrate, ImportWithAnotherKeyFailsAndLeavesTheHistoryAlone) {
  AddMiscService();
  WriteMessages(50);
  RunRecorder exported;
  ASSERT_EQ(Export(exported), svc::kDataMigrateStateSucceeded);
  // The snapshot below is taken after this change, so a merge that added rows or reset the deleted
  // mark would show up in it.
  ASSERT_TRUE(store()->SetAllMessageDeleted());
  auto db = OpenFile(db_path());
  const std::string before = Scalar(*db, "SELECT group_concat(uuid || msg_status) FROM msglog");

  RunRecorder imported;
  const int state = Import(imported, "wrong key");
  // A wrong key yields garbage, which may be noticed on opening the archive or only while parsing
  // it, so either state is accepted.
  EXPECT_TRUE(state == svc::kDataMigrateStateOpenArchiveFailed || state == svc::kDataMigrateStateParseArchiveFailed)
      << state;
  EXPECT_EQ(Scalar(*db, "SELECT group_concat(uuid || msg_status) FROM msglog"), before);
  EXPECT_FALSE(fs::exists(temp_dir()));
}

TEST_F(DataMigrate, NothingToExportEndsWithoutUpload) {
  AddMiscService();
  RunRecorder empty;
  EXPECT_EQ(Export(empty), svc::kDataMigrateStateNoLogs);
  WriteMessages(10);
  RunRecorder filtered;
  auto info = NewExport(filtered);
  info->filter = [](const svc::MsgLog&) { return false; };
  ASSERT_TRUE(service_->Invoke_Export(info));
  EXPECT_EQ(filtered.WaitState(), svc::kDataMigrateStateNoLogs);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(storage_->uploads(), 0);
  RunRecorder none;
  EXPECT_EQ(Import(none, "k"), svc::kDataMigrateStateNoBackup);
}

// The host hears of a run's end only once the run is gone: from its
// completion it can start the next run, and no file of the ended run is left.
TEST_F(DataMigrate, CompletionFindsTheServiceFreeAndTheRunFolderGone) {
  AddMiscService();
  WriteMessages(10);
  RunRecorder recorder;
  auto info = NewExport(recorder);
  std::atomic<bool> folder_left{true};
  std::atomic<int> next_started{-1};
  RunRecorder next;
  auto next_info = NewImport(next);
  info->complete_callback = [&, next_info](svc::DataMigrateOperate, svc::DataMigrateState state) {
    folder_left = fs::exists(temp_dir());
    // Starting the import from inside the export's completion works only if the ended run is no
    // longer the current one.
    next_started = service_->Invoke_Import(next_info) ? 1 : 0;
    // This comes last because it lets the waiting test thread go on and read the two values stored
    // above.
    recorder.Complete(state);
  };
  ASSERT_TRUE(service_->Invoke_Export(info));
  EXPECT_EQ(recorder.WaitState(), svc::kDataMigrateStateSucceeded);
  EXPECT_FALSE(folder_left);
  ASSERT_EQ(next_started, 1);
  EXPECT_EQ(next.WaitState(), svc::kDataMigrateStateSucceeded);
  EXPECT_TRUE(WaitIdle());
}

// An export without the service fails at registering its file, an import at listing backups. The
// export that succeeds afterwards shows that a failed run does not stay current.
TEST_F(DataMigrate, WithoutMiscServiceRunsEndAndLaterRunsStart) {
  WriteMessages(10);
  RunRecorder exported;
  EXPECT_EQ(Export(exported), svc::kDataMigrateStateRegisterFailed);
  RunRecorder imported;
  EXPECT_EQ(Import(imported, "k"), svc::kDataMigrateStateListFailed);
  AddMiscService();
  RunRecorder later;
  EXPECT_EQ(Export(later), svc::kDataMigrateStateSucceeded);
}

TEST_F(DataMigrate, OneRunAtATimeAndCancelInEachWait) {
  AddMiscService();
  WriteMessages(20);
  RunRecorder exported;
  ASSERT_EQ(Export(exported), svc::kDataMigrateStateSucceeded);
  storage_->Hold();

  // During the upload: the next progress stops it; a late success changes nothing.
  RunRecorder upload;
  ASSERT_TRUE(service_->Invoke_Export(NewExport(upload)));
  // The held storage stops the transfer midway; once this wait returns, the cancel below surely
  // hits a run that is uploading.
  ASSERT_TRUE(storage_->WaitHeld());
  RunRecorder second;
  EXPECT_FALSE(service_->Invoke_Export(NewExport(second)));
  EXPECT_FALSE(service_->Invoke_Import(NewImport(second)));
  service_->Invoke_Cancel();
  EXPECT_EQ(upload.WaitState(), svc::kDataMigrateStateCanceled);
  // The transfer now reports success for a canceled run. That must neither complete the run a
  // second time nor register a file, so the list still holds just the first export's record.
  storage_->Release(200);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(upload.completions(), 1);
  EXPECT_EQ(records().size(), 1u);

  // During the download: nothing is merged.
  ASSERT_TRUE(store()->ClearMsgLog());
  RunRecorder download;
  ASSERT_TRUE(service_->Invoke_Import(NewImport(download)));
  ASSERT_TRUE(storage_->WaitHeld());
  service_->Invoke_Cancel();
  EXPECT_EQ(download.WaitState(), svc::kDataMigrateStateCanceled);
  storage_->Release(200);
  EXPECT_TRUE(WaitIdle());
  EXPECT_EQ(MessageCount(), 0);
  EXPECT_FALSE(fs::exists(temp_dir()));

  // Before the first step ran, and with no run at all.
  RunRecorder early;
  ASSERT_TRUE(service_->Invoke_Import(NewImport(early)));
  service_->Invoke_Cancel();
  EXPECT_EQ(early.WaitState(), svc::kDataMigrateStateCanceled);
  EXPECT_TRUE(WaitIdle());
  service_->Invoke_Cancel();
  EXPECT_EQ(MessageCount(), 0);
  EXPECT_FALSE(fs::exists(temp_dir()));
  EXPECT_EQ(early.completions(), 1);
}

TEST_F(DataMigrate, HookFilesOutsideTheRunFolderAreKept) {
  AddMiscService();
  WriteMessages(5);
  const std::string outside = core_.data_directory() + "/host_package.bin";
  RunRecorder exported;
  auto info = NewExport(exported);
  // The hook hands back a file outside the run folder. Cleanup may delete what lies inside its own
  // folder, but this file belongs to the host.
  info->package = [outside](const std::string& path) {
    fs::copy_file(path, outside, fs::copy_options::overwrite_existing);
    return outside;
  };
  ASSERT_TRUE(service_->Invoke_Export(info));
  ASSERT_EQ(exported.WaitState(), svc::kDataMigrateStateSucceeded);
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(temp_dir()));
}

TEST_F(DataMigrate, ImportWhoseTempDatabaseCannotBeMadeFails) {
  AddMiscService();
  WriteMessages(5);
  RunRecorder exported;
  ASSERT_EQ(Export(exported), svc::kDataMigrateStateSucceeded);
  RunRecorder imported;
  auto info = NewImport(imported);
  const std::string folder = temp_dir();
  // The database name ends in the second at which it is made, which the test cannot know
  // beforehand, so a range is blocked: a hook called at second 1000 occupies at least 1000 to
  // 1029. A folder with an entry in it can neither be opened as a database nor deleted like a
  // file.
  info->decrypt = [folder](const std::string& path, const std::string&) {
    // Folders where the empty database would go, for the next seconds.
    for (std::time_t t = std::time(nullptr); t < std::time(nullptr) + 30; ++t)
      fs::create_directories(folder + "message_for_import_" + std::to_string(t) + ".db/x");
    return XorFile(path, "device key", ".dec");
  };
  ASSERT_TRUE(service_->Invoke_Import(info));
  EXPECT_EQ(imported.WaitState(), svc::kDataMigrateStateLocalDBFailed);
  EXPECT_TRUE(WaitIdle());
  EXPECT_FALSE(fs::exists(temp_dir()));
}

TEST(DataMigrateRecord, StatesProgressAndFolders) {
  // The values 5 and 18 are final while their neighbours 4 and 19 are not, so a new state has to
  // be numbered with these borders in mind.
  for (int state : {-1, 0, 4, 19})
    EXPECT_FALSE(svc::DataMigrateService::IsSessionFinalState(static_cast<svc::DataMigrateState>(state))) << state;
  for (int state : {5, 12, 18})
    EXPECT_TRUE(svc::DataMigrateService::IsSessionFinalState(static_cast<svc::DataMigrateState>(state))) << state;

  auto info = std::make_shared<svc::ExportInfo>();
  std::vector<float> progress;
  info->progress_callback = [&progress](svc::DataMigrateOperate, float value) { progress.push_back(value); };
  svc::DataMigrateRunTimeinfo record(info);
  std::vector<int> changes;
  record.AttachStateChange([&changes](svc::DataMigrateState state) { changes.push_back(state); });
  record.AddProcFroExportLogCount(10);  // no count known yet
  record.SetLogsCount(20);
  record.AddProcFroImportLogCount(0);
  // While the total is unknown, the reported value is 0.05. The 10 messages counted by then are
  // kept: with a total of 20, adding 0 reports 0.25 + 0.5 * 10/20 = 0.5.
  EXPECT_EQ(progress, (std::vector<float>{0.05f, 0.25f + 0.5f * 0.5f}));
  // The first final state sticks. The cancel after it neither replaces the state nor reaches the
  // observer, so a failed run cannot end again as canceled.
  record.SetDataMigrateState(svc::kDataMigrateStateUploadFailed, "upload file error");
  record.SetDataMigrateState(svc::kDataMigrateStateCanceled, "user canceled");
  svc::DataMigrateState state;
  std::string description;
  record.GetDataMigrateState(state, description);
  EXPECT_EQ(state, svc::kDataMigrateStateUploadFailed);
  EXPECT_EQ(changes, std::vector<int>{svc::kDataMigrateStateUploadFailed});

  // A shared prefix is not enough: "/a/run/../f" begins with the folder but leads out of it, and
  // "/a/runner/f" only shares letters. The folder is not inside itself, and an empty folder
  // contains nothing.
  EXPECT_TRUE(svc::DataMigrateDataCellCore::IsInsideFolder("/a/run/", "/a/run/f.db"));
  EXPECT_TRUE(svc::DataMigrateDataCellCore::IsInsideFolder("/a/run/", "/a/run/sub/f"));
  EXPECT_FALSE(svc::DataMigrateDataCellCore::IsInsideFolder("/a/run/", "/a/run/../f"));
  EXPECT_FALSE(svc::DataMigrateDataCellCore::IsInsideFolder("/a/run/", "/a/runner/f"));
  EXPECT_FALSE(svc::DataMigrateDataCellCore::IsInsideFolder("/a/run/", "/a/run/"));
  EXPECT_FALSE(svc::DataMigrateDataCellCore::IsInsideFolder("", "/f"));

  svc::ExportInfo with_tags;
  with_tags.url = "u";
  with_tags.key = "secret";
  // The key is set above, yet the record must not carry it under tag 2. The time is cut to a whole
  // thousand: 1234567 becomes 1234 * 1000, sent as the text "1234000".
  base::core::Property sent = svc::DataMigrateDataCell_Message_Export::MakeBackupRecord(with_tags, 1234567);
  EXPECT_EQ(sent.get_string(1), "u");
  EXPECT_EQ(sent.props.count(2), 0u);
  EXPECT_EQ(sent.get_string(3), "1234000");
  EXPECT_EQ(sent.props.count(4), 0u);
  base::core::Property listed = sent;
  listed.put_string(2, "a key kept by the server");
  listed.put_int32(5, 7);
  svc::ImportInfo read;
  svc::DataMigrateDataCell_Message_Import::ReadBackupRecord(listed, read);
  EXPECT_EQ(read.url, "u");
  // The record's own text reaches the host's decrypt hook as it is.
  EXPECT_EQ(read.key, "a key kept by the server");
  EXPECT_EQ(read.record_tag5, 7);
}

TEST(DataMigrateService, KeepsTheFirstOperatorAndAnswersWithoutRun) {
  svc::DataMigrateService fresh;
  EXPECT_FALSE(fresh.Inited());
  auto first = std::make_shared<svc::IULKOperator>();
  fresh.Invoke_Init(first);
  fresh.Invoke_Init(std::make_shared<svc::IULKOperator>());
  EXPECT_TRUE(fresh.Inited());
  // Both start with values that reveal a write: without a run the state must be overwritten with
  // None, while the description stays untouched.
  svc::DataMigrateState state = svc::kDataMigrateStateSucceeded;
  std::string description = "kept";
  EXPECT_FALSE(fresh.GetStateInfo(state, description));
  EXPECT_EQ(state, svc::kDataMigrateStateNone);
  EXPECT_EQ(description, "kept");
  fresh.Invoke_Cancel();
  // Never loaded: no worker thread, so a start is refused and nothing stays current.
  EXPECT_FALSE(fresh.Invoke_Export(std::make_shared<svc::ExportInfo>()));
  EXPECT_FALSE(fresh.GetStateInfo(state, description));
}

// The host's side of a backup through the C functions.
struct Host {
  // The C functions carry a pointer to this object as user_data through the run, so it must
  // outlive the run.
  RunRecorder recorder;
  std::string outside;
  std::string key;
  std::atomic<int> filtered{0};
  std::atomic<int> released{0};
  // When valid, the package hook waits for it (bounded), so the run is
  // surely still current while a test tries a second start.
  std::shared_future<void> package_gate;
};

// The library gives hook results back through HostRelease, which calls free, so the copy has to
// come from malloc. The extra byte holds the terminating zero.
char* CopyText(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
char* HostPackage(const char* path, const void* user_data) {
  const Host* host = static_cast<const Host*>(user_data);
  // Without a gate the hook runs straight through. The bound keeps a test that never opens the
  // gate from blocking the run forever.
  if (host->package_gate.valid())
    (void)host->package_gate.wait_for(std::chrono::seconds(30));
  fs::copy_file(path, host->outside, fs::copy_options::overwrite_existing);
  return CopyText(host->outside);
}
char* HostCipher(const char* path, const char* key, const void* user_data) {
  const Host* host = static_cast<const Host*>(user_data);
  EXPECT_EQ(std::string(key), host->key);
  return CopyText(XorFile(path, key, ".x"));
}
// The import hands over the record's key, which this library's exports
// leave empty: the host deciphers with the key it kept.
char* HostDecipher(const char* path, const char* recorded_key, const void* user_data) {
  const Host* host = static_cast<const Host*>(user_data);
  EXPECT_EQ(std::string(recorded_key), "");
  return CopyText(XorFile(path, host->key.c_str(), ".x"));
}
// A message arrives as a JSON object ending in a newline. An empty text already fails the first
// comparison, so the index of the last character is not computed from length zero.
bool HostFilter(const char* json, const void* user_data) {
  ++const_cast<Host*>(static_cast<const Host*>(user_data))->filtered;
  return json[0] == '{' && json[std::strlen(json) - 1] == '\n';
}
// The argument is the address of the text pointer, not the pointer itself, hence the extra step
// before free.
void HostRelease(void* address) {
  std::free(*static_cast<char**>(address));
}
void HostProgress(int, float value, const void* user_data) {
  const_cast<Host*>(static_cast<const Host*>(user_data))->recorder.Progress(value);
}
void HostComplete(int, int state, const void* user_data) {
  const_cast<Host*>(static_cast<const Host*>(user_data))->recorder.Complete(state);
}

TEST_F(DataMigrate, HostFunctionsRunTheBackupAndTheirOwnFilesStay) {
  AddMiscService();
  WriteMessages(30);
  Host exporter;
  exporter.outside = core_.data_directory() + "/host_copy.raw";
  exporter.key = "host key";
  YUBLogsBackupExportInfo out{HostPackage, HostCipher, "host key", HostProgress, HostComplete,
                              HostFilter,  HostRelease, &exporter};
  // The first run waits in its package hook until this promise is set, so the second start surely
  // meets a current run. Setting it before that attempt would make the refusal a matter of timing.
  std::promise<void> second_start_tried;
  exporter.package_gate = second_start_tried.get_future().share();
  ASSERT_TRUE(yub_export_backup_to_remote(&out));
  EXPECT_FALSE(yub_export_backup_to_remote(&out));
  second_start_tried.set_value();
  ASSERT_EQ(exporter.recorder.WaitState(), svc::kDataMigrateStateSucceeded);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(exporter.filtered.load(), 30);
  EXPECT_TRUE(fs::exists(exporter.outside));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records().front().props.count(2), 0u);

  ASSERT_TRUE(store()->ClearMsgLog());
  Host importer;
  importer.key = "host key";
  YUBLogsBackupImportInfo in{nullptr, HostDecipher, HostProgress, HostComplete, HostRelease, &importer};
  ASSERT_TRUE(yub_import_backup_from_remote(&in));
  ASSERT_EQ(importer.recorder.WaitState(), svc::kDataMigrateStateSucceeded);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(MessageCount(), 30);
  // Both runs have ended, so these cancels find nothing to stop and must simply return.
  yub_cancel_import_backup_from_remote();
  yub_cancel_export_backup_to_remote();
}

}  // namespace
}  // namespace backup_test
