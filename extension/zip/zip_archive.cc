#include "extension/zip/zip_archive.h"

#include <errno.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/source_file.h"

namespace {

constexpr int kDefaultLevel = 6;
constexpr int kMaxLevel = 10;
constexpr unsigned long kMaxEntries = 65535;
constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFull;  // no ZIP64
constexpr size_t kMaxPath = 32767;
constexpr size_t kFileBlock = 65536;

// "made by" host 3 is Unix; its mode bits sit in the high half of the
// external attributes.
bool IsUnixLink(const unz_file_info64& info) {
  return ((info.version >> 8) & 0xFF) == 3 && (((info.external_fa >> 16) & S_IFMT) == S_IFLNK);
}

// Names that would land outside the target folder.
bool IsUnsafeName(const std::string& name) {
  if (name.empty() || name[0] == '/')
    return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos)
      end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2)
      return true;
    start = end + 1;
  }
  return false;
}

bool MakeDirs(const std::string& path, size_t from) {
  for (size_t pos = path.find('/', from); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    if (pos == 0)
      continue;
    const std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), base::kPrivateFolderMode) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

// Opens, below the folder `root`, the folder that holds the entry `name`,
// creating missing folders on the way, and hands back the entry's last
// component in `leaf` (empty for a folder entry). Every component is opened
// relative to its parent and without following links, so a link already
// inside the target folder, at any depth, cannot send a write elsewhere.
// The caller closes the answer; -1 on failure.
int OpenEntryFolder(int root, const std::string& name, std::string& leaf) {
  int dir = fcntl(root, F_DUPFD_CLOEXEC, 0);
  size_t start = 0;
  while (dir >= 0) {
    const size_t slash = name.find('/', start);
    if (slash == std::string::npos) {
      leaf = name.substr(start);
      return dir;
    }
    const std::string part = name.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".")
      continue;
    if (mkdirat(dir, part.c_str(), base::kPrivateFolderMode) != 0 && errno != EEXIST) {
      close(dir);
      return -1;
    }
    const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    dir = next;
  }
  return -1;
}

bool ExtractCurrent(unzFile uf, int folder, const std::string& leaf) {
  if (unzOpenCurrentFile(uf) != UNZ_OK)
    return false;
  const int fd =
      openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, base::kPrivateFileMode);
  bool ok = fd >= 0;
  std::vector<char> block(kFileBlock);
  while (ok) {
    const int n = unzReadCurrentFile(uf, block.data(), static_cast<unsigned>(block.size()));
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0)
      break;
    for (int written = 0; written < n;) {
      const ssize_t w = write(fd, block.data() + written, static_cast<size_t>(n - written));
      if (w < 0) {
        if (errno == EINTR)
          continue;
        ok = false;
        break;
      }
      written += static_cast<int>(w);
    }
  }
  if (fd >= 0 && close(fd) != 0)
    ok = false;
  // A CRC mismatch is reported here.
  if (unzCloseCurrentFile(uf) != UNZ_OK)
    ok = false;
  return ok;
}

}  // namespace

struct zip_t {
  zipFile archive = nullptr;
  int level = 0;
  unsigned long entries = 0;
  bool entry_open = false;
  uint64_t entry_size = 0;
};

