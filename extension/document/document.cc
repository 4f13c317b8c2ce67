/*
 * Keeps named datasets of items in memory and stores the persistent ones in two files in the user
 * folder, one encoded with ARC4 and one plain. datas_ holds the open working datasets and
 * cache_datas_ the copies that go to the files: Load fills the copies, OpenData takes a working
 * dataset from them, edits mark it dirty, and Save or CloseData copies it back. Save then writes
 * the files. data_lock_ guards both maps, owner_lock_ only the owner flag. SetOwnerFlag must come
 * first, because Load, Save and CloseData do nothing while no living owner is set.
 */
#include "extension/document/document.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/encrypt/arc4.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/log/log.h"

namespace base {
namespace extension {

const char Document::head_tag_[] = "@yub";
const char Document::kCodedFileName[] = "core_user.dat";
const char Document::kLocalFileName[] = "core_local_user.dat";

namespace {

constexpr size_t kHeadTagSize = sizeof(Document::head_tag_) - 1;

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

bool WriteAll(int fd, const char* data, size_t size) {
  // write may take only part of the buffer: if 6 of 10 bytes go out, the next pass sends the
  // remaining 4. A call interrupted by a signal is repeated from the same place.
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes a rename inside `path`'s folder durable.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "/a/b.dat" gives "/a", "/b.dat" gives "/", and a bare "b.dat" gives ".". A failure to open or
  // sync the folder is ignored, as the rename has already happened.
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

Document::Document(const std::string& user_dir, const std::string& code_key)
    : user_dir_(user_dir), code_key_(code_key) {}

Document::~Document() = default;

void Document::SetOwnerFlag(const std::weak_ptr<nbase::WeakFlag>& flag) {
  std::lock_guard<std::mutex> guard(owner_lock_);
  owner_flag_ = flag;
}

bool Document::OwnerAlive() const {
  std::lock_guard<std::mutex> guard(owner_lock_);
  // An empty weak pointer (never set) counts as expired as well.
  return !owner_flag_.expired();
}

std::string Document::FilePath(const char* file_name) const {
  std::string path;
  if (!nbase::FilePathCompose(nbase::FilePathAsEndWithSeparator(user_dir_), file_name, path))
    path = file_name;
  return path;
}

// The local file is read second, so for a name found in both files its dataset wins. loaded_ is
// set even when neither file exists or one is damaged.
void Document::Load() {
  if (!OwnerAlive())
    return;
  LoadFile(FilePath(kCodedFileName), true);
  LoadFile(FilePath(kLocalFileName), false);
  loaded_.exchange(true);
}

bool Document::LoadFile(const std::string& path, bool coded) {
  if (!nbase::FilePathIsExist(path, false))
    return false;
  std::string body;
  if (!ReadFileToBuffer(path, body, coded))
    body.clear();

  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  // Parsed aside first: a damaged file contributes nothing, and what earlier
  // files gave is kept.
  DatasetMap parsed;
  try {
    nbase::Unpack unpack(body.data(), body.size());
    // The body holds no dataset count: pairs of name and dataset follow each other until the bytes
    // run out.
    while (!unpack.empty()) {
      std::string name = unpack.pop_varstr();
      DocDataset dataset;
      // The non-const unpack selects the overload that reads the three flag bytes before the
      // items; through a const reference the flag bytes would be taken for part of the item count.
      dataset.unmarshal(unpack);
      YLOG_APP("Unmarshal data {0}") << name;
      parsed[name] = std::move(dataset);
    }
  } catch (const std::runtime_error& e) {
    YLOG_ERR("Drop doc file {0}: {1}") << path << e.what();
    return true;
  }
  for (auto& entry : parsed)
    cache_datas_[entry.first] = std::move(entry.second);
  return true;
}

// Answers true only when something dirty was written and both files succeeded, so false also
// covers a dead owner and nothing to write. The lock is held through the file writes, and other
// data calls wait for them.
bool Document::Save() {
  if (!OwnerAlive())
    return false;
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  YLOG_APP("Save doc copy data to cache start.");
  auto start = std::chrono::steady_clock::now();
  for (auto& entry : datas_) {
    DocDataset& dataset = entry.second;
    YLOG_APP("Copy data {0}, c:{1}, d:{2}") << entry.first << dataset.persistent << dataset.dirty;
    // The copy must come before the reset below, since it carries dirty over to the cached
    // dataset; that flag causes the files to be written and survives a failed write.
    if (dataset.persistent && dataset.dirty)
      cache_datas_[entry.first] = dataset;
    dataset.dirty = false;
  }
  YLOG_APP("Save doc copy data to cache complete: {0}") << MillisecondsSince(start);

  YLOG_APP("Marshal datas start.");
  start = std::chrono::steady_clock::now();
  nbase::PackBuffer main_buffer;
  nbase::PackBuffer local_buffer;
  nbase::Pack main_pack(main_buffer);
  nbase::Pack local_pack(local_buffer);
  bool any_dirty = false;
  for (const auto& entry : cache_datas_) {
    const DocDataset& dataset = entry.second;
    if (!dataset.persistent)
      continue;
    any_dirty = any_dirty || dataset.dirty;
    // Clean datasets are packed too, because the files are replaced whole and a dataset left out
    // would be lost from disk.
    nbase::Pack& pack = dataset.local ? local_pack : main_pack;
    pack.push_varstr(entry.first.data(), entry.first.size());
    dataset.marshal(pack);
  }
  YLOG_APP("Marshal datas complete: {0}") << MillisecondsSince(start);
  if (!any_dirty)
    return false;

  YLOG_APP("Flush datas to file start.");
  start = std::chrono::steady_clock::now();
  const bool main_ok = ReplaceFile(FilePath(kCodedFileName), main_buffer, true);
  YLOG_APP("Flush datas to file complete: {0}") << MillisecondsSince(start);
  const bool local_ok = ReplaceFile(FilePath(kLocalFileName), local_buffer, false);
  if (!main_ok || !local_ok) {
    // Both files are rewritten whole at every save, so keeping the copies
    // dirty makes the next save write everything again.
    YLOG_ERR("Save doc failed, main:{0}, local:{1}") << main_ok << local_ok;
    return false;
  }
  for (auto& entry : cache_datas_)
    entry.second.dirty = false;
  return true;
}

// Writes a temporary beside the file and renames it over, so a failure before the rename leaves
// the old file as it was.
bool Document::ReplaceFile(const std::string& path, const nbase::PackBuffer& body, bool coded) const {
  const std::string temp = path + ".tmp";
  std::remove(temp.c_str());
  if (!WriteBufferToFile(temp, body.data(), body.size(), coded)) {
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

bool Document::WriteBufferToFile(const std::string& path, const char* data, size_t size, bool coded) const {
  std::string coded_text;
  if (coded) {
    if (!CodedByARC(data, size, coded_text, code_key_))
      return false;
    // Added after encoding, so the reader can recognize the tag before decoding anything.
    coded_text.insert(0, head_tag_, kHeadTagSize);
    data = coded_text.data();
    size = coded_text.size();
  }
  const int fd = base::OpenPrivateFile(base::FilePath(path), O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0)
    return false;
  // The bytes must reach the disk before ReplaceFile renames the file over the old one; otherwise
  // a crash could leave the final name with incomplete content.
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  if (close(fd) != 0)
    ok = false;
  return ok;
}

bool Document::ReadFileToBuffer(const std::string& path, std::string& out, bool coded) const {
  out.clear();
  if (!coded)
    return nbase::ReadFileToString(path, out);
  if (!nbase::ReadFileToString(path, out))
    return false;
  const bool tagged = out.size() >= kHeadTagSize && std::memcmp(out.data(), head_tag_, kHeadTagSize) == 0;
  // A file without the tag is a plain body; its first bytes belong to it.
  if (tagged)
    out.erase(0, kHeadTagSize);
  if (tagged) {
    std::string plain;
    // ARC4 applied twice with the same key gives the input back, so decoding is the same call as
    // encoding. If the key setup fails, the body is empty and the read still counts as done.
    if (!CodedByARC(out.data(), out.size(), plain, code_key_))
      plain.clear();
    out.swap(plain);
  }
  return true;
}

bool Document::CodedByARC(const char* data, size_t size, std::string& out, const std::string& key) {
  out.assign(data, size);
  arc4_context context;
  if (!arc4_setup(&context, reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()))) {
    out.clear();
    return false;
  }
  // arc4_crypt takes an int count; go in slices for very large bodies.
  unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
  size_t left = out.size();
  while (left > 0) {
    // Slices of 2^30 bytes fit an int: 2.5 GiB goes as 1, 1 and 0.5 GiB. The one context carries
    // the cipher's position on, so the result equals a single pass.
    const int slice = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
    arc4_crypt(&context, p, slice);
    p += slice;
    left -= static_cast<size_t>(slice);
  }
  return true;
}

// Starts the working dataset afresh, from the cached copy or empty, even when the name is already
// open. Answers true when the items came from the cached copy.
bool Document::OpenData(void* owner, const std::string& name, bool persistent, bool aux, bool local) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  bool from_copy = false;
  DocDataset& dataset = datas_[name];
  auto saved = cache_datas_.find(name);
  if (persistent && saved != cache_datas_.end()) {
    dataset = saved->second;
    from_copy = true;
  } else {
    dataset = DocDataset();
  }
  // The cached copy keeps its own dirty flag and may still await a save; the working dataset
  // starts clean, with the flags of this call.
  dataset.dirty = false;
  dataset.persistent = persistent;
  dataset.aux = aux;
  dataset.local = local;
  dataset.owner = owner;
  return from_copy;
}

void Document::CloseData(const std::string& name) {
  if (!OwnerAlive())
    return;
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  YLOG_APP("Close doc data {0}") << name;
  const auto start = std::chrono::steady_clock::now();
  // Once flushed_on_logout_ is set, the working dataset is dropped without being copied back.
  if (!flushed_on_logout_.load()) {
    const DocDataset& dataset = datas_[name];
    YLOG_APP("Save datas to cache, c:{0}, d:{1}") << dataset.persistent << dataset.dirty;
    // The copy takes the dirty flag along, so the next Save writes it; closing itself writes no
    // file.
    if (dataset.persistent && dataset.dirty)
      cache_datas_[name] = dataset;
  }
  datas_.erase(name);
  YLOG_APP("Close doc data complete : {0}") << MillisecondsSince(start);
}

// Both ends are included and ids compare byte-wise: with ids "1", "10", "2" and "3", the range "1"
// to "2" takes the first three. A last below first takes nothing. The caller holds data_lock_.
void Document::CopyRange(const DocDataset& dataset, const std::string& first, const std::string& last,
                         const std::function<void(const std::string&, const doc_property::Property&)>& take) {
  for (auto it = dataset.items.lower_bound(first); it != dataset.items.end() && !(last < it->first); ++it)
    take(it->first, it->second);
}

void Document::GetItemDatas(const std::string& name, std::list<doc_property::Property>& out) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  // Indexing datas_ inserts an empty, non-persistent dataset for a name that is not open, here and
  // wherever datas_[name] is used. Results are appended; out is not cleared.
  for (const auto& item : datas_[name].items)
    out.push_back(item.second);
}

void Document::GetItemDatas(const std::string& name, const std::string& first, const std::string& last,
                            std::list<doc_property::Property>& out) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  CopyRange(datas_[name], first, last,
            [&out](const std::string&, const doc_property::Property& item) { out.push_back(item); });
}

void Document::GetItemIds(const std::string& name, std::list<std::string>& out) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  for (const auto& item : datas_[name].items)
    out.push_back(item.first);
}

void Document::GetItemIds(const std::string& name, const std::string& first, const std::string& last,
                          std::list<std::string>& out) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  CopyRange(datas_[name], first, last,
            [&out](const std::string& id, const doc_property::Property&) { out.push_back(id); });
}

