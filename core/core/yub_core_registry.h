#ifndef CORE_CORE_YUB_CORE_REGISTRY_H_
#define CORE_CORE_YUB_CORE_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/core/yub_core.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// Highest id CreateCoreUniqueID hands out (ids 1 to 60; 0 is the messaging core).
extern ZORVANE_EXPORT const short kCoreIdMax;

// Makes a core owned by a new shared pointer; registers and starts nothing.
ZORVANE_EXPORT std::shared_ptr<IYubCore> IYubCore_Create(short core_id, const std::string& thread_name,
                                          CoreExternCallbacks callbacks);
// The registered core, or empty. Safe from any thread.
ZORVANE_EXPORT std::shared_ptr<IYubCore> IYubCore_Get(short core_id);
// Registers `core` under `core_id`, replacing an entry already there.
ZORVANE_EXPORT void IYubCore_Put(short core_id, std::shared_ptr<IYubCore> core);
// Removes the entry; the caller still cleans the core up.
ZORVANE_EXPORT void IYubCore_Remove(short core_id);

// A free id in 1..kCoreIdMax, or 0 when all are taken. Reserves nothing: the
// caller registers the id under its own lock.
ZORVANE_EXPORT short CreateCoreUniqueID();

// The round-robin counter of CreateCoreUniqueID.
ZORVANE_EXPORT uint16_t GetCoreIndexForTesting();
ZORVANE_EXPORT void SetCoreIndexForTesting(uint16_t index);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_YUB_CORE_REGISTRY_H_
