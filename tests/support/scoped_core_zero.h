#ifndef TESTS_SUPPORT_SCOPED_CORE_ZERO_H_
#define TESTS_SUPPORT_SCOPED_CORE_ZERO_H_

#include <memory>
#include <string>

#include "core/core/yub_core.h"
#include "tests/support/scoped_temp_dir.h"

namespace testing_support {

// Core 0 of the messaging library, registered for the life of the object
// with an account and a data folder in a fresh temp folder, but never
// started: no core thread, no link. Services registered on it are loaded at
// once and unloaded when the object goes. For tests of stores and managers
// that reach their services through the core.
class ScopedCoreZero {
 public:
  explicit ScopedCoreZero(const std::string& account = "me");
  ~ScopedCoreZero();
  ScopedCoreZero(const ScopedCoreZero&) = delete;
  ScopedCoreZero& operator=(const ScopedCoreZero&) = delete;

  base::core::IYubCore* core() const { return core_.get(); }
  // The account's folder (ends with "/").
  std::string user_directory() const { return core_->GetUserDirectory(); }
  const std::string& data_directory() const { return temp_.path(); }

 private:
  ScopedTempDir temp_;
  std::shared_ptr<base::core::IYubCore> core_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCOPED_CORE_ZERO_H_
