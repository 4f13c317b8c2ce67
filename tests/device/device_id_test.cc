/*
 * Checks that one data folder gets one device identifier: the first load creates it in
 * fenv/fdev.db, and later loads, threads and processes get the same text back. The identifier
 * tests fork a child, point its environment at a temporary folder, fetch the id over a pipe and
 * then compare it with what the store file holds. The two DeviceDb tests at the end drive the
 * store class directly, in the test process, with no child and no cached id in the way.
 */
#include "extension/device/device_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extension/device/device_db.h"
#include "support/scoped_temp_dir.h"

namespace {

using base::extension::DeviceData;
using base::extension::DeviceDB;

// The identifier is cached once per process, so every load runs in a child
// process of its own with its own data folder, as a fresh start would.
std::string InChild(const std::string& data_home, const std::function<std::string()>& body) {
  // The answer has to travel through a pipe: after fork the child works on its own copy of memory,
  // so nothing it assigns is seen by the parent.
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "<pipe failed>";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("HOME", data_home.c_str(), 1);
    const std::string result = body();
    const ssize_t written = write(pipe_ends[1], result.data(), result.size());
    // _exit skips the exit handlers and static destructors inherited from the test process and
    // does not flush its buffered output a second time. A short write becomes status 1, which the
    // parent reports as a failed child.
    _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  // The parent must drop its own write end, since read reports end of file only when no writer is
  // left; with it open the loop below would never finish.
  close(pipe_ends[1]);
  std::string result;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof(buffer))) > 0) result.append(buffer, static_cast<size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal fails the first test and a short write the second. The marker is
  // not shaped like an identifier, so callers checking the shape fail with it in their message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  return result;
}

std::string LoadInChild(const std::string& data_home) {
  return InChild(data_home, [] { return base::extension::GetDeviceUUID(); });
}

// A missing file reads as empty text, so a store that was never written shows up as a mismatch in
// the caller's comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is on file before a
// child starts. Folders are not created; callers make fenv first.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Accepts 36 characters in groups of 8-4-4-4-12 with lower-case hex digits. A digit at position 8
// fails the dash comparison, and an upper-case "A" fails the digit lookup.
bool IsUuidShaped(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (id[i] == '-')) return false;
    if (!dash && std::string("0123456789abcdef").find(id[i]) == std::string::npos) return false;
  }
  return true;
}

TEST(DeviceId, FirstStartCreatesTheStore) {
  testing_support::ScopedTempDir home;
  const std::string id = LoadInChild(home.path());
  ASSERT_TRUE(IsUuidShaped(id)) << id;
  const std::string store = home.path() + "/fenv/fdev.db";
  EXPECT_EQ("{\"1\":\"" + id + "\"}", ReadAll(store)) << "compact, one member, no line feed";
}

TEST(DeviceId, SecondProcessGetsTheSameIdAndLeavesTheFileAlone) {
  testing_support::ScopedTempDir home;
  const std::string first = LoadInChild(home.path());
  ASSERT_TRUE(IsUuidShaped(first)) << first;
  const std::string store = home.path() + "/fenv/fdev.db";
  struct stat before;
  ASSERT_EQ(0, stat(store.c_str(), &before));
  const std::string text = ReadAll(store);

  EXPECT_EQ(first, LoadInChild(home.path()));
  struct stat after;
  ASSERT_EQ(0, stat(store.c_str(), &after));
  // A store rewritten through a temporary file and a rename would get another inode; one rewritten
  // in place would keep it but change the modification time. Both are compared because the text
  // alone would look the same.
  EXPECT_EQ(before.st_ino, after.st_ino) << "not replaced";
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(text, ReadAll(store));
}

TEST(DeviceId, OtherMembersSurvive) {
  testing_support::ScopedTempDir home;
  ASSERT_EQ(0, mkdir((home.path() + "/fenv").c_str(), 0700));
  const std::string store = home.path() + "/fenv/fdev.db";
  // The comment, the spaces, the line feed and the missing "1" are deliberate: the file must still
  // be read, and is written back compact with its keys in order 1, 2, 7.
  WriteAll(store, "{\"7\":\"kept\", /* a comment */ \"2\":\"also kept\"}\n");
  const std::string id = LoadInChild(home.path());
  ASSERT_TRUE(IsUuidShaped(id)) << id;
  EXPECT_EQ("{\"1\":\"" + id + "\",\"2\":\"also kept\",\"7\":\"kept\"}", ReadAll(store));
}

TEST(DeviceId, UnusableStoreContentIsReplaced) {
  // The last text is a proper object, but its "1" holds a number instead of a string, so it has to
  // be replaced too.
  for (const std::string content : {"[1,2,3]", "42", "not json at all", "{\"1\":12345}"}) {
    testing_support::ScopedTempDir home;
    ASSERT_EQ(0, mkdir((home.path() + "/fenv").c_str(), 0700));
    const std::string store = home.path() + "/fenv/fdev.db";
    WriteAll(store, content);
    const std::string id = LoadInChild(home.path());
    ASSERT_TRUE(IsUuidShaped(id)) << content << ": " << id;
    EXPECT_EQ("{\"1\":\"" + id + "\"}", ReadAll(store)) << content;
  }
}

