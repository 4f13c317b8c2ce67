#ifndef SOCKET_SOCKET_KIT_H_
#define SOCKET_SOCKET_KIT_H_

// The socket kit: non-blocking TCP/UDP transports driven by one process-wide
// network thread (a libevent loop), name lookup that never blocks a caller,
// proxy tunnelling, the last socket error of the calling thread and a log
// bridge. Everything above it (net/socket) sees only this header and
// transport.h.

#include <functional>
#include <string>

namespace socketkit {

// Starts the kit once per process. The first successful start seeds the C
// library's rand() with the current time in milliseconds; later calls answer
// 0 and change nothing.
int Startup();
// Clears the started flag and the log routes; transports keep working (the
// network thread lives until the process ends).
int Cleanup();

// errno-style code of the last failed socket call made on the calling thread.
int LastError();
void SetLastError(int code);

// Log bridge. Levels follow the kit's numbering: 1 fatal, 2 error,
// 3 warning, 4 info. Messages above the set level are not formatted.
enum LogLevel { kLogFatal = 1, kLogError = 2, kLogWarn = 3, kLogInfo = 4 };
using LogCallback = std::function<void(const std::string& message)>;
void SetLogLevel(int level);
void SetLogCallback(LogLevel level, LogCallback callback);
// Used by the kit itself; printf-style.
void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace socketkit

#endif  // SOCKET_SOCKET_KIT_H_