void Document::DeleteItemDatas(const std::string& name, const std::string& first, const std::string& last) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  DocDataset& dataset = datas_[name];
  dataset.dirty = true;
  // erase needs its bounds in order; with last below first, upper_bound(last) could lie before
  // lower_bound(first). The dataset is marked dirty even then.
  if (last < first)
    return;
  dataset.items.erase(dataset.items.lower_bound(first), dataset.items.upper_bound(last));
}

bool Document::HasDataItem(const std::string& name, const std::string& id) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  return datas_[name].items.count(id) != 0;
}

void Document::GetDataItem(const std::string& name, const std::string& id, doc_property::Property& out) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  GetDataItemNoLock(name, id, out);
}

// The caller holds data_lock_. An absent item or dataset gives an empty Property.
void Document::GetDataItemNoLock(const std::string& name, const std::string& id, doc_property::Property& out) {
  out = datas_[name].get(id);
}

void Document::SetDataItem(const std::string& name, const std::string& id, const doc_property::Property& value) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  DocDataset& dataset = datas_[name];
  dataset.dirty = true;
  dataset.items[id].update(value.props);
}

void Document::DeleteDataItem(const std::string& name, const std::string& id) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  DocDataset& dataset = datas_[name];
  dataset.dirty = true;
  dataset.items.erase(id);
}