TEST(DeviceId, ConcurrentFirstCallsAgree) {
  testing_support::ScopedTempDir home;
  // All eight threads run in one child, where the id has not been loaded yet. Each thread fills
  // its own slot, so the vector needs no lock, and the slots are compared only after the joins.
  const std::string verdict = InChild(home.path(), [] {
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i) {
      threads.emplace_back([&ids, i] { ids[i] = base::extension::GetDeviceUUID(); });
    }
    for (auto& thread : threads) thread.join();
    for (const std::string& id : ids) {
      if (id != ids[0]) return std::string("disagree");
    }
    return ids[0];
  });
  EXPECT_TRUE(IsUuidShaped(verdict)) << verdict;
  EXPECT_EQ(verdict, LoadInChild(home.path()));
}

// Starts `count` processes on one data folder, lets them all go at once and
// answers the identifiers they loaded.
std::vector<std::string> LoadInProcessesStartedTogether(const std::string& data_home, int count) {
  // Nothing is ever written to the gate. Children block reading it until its last write end is
  // closed, which wakes them all together.
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  std::vector<int> outputs;
  for (int i = 0; i < count; ++i) {
    int out[2];
    if (pipe(out) != 0) break;
    const pid_t child = fork();
    if (child == 0) {
      // A child that kept its inherited write end would hold the gate shut for itself and the
      // others.
      close(gate[1]);
      close(out[0]);
      setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      setenv("HOME", data_home.c_str(), 1);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }  // end of file: the gate opens for every child at once
      const std::string id = base::extension::GetDeviceUUID();
      const ssize_t written = write(out[1], id.data(), id.size());
      _exit(written == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    // Closed before the next fork, so later children do not inherit it and end of file on this
    // pipe depends on this one child.
    close(out[1]);
    children.push_back(child);
    outputs.push_back(out[0]);
  }
  close(gate[0]);
  close(gate[1]);
  std::vector<std::string> ids;
  for (size_t i = 0; i < children.size(); ++i) {
    std::string id;
    char buffer[64];
    ssize_t n;
    while ((n = read(outputs[i], buffer, sizeof(buffer))) > 0) id.append(buffer, static_cast<size_t>(n));
    close(outputs[i]);
    int status = 0;
    waitpid(children[i], &status, 0);
    ids.push_back(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? id : "<child failed>");
  }
  return ids;
}

TEST(DeviceId, ProcessesStartingTogetherAgreeOnOneId) {
  // Who wins the race depends on scheduling, so it is run 20 times, each in a fresh folder where
  // no store exists yet.
  for (int trial = 0; trial < 20; ++trial) {
    testing_support::ScopedTempDir home;
    const std::vector<std::string> ids = LoadInProcessesStartedTogether(home.path(), 6);
    ASSERT_EQ(ids.size(), 6u);
    ASSERT_TRUE(IsUuidShaped(ids[0])) << ids[0];
    for (const std::string& id : ids) EXPECT_EQ(id, ids[0]) << "trial " << trial;
    EXPECT_EQ("{\"1\":\"" + ids[0] + "\"}", ReadAll(home.path() + "/fenv/fdev.db")) << "trial " << trial;
  }
}

TEST(DeviceId, NoFolderForTheStoreGivesAnEmptyId) {
  testing_support::ScopedTempDir home;
  // With a regular file in the middle of the path, no folder can be created below it.
  const std::string blocker = home.path() + "/file";
  WriteAll(blocker, "a file where the data folder should be");
  EXPECT_EQ("", LoadInChild(blocker + "/data"));
}

TEST(DeviceId, PlatformIdentifierIsEmpty) {
  EXPECT_EQ("", base::extension::internal::GetDeviceUUID());
}

TEST(DeviceDb, QueryWriteAndClear) {
  testing_support::ScopedTempDir dir;
  DeviceDB store;
  ASSERT_TRUE(store.Load(dir.Append("fdev.db")));
  EXPECT_TRUE(store.IsValid());
  DeviceData data;
  data.type = 3;
  data.value = "before";
  // A query that finds nothing must leave the caller's value untouched, hence the "before" set
  // above.
  EXPECT_FALSE(store.QueryDeviceData(data)) << "no file yet";
  EXPECT_EQ("before", data.value);

  data.value = "three";
  ASSERT_TRUE(store.WriteDeviceData(data));
  DeviceData read;
  read.type = 3;
  ASSERT_TRUE(store.QueryDeviceData(read));
  EXPECT_EQ("three", read.value);
  read.type = 4;
  EXPECT_FALSE(store.QueryDeviceData(read));

  EXPECT_TRUE(store.ClearDeviceData());
  read.type = 3;
  EXPECT_FALSE(store.QueryDeviceData(read));
}

TEST(DeviceDb, FailedWriteIsReported) {
  testing_support::ScopedTempDir dir;
  DeviceDB store;
  // Loading accepts a path whose folder does not exist; the failure shows up at the first write.
  ASSERT_TRUE(store.Load(dir.Append("missing-folder/fdev.db")));
  DeviceData data;
  data.type = 1;
  data.value = "x";
  EXPECT_FALSE(store.WriteDeviceData(data));
}

}  // namespace
