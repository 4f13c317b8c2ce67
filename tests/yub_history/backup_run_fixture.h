// A logged-in core 0 with the message-history store, the data-migration
// service and a stand-in misc service that keeps backup records, plus an
// object-storage operator over a local folder whose transfers can be held.
#ifndef TESTS_YUB_HISTORY_BACKUP_RUN_FIXTURE_H_
#define TESTS_YUB_HISTORY_BACKUP_RUN_FIXTURE_H_

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/file_util/path_util.h"
#include "tests/yub_history/msg_db_fixture.h"
#include "yub_service/service/data_migrate/data_migrate_service.h"

namespace backup_test {

// What a run reported: its progress values and its completions.
class RunRecorder {
 public:
  void Progress(float value);
  void Complete(int state);
  // Waits for the first completion; -100 when none came in time.
  int WaitState();
  std::vector<float> progress() const;
  int completions() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<float> progress_;
  std::vector<int> states_;
};

// Object storage in a folder: an upload copies the file there and answers its
// path as the URL; a download copies it back. With `hold` set, transfers
// report progress once and wait until Release.
class FolderStorage {
 public:
  explicit FolderStorage(std::string folder) : folder_(std::move(folder)) {}
  std::shared_ptr<yub::service::IULKOperator> MakeOperator();
  void Hold() { hold_ = true; }
  // Finishes held transfers with `code`.
  void Release(int code);
  // Waits until a transfer is held.
  bool WaitHeld();
  int stops() const;
  int uploads() const;

 private:
  using Finish = std::function<void(int)>;
  void Transfer(const std::string& from, const std::string& to, const yub::service::IULKOperator::Progress& progress,
                const yub::service::IULKOperator::Completion& completion, const std::string& result);

  std::string folder_;
  bool hold_ = false;
  mutable std::mutex lock_;
  std::condition_variable held_changed_;
  std::list<Finish> held_;
  int stops_ = 0;
  int uploads_ = 0;
};

class BackupRunTest : public msg_db_test::MsgDbTest {
 protected:
  BackupRunTest();
  ~BackupRunTest() override;

  // Registers the stand-in misc service (the backup records' keeper).
  void AddMiscService();
  // Writes `count` messages to the history.
  void WriteMessages(int count);
  int64_t MessageCount();
  std::shared_ptr<yub::service::ExportInfo> NewExport(RunRecorder& recorder);
  std::shared_ptr<yub::service::ImportInfo> NewImport(RunRecorder& recorder);
  std::string temp_dir() const { return core_.data_directory() + "/run/"; }
  // Waits until the service has dropped its run.
  bool WaitIdle();
  // The records the server keeps, as registered.
  std::list<base::core::Property> records() const;

  // The application data folder the runs' folders are made in, set to this
  // test's own for its duration: under the user's data folder, runs of
  // other test processes started in the same second shared (and deleted)
  // one run folder.
  base::extension::DataLocationConf saved_location_;
  yub::service::DataMigrateService* service_ = nullptr;
  std::unique_ptr<FolderStorage> storage_;
  std::shared_ptr<std::list<base::core::Property>> records_ = std::make_shared<std::list<base::core::Property>>();
  std::shared_ptr<std::mutex> records_lock_ = std::make_shared<std::mutex>();
};

}  // namespace backup_test

#endif  // TESTS_YUB_HISTORY_BACKUP_RUN_FIXTURE_H_
