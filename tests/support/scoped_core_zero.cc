/*
 * Prepares a core with its data folder and account, registers it under id 0, and takes it out
 * again on destruction.
 */
#include "tests/support/scoped_core_zero.h"

#include "core/core/yub_core_registry.h"
#include "extension/file_util/path_util.h"

namespace testing_support {

ScopedCoreZero::ScopedCoreZero(const std::string& account)
    : core_(base::core::IYubCore_Create(0, "yub core thread", base::core::CoreExternCallbacks())) {
  core_->SetAppDataDirectory(temp_.path());
  core_->SetUid(account);
  (void)base::extension::CreateDirectoryRecursively(core_->GetUserDirectory());
  // Registered last, so a lookup finds folder and account already set.
  base::core::IYubCore_Put(0, core_);
}

ScopedCoreZero::~ScopedCoreZero() {
  base::core::IYubCore_Remove(0);
  core_->Cleanup();
}

}  // namespace testing_support
