#ifndef SHELL_STARTUP_H_
#define SHELL_STARTUP_H_

#include <QString>

// Pieces of the entry point that are worth testing on their own.

// True for a product version whose first part is at least 10 and second at
// least 16 (a text that is no number counts as 0): such systems want
// layer-backed windows and the software scene graph.
bool NeedsLayerBackedScene(const QString& product_version);

// "PC-" + version + " " + pretty product name without blanks + " APPID:" + type.
QString BuildUserAgent(const QString& version, const QString& pretty_product_name, const QString& client_type);

// Starts the client again by its absolute path, after releasing the instance
// lock so that the new process can take it. The new process waits a little
// for the lock (see WaitForRestartLock). True when it started.
bool RestartClient();

// In a process started by RestartClient: waits up to `limit_ms` for the
// instance lock; true once held. Elsewhere: one try.
bool TakeInstanceLock(int limit_ms);

#endif  // SHELL_STARTUP_H_
