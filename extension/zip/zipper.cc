/*
 * Writes zip archives through the C functions of zip_archive.h. A Zipper holds the archive handle,
 * and its entries reach that handle through their owner pointer. An entry goes through Open,
 * writes and Close in that order, and a cleared owner marks it as finished. Zip runs the whole
 * sequence for a list of files.
 */
#include "extension/zip/zipper.h"

#include <memory>

#include "extension/file_util/file_util.h"
#include "extension/zip/zip_archive.h"

namespace base {
namespace extension {

namespace {

bool IsFile(const std::string& path) {
  return nbase::FilePathIsExist(path, false);
}

// "a/b.txt" gives "b.txt" and "b.txt" stays as it is; "a/" gives an empty name, which Entry::Open
// refuses.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Zipper::Entry::Entry(Zipper* owner, const std::string& name) : owner_(owner), name_(name) {}

Zipper::Entry::~Entry() {
  if (Valid())
    zip_entry_close(owner_->zip_);
  owner_ = nullptr;
}

bool Zipper::Entry::Open() {
  if (!Valid() || name_.empty())
    return false;
  if (zip_entry_open(owner_->zip_, name_.c_str()) != 0) {
    // Dropping the owner keeps the destructor from closing a member that never started.
    owner_ = nullptr;
    return false;
  }
  return true;
}

bool Zipper::Entry::Valid() const {
  // Reads through the owner, so the Zipper object must still exist, even if closed.
  return owner_ != nullptr && owner_->zip_ != nullptr;
}

bool Zipper::Entry::WriteBuffer(const void* data, size_t size) {
  return Valid() && zip_entry_write(owner_->zip_, data, size) == 0;
}

bool Zipper::Entry::WriteFile(const std::string& path) {
  if (!Valid() || !IsFile(path))
    return false;
  return zip_entry_fwrite(owner_->zip_, path.c_str()) == 0;
}

bool Zipper::Entry::Close() {
  const bool ok = Valid() && zip_entry_close(owner_->zip_) == 0;
  // A second Close then returns false, and the destructor does not close the member again.
  owner_ = nullptr;
  return ok;
}

Zipper::Zipper() : zip_(nullptr) {}

Zipper::~Zipper() {
  Close();
}

bool Zipper::Open(const std::string& path, int level, int mode) {
  if (zip_ != nullptr)
    return false;
  // mode is passed on as the append argument.
  zip_ = zip_open(path.c_str(), level, mode);
  return zip_ != nullptr;
}

void Zipper::Close() {
  if (zip_ != nullptr) {
    zip_close(zip_);
    zip_ = nullptr;
  }
}

Zipper::Entry* Zipper::CreateEntry(const std::string& name) {
  return zip_ == nullptr ? nullptr : new Entry(this, name);
}

void Zipper::DestroyEntry(Entry** entry) {
  if (entry == nullptr)
    return;
  delete *entry;
  *entry = nullptr;
}

bool Zipper::Zip(const std::string& zip_path, std::vector<std::string> files, int level, int mode) {
  Zipper zipper;
  if (!zipper.Open(zip_path, level, mode))
    return false;
  bool all = true;
  for (const std::string& file : files) {
    // Checked before the member is started, so a missing file leaves no
    // empty member behind.
    if (!IsFile(file)) {
      all = false;
      continue;
    }
    std::unique_ptr<Entry> entry(zipper.CreateEntry(BaseName(file)));
    if (!entry->Open()) {
      all = false;
      continue;
    }
    const bool written = entry->WriteFile(file);
    // Runs even after a failed write, because the next member needs this one ended.
    const bool closed = entry->Close();
    all = all && written && closed;
  }
  zipper.Close();
  return all;
}

}  // namespace extension
}  // namespace base
