#include "yub_service/service/data_migrate/data_migrate_service.h"

#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/data_migrate/message_export_cell.h"
#include "yub_service/service/data_migrate/message_import_cell.h"

namespace yub {
namespace service {

using DataMigrateSession_Export = DataMigrateSessionBase<ExportInfo, DataMigrateDataCell_Message_Export>;
using DataMigrateSession_Import = DataMigrateSessionBase<ImportInfo, DataMigrateDataCell_Message_Import>;

DataMigrateService::DataMigrateService() = default;

DataMigrateService::~DataMigrateService() {
  OnUnLoad();
  std::lock_guard<std::mutex> hold(lock_);
  ClearSession_i(true);
}

bool DataMigrateService::OnLoad() {
  thread_.reset(base::extension::CreateFrameworkThread(kThreadDataMigrate, "DataMigrateThread"));
  (void)thread_->Start();
  thread_->WaitUntilThreadStarted();
  return true;
}

void DataMigrateService::OnUnLoad() {
  if (thread_ && thread_->IsRunning()) {
    thread_->Stop();
    thread_.reset();
  }
}

void DataMigrateService::Invoke_Init(std::shared_ptr<IULKOperator> op) {
  if (!ulk_operator_)
    ulk_operator_ = std::move(op);
}

bool DataMigrateService::Inited() const {
  return ulk_operator_ != nullptr;
}

bool DataMigrateService::Invoke_Export(std::shared_ptr<ExportInfo> info) {
  if (!info)
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (session_)
    return false;
  session_ = std::make_shared<DataMigrateSession_Export>(info);
  return StartSession(info);
}

bool DataMigrateService::Invoke_Import(std::shared_ptr<ImportInfo> info) {
  if (!info)
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (session_)
    return false;
  session_ = std::make_shared<DataMigrateSession_Import>(info);
  return StartSession(info);
}

bool DataMigrateService::StartSession(std::shared_ptr<DataMigrateInfo> info) {
  DataMigrateCompleteCallback kept = std::move(info->complete_callback);
  // The run is dropped and its files deleted before the host hears of its
  // end: a host that starts the next run from its completion is not refused,
  // and finds no file of the finished run left. The host's function is copied
  // out first, as dropping the run destroys this very callback.
  info->complete_callback = [this, weak = GetWeakFlag(), kept](DataMigrateOperate operate, DataMigrateState state) {
    const DataMigrateCompleteCallback host = kept;
    if (!weak.expired())
      OnDataMigrateComplete(operate, state);
    if (host)
      host(operate, state);
  };
  session_->Init(ulk_operator_);
  const bool posted = nbase::ThreadManager::PostTask(kThreadDataMigrate, ToWeakCallback([this] {
                                                       std::shared_ptr<IDataMigrateSession> current;
                                                       {
                                                         std::lock_guard<std::mutex> hold(lock_);
                                                         current = session_;
                                                       }
                                                       if (current)
                                                         current->Start();
                                                     }));
  if (!posted) {
    // Without a running worker the run could never end, and every later
    // start would be refused: it is not started at all.
    YLOG_ERR("data migrate thread not running, run not started");
    ClearSession_i(true);
    return false;
  }
  return true;
}

void DataMigrateService::Invoke_Cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  if (session_)
    session_->Cancel();
  // Not a command: a session that starts on the migration thread meanwhile
  // is cancelled there too.
  nbase::ThreadManager::PostTask(kThreadDataMigrate, ToWeakCallback([this] {
                                   std::shared_ptr<IDataMigrateSession> current;
                                   {
                                     std::lock_guard<std::mutex> hold(lock_);
                                     current = session_;
                                   }
                                   if (current)
                                     current->Cancel();
                                 }));
}

bool DataMigrateService::GetStateInfo(DataMigrateState& state, std::string& description) {
  state = kDataMigrateStateNone;
  std::lock_guard<std::mutex> hold(lock_);
  if (!session_)
    return false;
  session_->GetSessionStateInfo(state, description);
  return true;
}

void DataMigrateService::ClearSession() {
  std::lock_guard<std::mutex> hold(lock_);
  ClearSession_i(true);
}

void DataMigrateService::ClearSession_i(bool drop) {
  if (!session_)
    return;
  session_->Clear();
  if (drop)
    session_.reset();
}

void DataMigrateService::OnDataMigrateComplete(DataMigrateOperate, DataMigrateState state) {
  if (!IsSessionFinalState(state))
    return;
  // The run's files go with it, before a new run may start.
  std::lock_guard<std::mutex> hold(lock_);
  ClearSession_i(true);
}

}  // namespace service
}  // namespace yub
