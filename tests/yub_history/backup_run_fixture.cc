/*
 * Runs the data-migration service against substitutes inside the test process: a misc service that
 * keeps backup records in a list, and object storage that copies files into a folder. The
 * fixture's constructor redirects the application data folder, registers the migration service and
 * hands it the storage's operator; the misc service joins only through AddMiscService. A test
 * fills the history, starts a run whose callbacks feed a RunRecorder, and waits on that recorder
 * or on WaitIdle. Mutexes are released before callbacks run, so a callback may call back in.
 */
#include "tests/yub_history/backup_run_fixture.h"

#include <chrono>
#include <filesystem>

#include "support/poll_until.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"

namespace backup_test {

namespace {

using yub::service::IMiscService;

// Keeps registered backup records and lists them back, answering at once.
class BackupRecordsMiscService : public IMiscService {
 public:
  BackupRecordsMiscService(std::shared_ptr<std::list<base::core::Property>> records, std::shared_ptr<std::mutex> lock)
      : records_(std::move(records)), lock_(std::move(lock)) {}
  // Requires an object made with new, which must not be touched afterwards.
  void Release() override { delete this; }

  void Invoke_LocalLogsBackupUpload(const base::core::Property& record, void*,
                                    const ServiceCallback& callback) override {
    {
      // Held for the insertion alone, since a callback asking for the list would block on this
      // non-recursive mutex. The newest record goes first: A then B is listed as B, A.
      std::lock_guard<std::mutex> hold(*lock_);
      records_->push_front(record);
    }
    base::core::Property reply;
    reply.put_int32(5, 1);
    reply.put_int32(6, 2);
    reply.put_uint64(7, 3);
    yub::service::LocalLogsBackupUploadParam param(200, reply);
    callback(&param);
  }
  void Invoke_LocalLogsBackupDownload(const base::core::Property&, void*, const ServiceCallback& callback) override {
    yub::service::LocalLogsBackupSyncListFromSrvParam param(200);
    {
      std::lock_guard<std::mutex> hold(*lock_);
      // Copied under the lock, so the count below matches the records handed out even if an upload
      // arrives meanwhile.
      param.records = *records_;
    }
    param.count = static_cast<int>(param.records.size());
    callback(&param);
  }

  // From here on callbacks are dropped without being run, so code waiting for one of these answers
  // gets none.
  void Invoke_InitUlkCache(const std::map<std::string, int32_t>&, const ServiceCallback&) override {}
  int GetCustomUlkTagMaxCount() override { return 0; }
  int FetchUlkToken(base::core::Property&, const std::string&) override { return 1; }
  void Invoke_CommitSDKLogUrl(const std::string&, const ServiceCallback&, const std::function<void(int)>&) override {}
  void RegisterNotifySDKLogUploadCallback(ServiceCallback) override {}
  void Invoke_TransAudioMsg(const base::core::Property&, const ServiceCallback&) override {}
  void Invoke_GetDocTransUlkToken(const base::core::Property&, const ServiceCallback&) override {}
  void RegisterNotifyDocTransCallback(ServiceCallback) override {}
  void Invoke_GetDocTransInfo(const std::string&, const ServiceCallback&) override {}
  void Invoke_GetDocTransInfoList(const base::core::Property&, const ServiceCallback&) override {}
  void Invoke_DelDocTrans(const std::string&, const ServiceCallback&) override {}
  void RegisterNotifyNetDetectCallback(ServiceCallback) override {}
  void Invoke_UploadNetDetect(const std::string&, const ServiceCallback&) override {}
  void RegisterNotifyCmdCallback(ServiceCallback) override {}
  void Invoke_ReportExcetion(yub::service::SDKException, const std::string&) override {}
  void RegisterExcepionReportCallback(ServiceCallback) override {}
  void Invoke_SyncAntispam(const base::core::Property&, const ServiceCallback&) override {}
  void Invoke_GetQuickTransInfo(const base::core::Property&, void*, const ServiceCallback&) override {}
  void Invoke_DeleteLocalLogsBackup(uint64_t, void*, const ServiceCallback&) override {}
  void Invoke_SafeURLToOriginURL(const std::string&, const ServiceCallback&) override {}
  void Invoke_GetCurrentServerTime(const ServiceCallback&) override {}

 private:
  std::shared_ptr<std::list<base::core::Property>> records_;
  std::shared_ptr<std::mutex> lock_;
};

}  // namespace

void RunRecorder::Progress(float value) {
  std::lock_guard<std::mutex> hold(lock_);
  progress_.push_back(value);
}

void RunRecorder::Complete(int state) {
  std::lock_guard<std::mutex> hold(lock_);
  states_.push_back(state);
  changed_.notify_all();
}

// A completion that came before the call is seen at once. States are never removed, so with 3 and
// then 5 recorded each call returns 3; a second run needs a new recorder.
int RunRecorder::WaitState() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!changed_.wait_for(hold, std::chrono::seconds(30), [this] { return !states_.empty(); }))
    return -100;
  return states_.front();
}

std::vector<float> RunRecorder::progress() const {
  std::lock_guard<std::mutex> hold(lock_);
  return progress_;
}

int RunRecorder::completions() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(states_.size());
}

