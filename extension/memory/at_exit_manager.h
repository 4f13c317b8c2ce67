// The process's at-exit manager, shared by whoever holds it.
#ifndef EXTENSION_MEMORY_AT_EXIT_MANAGER_H_
#define EXTENSION_MEMORY_AT_EXIT_MANAGER_H_

#include <memory>

#include "base/at_exit.h"
#include "zorvane_export.h"

namespace base {
namespace extension {

// The live manager, or a new one when none lives. It runs its callbacks
// (destroying every singleton, newest first) when its last holder releases
// it; a later call makes a new one. The libraries hold it from initialisation
// to clean-up. Safe from any thread.
ZORVANE_EXPORT std::shared_ptr<base::AtExitManager> getAtExitManager();

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_MEMORY_AT_EXIT_MANAGER_H_