void Document::GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag, std::string& value,
                              bool* found) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  const DocDataset& dataset = datas_[name];
  // Cleared first, so a missing tag gives an empty value; found tells it from a tag stored as
  // empty.
  value.clear();
  bool has = false;
  auto item = dataset.items.find(id);
  if (item != dataset.items.end()) {
    auto it = item->second.props.find(tag);
    if (it != item->second.props.end()) {
      value = it->second;
      has = true;
    }
  }
  if (found != nullptr)
    *found = has;
}

void Document::SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                              const std::string& value) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  DocDataset& dataset = datas_[name];
  dataset.dirty = true;
  // The last argument lets a differing value be overwritten. The dataset is dirty by now even if
  // the stored value is equal and nothing changes.
  doc_property::property::replace(dataset.items[id], tag, value, true);
}

void Document::ForeachDataItem(const std::string& name, const Visitor& visit) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  auto dataset = datas_.find(name);
  if (dataset == datas_.end())
    return;
  // The visitor runs under the lock. The mutex is recursive, so it may call back into the document
  // on this thread, but it must not delete the current item or close the dataset, which would
  // break the loop.
  for (const auto& item : dataset->second.items)
    visit(item.second);
}

void Document::ForeachDataItem2(const std::string& name, const std::string& other, const Filter& filter,
                                const PairVisitor& visit) {
  // The wrapper leaves the key alone, so a matching item is paired with the item of the same id in
  // the other dataset.
  ForeachDataItem3(
      name, other,
      [&filter](const doc_property::Property& item, bool& match, std::string&) { filter(item, match); },
      visit);
}

