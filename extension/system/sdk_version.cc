#include "extension/system/sdk_version.h"

#include "base/files/file_path.h"
#include "base/files/file_version_info.h"
#include "extension/file_util/path_util.h"
#include "extension/strings/string_format.h"

// The build writes the revision into a generated header.
#if __has_include("zorvane_git_commit.h")
#include "zorvane_git_commit.h"
#endif
#ifndef ZORVANE_GIT_COMMIT_ID
#define ZORVANE_GIT_COMMIT_ID "0000000000000000000000000000000000000000"
#endif
#ifndef ZORVANE_GIT_COMMIT_SUMMARY
#define ZORVANE_GIT_COMMIT_SUMMARY ""
#endif

namespace base {
namespace extension {

namespace {
constexpr char kSDKPublishVersion[] = "7.3.0";
constexpr char kSDKBuildNumber[] = "1015";
}  // namespace

std::string GetSDKPublishVersion() { return nbase::StringPrintf("%s.%s", kSDKPublishVersion, kSDKBuildNumber); }

const GitCommitInfo& GetGitCommitInfo() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const GitCommitInfo& info =
      *new GitCommitInfo{ZORVANE_GIT_COMMIT_ID, kSDKBuildNumber, ZORVANE_GIT_COMMIT_SUMMARY};
  return info;
}

FileVersionInfo* GetModuleFileVersionInfo() {
  const std::string module = GetCurrentModulePathName();
  if (module.empty()) return nullptr;
  return FileVersionInfo::CreateFileVersionInfo(FilePath::FromUTF8Unsafe(module)).release();
}

}  // namespace extension
}  // namespace base