extern "C" {

struct zip_t* zip_open(const char* zipname, int level, int append) {
  if (zipname == nullptr || *zipname == '\0')
    return nullptr;
  if (level < 0)
    level = kDefaultLevel;
  if ((level & 0xF) > kMaxLevel)
    return nullptr;
  zip_t* zip = new zip_t;
  zip->level = level;
  struct stat st;
  const bool exists = stat(zipname, &st) == 0;
  if (append != 0 && exists) {
    unzFile reader = unzOpen64(zipname);
    unz_global_info64 info;
    if (reader == nullptr || unzGetGlobalInfo64(reader, &info) != UNZ_OK) {
      if (reader != nullptr)
        unzClose(reader);
      delete zip;
      return nullptr;
    }
    zip->entries = static_cast<unsigned long>(info.number_entry);
    unzClose(reader);
    zip->archive = zipOpen64(zipname, APPEND_STATUS_ADDINZIP);
  } else {
    // Made private first: the archive's writer keeps the mode of a file that
    // is there.
    const int fd = base::OpenPrivateFile(base::FilePath(zipname), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd >= 0)
      close(fd);
    zip->archive = zipOpen64(zipname, APPEND_STATUS_CREATE);
  }
  if (zip->archive == nullptr) {
    delete zip;
    return nullptr;
  }
  return zip;
}

void zip_close(struct zip_t* zip) {
  if (zip == nullptr)
    return;
  zipClose(zip->archive, nullptr);
  delete zip;
}

int zip_entry_open(struct zip_t* zip, const char* entryname) {
  if (zip == nullptr || entryname == nullptr || *entryname == '\0' || zip->entry_open)
    return -1;
  if (zip->entries >= kMaxEntries)
    return -1;
  zip_fileinfo info;
  std::memset(&info, 0, sizeof(info));
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  const int level = zip->level & 0xF;
  // zlib's strongest setting is 9; the archive's level 10 maps onto it.
  const int method = level == 0 ? 0 : Z_DEFLATED;
  const int zlib_level = level > 9 ? 9 : level;
  const int rc = zipOpenNewFileInZip3_64(zip->archive, entryname, &info, nullptr, 0, nullptr, 0,
                                         nullptr, method, zlib_level, 0, -MAX_WBITS, 8,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, 0);
  if (rc != ZIP_OK)
    return -1;
  zip->entry_open = true;
  zip->entry_size = 0;
  return 0;
}

int zip_entry_write(struct zip_t* zip, const void* buf, size_t bufsize) {
  if (buf == nullptr || bufsize == 0)
    return 0;
  if (zip == nullptr || !zip->entry_open)
    return -1;
  if (bufsize > kMaxEntrySize - zip->entry_size)
    return -1;
  const char* p = static_cast<const char*>(buf);
  size_t left = bufsize;
  while (left > 0) {
    const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
    if (zipWriteInFileInZip(zip->archive, p, chunk) != ZIP_OK)
      return -1;
    p += chunk;
    left -= chunk;
  }
  zip->entry_size += bufsize;
  return 0;
}

int zip_entry_fwrite(struct zip_t* zip, const char* filename) {
  if (zip == nullptr || filename == nullptr)
    return -1;
  const std::unique_ptr<base::SourceFile> file = base::SourceFile::Open(base::FilePath(filename));
  if (!file)
    return -1;
  const bool read = file->ReadPieces(kFileBlock, [zip](const char* data, size_t size) {
    return zip_entry_write(zip, data, size) == 0;
  });
  return read ? 0 : -1;
}

int zip_entry_close(struct zip_t* zip) {
  if (zip == nullptr || !zip->entry_open)
    return -1;
  zip->entry_open = false;
  if (zipCloseFileInZip(zip->archive) != ZIP_OK)
    return -1;
  ++zip->entries;
  return 0;
}

int zip_create(const char* zipname, const char* filenames[], size_t len) {
  if (zipname == nullptr || *zipname == '\0')
    return -1;
  zip_t* zip = zip_open(zipname, kDefaultLevel, 0);
  if (zip == nullptr)
    return -1;
  int result = 0;
  for (size_t i = 0; i < len; ++i) {
    const char* path = filenames != nullptr ? filenames[i] : nullptr;
    if (path == nullptr) {
      result = -1;
      break;
    }
    std::string name(path);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
      name = name.find_first_not_of('/') == std::string::npos ? "/" : name.substr(slash + 1);
    // The entry is opened only for a readable file, so a missing one leaves
    // no half entry behind.
    if (!base::SourceFile::Open(base::FilePath(path))) {
      result = -1;
      break;
    }
    if (zip_entry_open(zip, name.c_str()) != 0) {
      result = -1;
      break;
    }
    const int written = zip_entry_fwrite(zip, path);
    if (zip_entry_close(zip) != 0 || written != 0) {
      result = -1;
      break;
    }
  }
  zip_close(zip);
  return result;
}

int zip_extract(const char* zipname, const char* dir,
                int (*on_extract)(const char* filename, void* arg), void* arg) {
  // An empty folder text would make every name absolute.
  if (zipname == nullptr || dir == nullptr || *dir == '\0')
    return -1;
  std::string base(dir);
  if (base.size() >= kMaxPath)
    return -1;
  unzFile uf = unzOpen64(zipname);
  if (uf == nullptr)
    return -1;
  if (base.empty() || base.back() != '/')
    base += '/';

  // First pass: refuse the whole archive when any entry would leave the
  // folder, so a hostile archive writes nothing at all.
  std::vector<std::string> names;
  int rc = unzGoToFirstFile(uf);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char name[kMaxPath + 1];
    if (unzGetCurrentFileInfo64(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename > kMaxPath) {
      unzClose(uf);
      return -1;
    }
    std::string entry(name, info.size_filename);
    if (entry.find('\0') != std::string::npos || IsUnsafeName(entry) || IsUnixLink(info) ||
        base.size() + entry.size() > kMaxPath) {
      unzClose(uf);
      return -1;
    }
    names.push_back(entry);
    rc = unzGoToNextFile(uf);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    unzClose(uf);
    return -1;
  }

  // The target folder itself is the caller's choice and may be reached
  // through a link; what lies inside it is opened without following any.
  const int root = MakeDirs(base, 0) ? open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  int result = root >= 0 ? 0 : -1;
  rc = unzGoToFirstFile(uf);
  for (size_t i = 0; result == 0 && i < names.size() && rc == UNZ_OK; ++i) {
    const std::string out_path = base + names[i];
    std::string leaf;
    const int folder = OpenEntryFolder(root, names[i], leaf);
    const bool ok = folder >= 0 && (leaf.empty() || ExtractCurrent(uf, folder, leaf));
    if (folder >= 0)
      close(folder);
    if (!ok) {
      result = -1;
      break;
    }
    if (on_extract != nullptr && on_extract(out_path.c_str(), arg) < 0) {
      result = -1;
      break;
    }
    rc = unzGoToNextFile(uf);
  }
  if (root >= 0)
    close(root);
  unzClose(uf);
  return result;
}

}  // extern "C"
