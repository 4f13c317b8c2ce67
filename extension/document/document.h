#ifndef EXTENSION_DOCUMENT_DOCUMENT_H_
#define EXTENSION_DOCUMENT_DOCUMENT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "extension/document/doc_dataset.h"
#include "extension/document/doc_property.h"
#include "zorvane_export.h"

namespace nbase {
class WeakFlag;
}

namespace base {
namespace extension {

// The per-user persistent store: named datasets of items, kept in memory and
// written by Save() to "core_user.dat" (ARC4-coded behind the "@yub" tag) and
// "core_local_user.dat" (plain) in the user folder. Every operation may be
// called from any thread; the data lock serialises them, and a visitor runs
// under it (it may call the document again on the same thread).
class ZORVANE_EXPORT Document : public std::enable_shared_from_this<Document> {
 public:
  typedef std::function<void(const doc_property::Property&)> Visitor;
  typedef std::function<void(const doc_property::Property&, bool&)> Filter;
  typedef std::function<void(const doc_property::Property&, bool&, std::string&)> KeyFilter;
  typedef std::function<void(const doc_property::Property&, const doc_property::Property&)> PairVisitor;

  static const char head_tag_[];
  static const char kCodedFileName[];
  static const char kLocalFileName[];

  // `code_key` is the ARC4 key of the coded file; the core passes the
  // configured one, so another key is another file format.
  Document(const std::string& user_dir, const std::string& code_key);
  ~Document();

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Load, Save and CloseData do nothing until the owner's flag is set, and
  // again once it has expired.
  void SetOwnerFlag(const std::weak_ptr<nbase::WeakFlag>& flag);
  bool IsActive() const { return active_.load(); }
  bool SetActive(bool active) { return active_.exchange(active); }
  bool IsFlushedOnLogout() const { return flushed_on_logout_.load(); }
  bool SetFlushedOnLogout(bool flushed) { return flushed_on_logout_.exchange(flushed); }
  bool IsLoaded() const { return loaded_.load(); }

  void Load();
  // True when something had changed and both files were written; false when
  // nothing had changed or a write failed (the changes then stay dirty and the
  // next save tries again). The previous files stay intact on failure.
  [[nodiscard]] bool Save();

  bool OpenData(void* owner, const std::string& name, bool persistent, bool aux, bool local);
  void CloseData(const std::string& name);

  void GetItemDatas(const std::string& name, std::list<doc_property::Property>& out);
  // Ids from `first` to `last`, both included, in byte-wise order.
  void GetItemDatas(const std::string& name, const std::string& first, const std::string& last,
                    std::list<doc_property::Property>& out);
  void GetItemIds(const std::string& name, std::list<std::string>& out);
  void GetItemIds(const std::string& name, const std::string& first, const std::string& last,
                  std::list<std::string>& out);
  void DeleteItemDatas(const std::string& name, const std::string& first, const std::string& last);
  bool HasDataItem(const std::string& name, const std::string& id);
  void GetDataItem(const std::string& name, const std::string& id, doc_property::Property& out);
  // For callers already inside a visitor or otherwise holding the data lock.
  void GetDataItemNoLock(const std::string& name, const std::string& id, doc_property::Property& out);
  // Merges the tags of `value` into the item.
  void SetDataItem(const std::string& name, const std::string& id, const doc_property::Property& value);
  void DeleteDataItem(const std::string& name, const std::string& id);
  void GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag, std::string& value,
                      bool* found);
  void SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag, const std::string& value);

  void ForeachDataItem(const std::string& name, const Visitor& visit);
  void ForeachDataItem2(const std::string& name, const std::string& other, const Filter& filter,
                        const PairVisitor& visit);
  void ForeachDataItem3(const std::string& name, const std::string& other, const KeyFilter& filter,
                        const PairVisitor& visit);
  void GetDataItem2(const std::string& name1, const std::string& name2, const std::string& id,
                    doc_property::Property& out1, doc_property::Property& out2);
  void GetDataItem2(const std::string& name1, const std::string& name2, const std::string& id1,
                    const std::string& id2, doc_property::Property& out1, doc_property::Property& out2);
  void GetDataItem3(const std::string& name1, const std::string& name2, const std::string& name3,
                    const std::string& id1, const std::string& id2, const std::string& id3,
                    doc_property::Property& out1, doc_property::Property& out2,
                    doc_property::Property& out3);

  // "*" clears every saved copy that is not local.
  void ClearData(const std::string& name);
  void ResetData(const std::string& name, const doc_property::MapProperty& items);
  void* GetDataInfo(const std::string& name, bool& persistent, bool& aux, bool& local);

  const std::string& GetCodeKey() const { return code_key_; }
  // ARC4 of `size` bytes under `key`; the same call codes and decodes.
  static bool CodedByARC(const char* data, size_t size, std::string& out, const std::string& key);
  bool ReadFileToBuffer(const std::string& path, std::string& out, bool coded) const;
  // Writes and syncs the file; true when every byte reached it.
  bool WriteBufferToFile(const std::string& path, const char* data, size_t size, bool coded) const;
  // False when the file does not exist. A file that does not parse adds none
  // of its records; what other files gave stays.
  bool LoadFile(const std::string& path, bool coded);

 private:
  typedef std::map<std::string, DocDataset> DatasetMap;

  bool OwnerAlive() const;
  std::string FilePath(const char* file_name) const;
  // Writes a temporary file beside `path`, syncs it and renames it over
  // `path`, so a crash or a failed write never leaves a half file.
  bool ReplaceFile(const std::string& path, const nbase::PackBuffer& body, bool coded) const;
  static void CopyRange(const DocDataset& dataset, const std::string& first, const std::string& last,
                        const std::function<void(const std::string&, const doc_property::Property&)>& take);

  std::atomic<bool> active_{true};
  std::atomic<bool> flushed_on_logout_{false};
  std::atomic<bool> loaded_{false};
  DatasetMap datas_;
  DatasetMap cache_datas_;
  std::recursive_mutex data_lock_;
  mutable std::mutex owner_lock_;
  std::weak_ptr<nbase::WeakFlag> owner_flag_;
  std::string user_dir_;
  std::string code_key_;
};

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_DOCUMENT_DOCUMENT_H_