void Document::ForeachDataItem3(const std::string& name, const std::string& other, const KeyFilter& filter,
                                const PairVisitor& visit) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  auto dataset = datas_.find(name);
  if (dataset == datas_.end())
    return;
  for (const auto& item : dataset->second.items) {
    bool match = false;
    // The filter may redirect the pairing: for item "u1" it can set key to "g7", and visit then
    // gets "u1" with item "g7" of the other dataset, or with an empty Property if that is absent.
    std::string key = item.first;
    filter(item.second, match, key);
    if (match) {
      doc_property::Property paired;
      GetDataItemNoLock(other, key, paired);
      visit(item.second, paired);
    }
  }
}

void Document::GetDataItem2(const std::string& name1, const std::string& name2, const std::string& id,
                            doc_property::Property& out1, doc_property::Property& out2) {
  GetDataItem2(name1, name2, id, id, out1, out2);
}

void Document::GetDataItem2(const std::string& name1, const std::string& name2, const std::string& id1,
                            const std::string& id2, doc_property::Property& out1, doc_property::Property& out2) {
  // One lock spans both reads, so the two items belong to the same state.
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  GetDataItemNoLock(name1, id1, out1);
  GetDataItemNoLock(name2, id2, out2);
}

void Document::GetDataItem3(const std::string& name1, const std::string& name2, const std::string& name3,
                            const std::string& id1, const std::string& id2, const std::string& id3,
                            doc_property::Property& out1, doc_property::Property& out2,
                            doc_property::Property& out3) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  GetDataItemNoLock(name1, id1, out1);
  GetDataItemNoLock(name2, id2, out2);
  GetDataItemNoLock(name3, id3, out3);
}

// Empties the working and the cached dataset together; with only the working one cleared, a later
// OpenData could bring the old items back. The name "*" goes through the datasets that have a
// cached copy and skips the local ones.
void Document::ClearData(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  auto clear = [](DocDataset& dataset) {
    dataset.dirty = true;
    dataset.items.clear();
  };
  if (name == "*") {
    for (auto& entry : cache_datas_) {
      if (entry.second.local)
        continue;
      clear(datas_[entry.first]);
      clear(entry.second);
    }
    return;
  }
  clear(datas_[name]);
  clear(cache_datas_[name]);
}

void Document::ResetData(const std::string& name, const doc_property::MapProperty& items) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  DocDataset& dataset = datas_[name];
  dataset.dirty = true;
  // Only the items are replaced; the owner and the persistent, aux and local flags stay as they
  // were.
  dataset.items = items.items;
}

void* Document::GetDataInfo(const std::string& name, bool& persistent, bool& aux, bool& local) {
  std::lock_guard<std::recursive_mutex> lock(data_lock_);
  // A name that is not open gives three false flags and a null owner.
  const DocDataset& dataset = datas_[name];
  persistent = dataset.persistent;
  aux = dataset.aux;
  local = dataset.local;
  return dataset.owner;
}

}  // namespace extension
}  // namespace base
