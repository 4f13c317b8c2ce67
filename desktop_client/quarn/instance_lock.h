#ifndef QUARN_INSTANCE_LOCK_H_
#define QUARN_INSTANCE_LOCK_H_

#include <string>

#include <QString>

// A per-user lock file held with flock(2): the kernel drops it when the
// holding process dies, so a crashed instance never leaves it stuck. The
// descriptor is close-on-exec, so a restarted child does not inherit it.
// GUI thread only.

// True when this process now holds the lock `name` (also when it already did).
bool check_mutex(const std::wstring& name);
// Releases the lock taken by check_mutex; harmless when none is held.
void close_mutex();

namespace quarn {
// The lock file for `name`: in $XDG_RUNTIME_DIR when set, else the temp
// folder, and named with the user id.
QString InstanceLockPath(const std::wstring& name);
}  // namespace quarn

#endif  // QUARN_INSTANCE_LOCK_H_
