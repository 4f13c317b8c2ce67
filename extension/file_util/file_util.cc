/*
 * Offers file operations to callers that hold paths as UTF-8 strings. Most functions convert the
 * path to a base::FilePath and hand the work to base, adapting only arguments and results. The
 * existence test and ClearFile ask the system directly through stat, and the MD5 functions feed a
 * base::SourceFile piece by piece into an OpenSSL digest.
 */
#include "extension/file_util/file_util.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/source_file.h"
#include "extension/strings/hex.h"

namespace nbase {

namespace {
base::FilePath ToFilePath(const std::string& path) { return base::FilePath::FromUTF8Unsafe(path); }
}  // namespace

bool FilePathIsExist(const std::string& path, bool is_directory) {
  // One stat answers both questions.
  const base::FilePath file_path = ToFilePath(path);
  struct stat st;
  // A failed stat gives false for both values of is_directory, so false does not mean the path is
  // of the other kind. stat follows links, so a link to a folder counts as a folder.
  if (file_path.empty() || stat(file_path.value().c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) == is_directory;
}

bool CreateDirectory(const std::string& path) { return base::CreateDirectory(ToFilePath(path)); }

int ReadFile(const std::string& path, void* buffer, int size) {
  return base::ReadFile(ToFilePath(path), static_cast<char*>(buffer), size);
}

bool ReadFileToString(const std::string& path, std::string& data) {
  return base::ReadFileToString(ToFilePath(path), &data);
}

int WriteFile(const std::string& path, const std::string& data) {
  // The count is returned as an int, so larger data is refused before the file is opened or
  // truncated.
  if (data.size() > static_cast<size_t>(INT32_MAX)) return -1;
  return base::WriteFile(ToFilePath(path), data.data(), static_cast<int>(data.size()));
}

bool CopyFile(const std::string& from, const std::string& to) { return base::CopyFile(ToFilePath(from), ToFilePath(to)); }

bool MoveFile(const std::string& from, const std::string& to) { return base::Move(ToFilePath(from), ToFilePath(to)); }

bool DeleteFile(const std::string& path) { return base::DeleteFile(ToFilePath(path), true); }

int64_t GetFileSize(const std::string& path) {
  int64_t size = 0;
  // A result of 0 can mean an empty file as well as a failure.
  return base::GetFileSize(ToFilePath(path), &size) ? size : 0;
}

FILE* OpenFile(const std::string& path, const char* mode) { return base::OpenFile(ToFilePath(path), mode); }

bool CloseFile(FILE* file) { return base::CloseFile(file); }

void CalculateFileMd5(const std::string& path, std::string& md5) {
  const std::unique_ptr<base::SourceFile> file = base::SourceFile::Open(ToFilePath(path));
  if (file)
    (void)CalculateFileMd5(*file, md5);
}

bool CalculateFileMd5(const base::SourceFile& file, std::string& md5, const std::function<bool()>& stop) {
  // The unique_ptr frees the context on every return path below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    return false;
  // Large reads: a file of many megabytes (an attachment) in 1 KB pieces
  // cost a read call per 4 KB and a digest call per piece.
  const bool read = file.ReadPieces(64 * 1024, [&](const char* data, size_t size) {
    // Returning false ends the reading, so a stop and a digest error both arrive below as a failed
    // read.
    return !(stop && stop()) && EVP_DigestUpdate(context.get(), data, size) == 1;
  });
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (!read || EVP_DigestFinal_ex(context.get(), digest, &digest_length) != 1)
    return false;
  // Assigned only once the digest is complete, so a partial one never reaches the caller.
  md5 = BinaryToHexString(digest, digest_length);
  return true;
}

}  // namespace nbase

namespace base {
namespace extension {

void ClearFile(const std::string& path, int64_t size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The limit is inclusive: with size 1000, a file of 1000 bytes is emptied and one of 999 is
  // kept.
  if (static_cast<int64_t>(st.st_size) >= size) {
    if (truncate(path.c_str(), 0) != 0) return;  // nothing more to do either way
  }
}

}  // namespace extension
}  // namespace base
