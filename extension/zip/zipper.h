#ifndef EXTENSION_ZIP_ZIPPER_H_
#define EXTENSION_ZIP_ZIPPER_H_

#include <string>
#include <vector>

#include "zorvane_export.h"

struct zip_t;

namespace base {
namespace extension {

// Owns one zip archive being written. Used by one thread at a time.
class ZORVANE_EXPORT Zipper {
 public:
  // One member being written. Owned by whoever called CreateEntry; it must
  // be closed or destroyed before its Zipper closes.
  class Entry {
   public:
    Entry(Zipper* owner, const std::string& name);
    ~Entry();

    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    [[nodiscard]] bool Open();
    bool Valid() const;
    [[nodiscard]] bool WriteBuffer(const void* data, size_t size);
    [[nodiscard]] bool WriteFile(const std::string& path);
    [[nodiscard]] bool Close();

   private:
    Zipper* owner_;
    std::string name_;
  };

  Zipper();
  ~Zipper();

  Zipper(const Zipper&) = delete;
  Zipper& operator=(const Zipper&) = delete;

  // False when an archive is already open (that one stays).
  [[nodiscard]] bool Open(const std::string& path, int level, int mode);
  void Close();
  bool IsOpen() const { return zip_ != nullptr; }

  Entry* CreateEntry(const std::string& name);
  static void DestroyEntry(Entry** entry);

  // A new archive at zip_path with one member per file, named by the file's
  // base name. True when every file went in.
  static bool Zip(const std::string& zip_path, std::vector<std::string> files, int level, int mode);

 private:
  zip_t* zip_;
};

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ZIP_ZIPPER_H_
