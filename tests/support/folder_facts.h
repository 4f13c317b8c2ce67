// What a test can tell of a folder from the outside: every file in it with
// its bytes, mode and modification time, and which of them this process has
// open. Used to show that work on a folder left it exactly as it was.
#ifndef TESTS_SUPPORT_FOLDER_FACTS_H_
#define TESTS_SUPPORT_FOLDER_FACTS_H_

#include <map>
#include <string>

namespace testing_support {

// Path (below `folder`, recursively) -> size, hash of the bytes, mode and
// modification time;
// a folder maps to "folder". Equal snapshots: nothing was made, changed,
// touched or left behind (a folder's own time is not compared).
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// How many of this process's open files lie inside `folder`.
int OpenFilesUnder(const std::string& folder);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FOLDER_FACTS_H_
