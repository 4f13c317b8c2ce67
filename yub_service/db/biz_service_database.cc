/*
 * Derives a per-user store's path and key from core 0, looked up again on each call, so both
 * follow the user that core reports at that moment.
 */
#include "yub_service/db/biz_service_database.h"

#include "core/core/global_config.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/encrypt/encrypt_impl.h"

namespace yub {
namespace service {

namespace {
constexpr short kIMCoreId = 0;
}

std::string GetUserDatabasePath(const std::string& file_name) {
  std::shared_ptr<base::core::IYubCore> core = base::core::IYubCore_Get(kIMCoreId);
  if (!core)
    return std::string();
  // Joined without a separator, so the directory must already end in one: "/u/" and "a.db" give
  // "/u/a.db".
  return core->GetUserDirectory() + file_name;
}

std::string GetUserDatabaseKey() {
  std::shared_ptr<base::core::IYubCore> core = base::core::IYubCore_Get(kIMCoreId);
  if (!core)
    return std::string();
  const std::string configured = base::core::GlobalConfig::GetInstance()->db_encrypt_key_;
  if (configured.empty())
    return std::string();
  return base::extension::GetMD5(core->GetUid() + configured);
}

}  // namespace service
}  // namespace yub
