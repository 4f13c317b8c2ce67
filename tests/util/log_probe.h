#ifndef TESTS_UTIL_LOG_PROBE_H_
#define TESTS_UTIL_LOG_PROBE_H_

// Each probe library, built with hidden symbols, writes one statement to the
// main log and returns the log object it reached.
extern "C" void* LogProbeA(const char* marker);
extern "C" void* LogProbeB(const char* marker);

#endif  // TESTS_UTIL_LOG_PROBE_H_
