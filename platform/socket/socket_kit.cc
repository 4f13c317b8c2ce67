/*
 * Keeps the kit's process-wide state: the started flag, a last error for each thread, and the log
 * routes with their level. Startup() and Cleanup() guard the flag with one mutex, while the log
 * functions share another through Routes(). After Cleanup() has emptied the routes, Log() drops
 * its messages until a callback is set again.
 */
#include "socket/socket_kit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <vector>

#include "socket/network_thread.h"

namespace socketkit {
namespace {

struct LogRoutes {
  std::mutex lock;
  int level = kLogWarn;
  // Indexed by level, 1 to 4; slot 0 stays unused.
  LogCallback routes[5];
};

// Allocated once and never deleted, so that a thread still logging during process exit does not
// meet a destroyed mutex.
LogRoutes& Routes() {
  static LogRoutes* routes = new LogRoutes();  // used until process exit
  return *routes;
}

std::mutex g_startup_lock;
bool g_started = false;
thread_local int t_last_error = 0;

}  // namespace

int Startup() {
  std::lock_guard<std::mutex> guard(g_startup_lock);
  if (g_started)
    return 0;
  g_started = true;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  srand(static_cast<unsigned int>(now));
  return 0;
}

int Cleanup() {
  {
    std::lock_guard<std::mutex> guard(g_startup_lock);
    g_started = false;
  }
  // Joined here unless a transport still holds it; the next use restarts it.
  (void)NetworkThread::Shutdown();
  LogRoutes& routes = Routes();
  std::lock_guard<std::mutex> guard(routes.lock);
  for (auto& route : routes.routes)
    route = nullptr;
  return 0;
}

int LastError() { return t_last_error; }
void SetLastError(int code) { t_last_error = code; }

void SetLogLevel(int level) {
  LogRoutes& routes = Routes();
  std::lock_guard<std::mutex> guard(routes.lock);
  routes.level = level;
}

void SetLogCallback(LogLevel level, LogCallback callback) {
  if (level < kLogFatal || level > kLogInfo)
    return;
  LogRoutes& routes = Routes();
  std::lock_guard<std::mutex> guard(routes.lock);
  routes.routes[level] = std::move(callback);
}

void Log(LogLevel level, const char* format, ...) {
  // The route is copied under the lock and called after its release, so a callback may log or
  // change the routes without deadlocking.
  LogCallback route;
  {
    LogRoutes& routes = Routes();
    std::lock_guard<std::mutex> guard(routes.lock);
    if (level > routes.level || !routes.routes[level])
      return;
    route = routes.routes[level];
  }
  va_list args;
  va_start(args, format);
  // Measuring uses up a va_list, so it works on a copy and leaves args for the real formatting.
  va_list copy;
  va_copy(copy, args);
  const int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(args);
  route(text);
}

}  // namespace socketkit
