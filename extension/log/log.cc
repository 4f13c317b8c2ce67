/*
 * Supplies the parts of a log statement that need no template: the time prefix and the cached
 * process id, plus the code of the two log classes. The prefix is built digit by digit, with
 * StringPrintf as the fallback for unusual values.
 */
#include "extension/log/log.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace nbase {

namespace {

// 0 means "not known yet". Relaxed order is enough, as no other data depends on this value and
// racing threads store the same id.
std::atomic<int> g_process_id{0};

void ForgetProcessId() { g_process_id.store(0, std::memory_order_relaxed); }

// Appends value as exactly `width` decimal digits; false when it does not fit.
bool AppendFixed(std::string& out, int value, int width) {
  if (value < 0) return false;
  // Sets the largest width a caller may pass.
  char digits[3];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  // Digits are left over: 123 at width 2 leaves 1. Nothing has been appended at this point.
  if (value != 0) return false;
  out.append(digits, static_cast<size_t>(width));
  return true;
}

}  // namespace

std::string FormatTimePrefix(const base::Time::Exploded& time) {
  std::string prefix;
  AppendTimePrefix(time, prefix);
  return prefix;
}

void AppendTimePrefix(const base::Time::Exploded& time, std::string& out) {
  const size_t start = out.size();
  out.reserve(start + 20);
  out += '[';
  bool ok = AppendFixed(out, time.month, 2);
  out += '-';
  ok = ok && AppendFixed(out, time.day_of_month, 2);
  out += ' ';
  ok = ok && AppendFixed(out, time.hour, 2);
  out += ':';
  ok = ok && AppendFixed(out, time.minute, 2);
  out += ':';
  ok = ok && AppendFixed(out, time.second, 2);
  out += '.';
  ok = ok && AppendFixed(out, time.millisecond, 3);
  out += ' ';
  if (ok) return;
  // Out-of-range fields: let printf widen them exactly as it would.
  out.resize(start);
  out += StringPrintf("[%02d-%02d %02d:%02d:%02d.%03d ", time.month, time.day_of_month, time.hour, time.minute,
                      time.second, time.millisecond);
}

int CurrentProcessId() {
  int pid = g_process_id.load(std::memory_order_relaxed);
  if (pid == 0) {
    // Registered once, and before the id is stored, so that a forked child does not keep its
    // parent's id.
    static const int registered = pthread_atfork(nullptr, nullptr, &ForgetProcessId);
    (void)registered;
    pid = static_cast<int>(getpid());
    g_process_id.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

template class TQLogImpl<LogFlag<Log>>;
template class TQLogImpl<LogFlag<HttpLog>>;

}  // namespace nbase
