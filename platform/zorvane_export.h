// What libzorvane.so offers other libraries. Its code is compiled with hidden
// symbols; a class or function marked ZORVANE_EXPORT is the interface the
// SDK libraries build on, and nothing else leaves the library. Internals
// (helper namespaces such as `internal` and `socketkit`) stay unmarked.
#ifndef ZORVANE_EXPORT_H_
#define ZORVANE_EXPORT_H_

#define ZORVANE_EXPORT __attribute__((visibility("default")))

#endif  // ZORVANE_EXPORT_H_
