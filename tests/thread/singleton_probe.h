// A singleton class instantiated separately by the test program and by two
// shared objects built with hidden symbols, to show they all reach one instance.
#ifndef TESTS_THREAD_SINGLETON_PROBE_H_
#define TESTS_THREAD_SINGLETON_PROBE_H_

#include "extension/memory/singleton.h"

class SingletonProbe : public nbase::Singleton<SingletonProbe, true> {
 public:
  int value = 0;
};

// Exported by each probe library; returns its view of SingletonProbe::GetInstance().
extern "C" using ProbeInstanceFunction = void* (*)();

#endif  // TESTS_THREAD_SINGLETON_PROBE_H_