// The lambdas keep a bare pointer to this storage, so the operator must not be called once the
// storage is gone. Without a hold, the completion runs before upload_file or download_file has
// returned its id.
std::shared_ptr<yub::service::IULKOperator> FolderStorage::MakeOperator() {
  auto op = std::make_shared<yub::service::IULKOperator>();
  op->upload_file = [this](const std::string& source, yub::service::IULKOperator::Progress progress,
                           yub::service::IULKOperator::Completion completion) {
    std::string url;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Counting up under the lock keeps names unique: object1, then object2. Attempts whose copy
      // fails are counted too.
      url = folder_ + "/object" + std::to_string(++uploads_);
    }
    Transfer(source, url, progress, completion, url);
    return std::string("up");
  };
  op->download_file = [this](const std::string& url, const std::string& target,
                             yub::service::IULKOperator::Progress progress,
                             yub::service::IULKOperator::Completion completion) {
    Transfer(url, target, progress, completion, target);
    return std::string("down");
  };
  // Counts the request and nothing else: the id is ignored and a held transfer stays held.
  // Downloads share the counter, so one stop of each kind makes 2.
  op->stop_upload = [this](const std::string&) {
    std::lock_guard<std::mutex> hold(lock_);
    ++stops_;
  };
  op->stop_download = op->stop_upload;
  return op;
}

// The copy is made before the hold is looked at, so a held transfer that copied well already has
// its target file; only its completion is kept back.
void FolderStorage::Transfer(const std::string& from, const std::string& to,
                             const yub::service::IULKOperator::Progress& progress,
                             const yub::service::IULKOperator::Completion& completion, const std::string& result) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  const bool copied = std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  // Captures by value because it may run after this call's references are gone. A failed copy
  // outranks the code given: Release(200) still reports 500 for it.
  Finish finish = [completion, copied, result](int code) {
    completion(true, copied ? code : 500, false, result, "task");
  };
  progress(100, 50, "task");
  std::unique_lock<std::mutex> hold(lock_);
  if (!hold_) {
    // Unlocked first because the completion may start another transfer, which takes this same
    // mutex.
    hold.unlock();
    finish(200);
    return;
  }
  held_.push_back(finish);
  held_changed_.notify_all();
}

// Swaps the list out under the lock and runs the completions without it. The hold itself stays on:
// a transfer started later, even by one of these completions, waits for the next Release.
void FolderStorage::Release(int code) {
  std::list<Finish> held;
  {
    std::lock_guard<std::mutex> hold(lock_);
    held.swap(held_);
  }
  for (Finish& finish : held)
    finish(code);
}

bool FolderStorage::WaitHeld() {
  std::unique_lock<std::mutex> hold(lock_);
  return held_changed_.wait_for(hold, std::chrono::seconds(30), [this] { return !held_.empty(); });
}

int FolderStorage::stops() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stops_;
}

int FolderStorage::uploads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return uploads_;
}

BackupRunTest::BackupRunTest()
    : saved_location_(base::extension::g_data_local_conf),
      storage_(std::make_unique<FolderStorage>(core_.data_directory() + "/objects")) {
  base::extension::SetLocalAppDataDir(core_.data_directory() + "/app_data/");
  service_ = new yub::service::DataMigrateService();
  EXPECT_TRUE(core_.core()->RegisterService(service_));
  service_->Invoke_Init(storage_->MakeOperator());
}

// The setting is global to the process, so without this restore later tests would go on using this
// test's folder.
BackupRunTest::~BackupRunTest() { base::extension::g_data_local_conf = saved_location_; }

void BackupRunTest::AddMiscService() {
  EXPECT_TRUE(core_.core()->RegisterService(new BackupRecordsMiscService(records_, records_lock_)));
}

// Spreads the messages over seven peers: with a count of 10, m0 to m6 go to peer0 to peer6 and m7
// to m9 to peer0 to peer2.
void BackupRunTest::WriteMessages(int count) {
  std::list<yub::service::MsgLog> logs;
  for (int i = 0; i < count; ++i) {
    yub::service::MsgLog log = msg_db_test::Row("m" + std::to_string(i), "peer" + std::to_string(i % 7), "0",
                                                1000 + i);
    log.msg_attach = "{\"url\":\"https://files.example/" + std::to_string(i) + "\"}";
    logs.push_back(log);
  }
  // A failed ASSERT leaves only this method; the calling test runs on unless it checks for fatal
  // failures.
  ASSERT_TRUE(store()->WriteLogs(logs, false));
}

int64_t BackupRunTest::MessageCount() {
  auto db = OpenFile(db_path());
  return std::stoll(Scalar(*db, "SELECT count(*) FROM msglog"));
}

// The callbacks hold the recorder by reference, so it has to outlive the run.
std::shared_ptr<yub::service::ExportInfo> BackupRunTest::NewExport(RunRecorder& recorder) {
  auto info = std::make_shared<yub::service::ExportInfo>();
  info->key = "device key";
  info->temp_dir = temp_dir();
  info->progress_callback = [&recorder](yub::service::DataMigrateOperate, float value) { recorder.Progress(value); };
  info->complete_callback = [&recorder](yub::service::DataMigrateOperate, yub::service::DataMigrateState state) {
    recorder.Complete(state);
  };
  return info;
}

std::shared_ptr<yub::service::ImportInfo> BackupRunTest::NewImport(RunRecorder& recorder) {
  auto info = std::make_shared<yub::service::ImportInfo>();
  info->temp_dir = temp_dir();
  info->progress_callback = [&recorder](yub::service::DataMigrateOperate, float value) { recorder.Progress(value); };
  info->complete_callback = [&recorder](yub::service::DataMigrateOperate, yub::service::DataMigrateState state) {
    recorder.Complete(state);
  };
  return info;
}

// Idle means that GetStateInfo returns false; the state and description it is given are ignored.
bool BackupRunTest::WaitIdle() {
  yub::service::DataMigrateState state;
  std::string description;
  return testing_support::PollUntil([&] { return !service_->GetStateInfo(state, description); });
}

std::list<base::core::Property> BackupRunTest::records() const {
  std::lock_guard<std::mutex> hold(*records_lock_);
  return *records_;
}

}  // namespace backup_test
