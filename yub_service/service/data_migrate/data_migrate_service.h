// The data-migration service (43621): runs one history backup export or
// import at a time. Starts, cancels and state queries run on the caller's
// thread under the service's lock; the runs themselves on its own worker
// thread "DataMigrateThread" (61000).
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_SERVICE_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_SERVICE_H_

#include <memory>
#include <mutex>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/service/data_migrate/data_migrate_def.h"
#include "yub_service/service/data_migrate/data_migrate_session.h"

namespace nbase {
class FrameworkThread;
}

namespace yub {
namespace service {

class IDataMigrateService : public base::core::IService, public virtual nbase::SupportWeakCallback {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_DATA_MIGRATE;
  IDataMigrateService() : base::core::IService(base::core::SVID_YUB_DATA_MIGRATE) {}

  // Keeps the first operator it is given.
  virtual void Invoke_Init(std::shared_ptr<IULKOperator> op) = 0;
  virtual bool Inited() const = 0;
  // False while a run is current, or when the run could not be handed to
  // the worker thread.
  [[nodiscard]] virtual bool Invoke_Export(std::shared_ptr<ExportInfo> info) = 0;
  [[nodiscard]] virtual bool Invoke_Import(std::shared_ptr<ImportInfo> info) = 0;
  virtual void Invoke_Cancel() = 0;
  // False, with state -1, when no run is current.
  virtual bool GetStateInfo(DataMigrateState& state, std::string& description) = 0;
};

class DataMigrateService : public IDataMigrateService {
 public:
  DataMigrateService();
  ~DataMigrateService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  void OnUnLoad() override;

  void Invoke_Init(std::shared_ptr<IULKOperator> op) override;
  bool Inited() const override;
  bool Invoke_Export(std::shared_ptr<ExportInfo> info) override;
  bool Invoke_Import(std::shared_ptr<ImportInfo> info) override;
  void Invoke_Cancel() override;
  bool GetStateInfo(DataMigrateState& state, std::string& description) override;

  static bool IsSessionFinalState(DataMigrateState state) { return IsDataMigrateFinalState(state); }
  void ClearSession();

 private:
  bool StartSession(std::shared_ptr<DataMigrateInfo> info);
  void ClearSession_i(bool drop);
  void OnDataMigrateComplete(DataMigrateOperate operate, DataMigrateState state);

  std::mutex lock_;
  std::shared_ptr<IDataMigrateSession> session_;
  std::shared_ptr<IULKOperator> ulk_operator_;
  std::shared_ptr<nbase::FrameworkThread> thread_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_SERVICE_H_
