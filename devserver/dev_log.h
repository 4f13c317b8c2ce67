#ifndef DEVSERVER_DEV_LOG_H_
#define DEVSERVER_DEV_LOG_H_

// The development server's own log: one line per connection, login, delivered
// and held message, so a demo run or a failing test shows what the server saw.
// Lines go to standard error unless a sink is set; the level is process-wide.
// Callable from any thread; the sink is called outside the log's lock.

#include <functional>
#include <string>

namespace testing_support {

enum class DevLogLevel { kQuiet = 0, kInfo = 1 };

// kInfo by default; the environment variable YUB_DEVSERVER_LOG=quiet starts
// the process at kQuiet.
void SetDevLogLevel(DevLogLevel level);
// Replaces where lines go (nullptr: standard error); returns the previous sink.
using DevLogSink = std::function<void(const std::string& line)>;
DevLogSink SetDevLogSink(DevLogSink sink);

bool DevLogOn();
// The time a line starts with: "2026-12-15T07:01:02.123Z" (UTC, milliseconds),
// so that the lines of the servers and the client of one run can be laid side
// by side.
std::string DevLogTime();
// Writes "devserver: " + line; does nothing at kQuiet. On standard error the
// line starts with the time it was written (UTC, "2026-12-15T07:01:02.123Z ");
// a sink gets it without. Lines never carry a token or a message body.
void DevLog(const std::string& line);

}  // namespace testing_support

#endif  // DEVSERVER_DEV_LOG_H_
