// The core's document API: services keep per-user state in the user's document
// through their core, which creates, lends, flushes and withdraws it.
#include <cstdlib>
#include <exception>

#include "extension/log/log.h"
#include "core/core/config_defaults.h"
#include "core/core/property.h"
#include "core/core/yub_core_impl.h"
#include "extension/document/document.h"
#include "extension/file_util/file_util.h"

namespace base {
namespace core {

namespace {

using DocProperty = base::extension::doc_property::Property;

// The two records hold the same map; converting copies it entry for entry.
Property ToCore(const DocProperty& item) {
  return Property(item.props);
}

DocProperty ToDoc(const Property& item) {
  return DocProperty(item.props);
}

}  // namespace

// Returns a copy of the pointer, taken under the lock. The caller's copy keeps the document alive
// even if CleanupDocument empties the slot meanwhile, and the lock is not held while the document
// itself is used.
std::shared_ptr<base::extension::Document> YubCore_Impl::document() {
  std::lock_guard<std::mutex> guard(doc_lock_);
  return doc_;
}

// The document lent to services, or null when there is none or it was withdrawn.
#define ACTIVE_DOC_OR(ret)                  \
  auto doc = document();                    \
  if (!doc || !doc->IsActive())         \
    return ret;

bool YubCore_Impl::IsDocumentLoad() {
  auto doc = document();
  return doc && doc->IsLoaded();
}

// Can be called again: a document already in the slot is reused, and one already loaded is not
// read a second time. The result is the document's own loaded state after the attempt.
bool YubCore_Impl::LoadDocument() {
  std::shared_ptr<base::extension::Document> doc;
  {
    std::lock_guard<std::mutex> guard(doc_lock_);
    // The user directory is read only when the slot is empty. A document for another user
    // therefore needs the slot emptied first, as CleanupDocument and InitCoreParams do.
    if (!doc_)
      doc_ = std::make_shared<base::extension::Document>(GetUserDirectory(), kDefaultDocumentCodeKey);
    doc = doc_;
  }
  // From here on the local pointer is used, so loading does not hold up other threads calling
  // document().
  doc->SetOwnerFlag(GetWeakFlag());
  if (!doc->IsLoaded())
    doc->Load();
  return doc->IsLoaded();
}

void YubCore_Impl::OpenDocument() {
  const std::string folder = GetUserDirectory();
  // A directory that cannot be created is only logged; the load below is still tried.
  if (!nbase::FilePathIsExist(folder, true) && !nbase::CreateDirectory(folder))
    YLOG_ERR("Failed to create directory: {0}") << folder;
  // Without a uid there is no user to keep state for, so no document is made.
  if (!GetUid().empty() && !IsDocumentLoad())
    LoadDocument();
}

// Saves whether or not the document is still active. No document, a failed save and a thrown
// exception all come back as false.
bool YubCore_Impl::FlushDocument() {
  auto doc = document();
  if (!doc)
    return false;
  bool saved = false;
  try {
    saved = doc->Save();
  } catch (...) {
    YLOG_ERR("Save Document Failed");
    saved = false;
  }
  YLOG_APP("Flush doc complete: {0}") << saved;
  return saved;
}

bool YubCore_Impl::IsFlushedDocumentWhenExcuteLogout() {
  // With no active document there is nothing left to flush, so the answer is true.
  ACTIVE_DOC_OR(true);
  return doc->IsFlushedOnLogout();
}

void YubCore_Impl::CleanupDocument() {
  std::shared_ptr<base::extension::Document> doc;
  {
    std::lock_guard<std::mutex> guard(doc_lock_);
    // Emptying the slot first means later calls find no document, and a second clean-up returns
    // just below.
    doc.swap(doc_);
  }
  if (!doc) {
    YLOG_APP("Clean core, doc is nullptr");
    return;
  }
  YLOG_APP("Clean core, doc_load : {0}, flush_doc : {1}")
      << doc->IsLoaded() << doc->IsFlushedOnLogout();
  // A document already flushed for the logout is not saved again, and one never loaded is not
  // saved at all.
  if (doc->IsLoaded() && !doc->IsFlushedOnLogout()) {
    bool saved = false;
    try {
      saved = doc->Save();
    } catch (...) {
      YLOG_ERR("Save Document Failed");
    }
    YLOG_APP("Flush doc complete: {0}") << saved;
    doc->SetFlushedOnLogout(saved);
  }
  // Withdrawn last, after the save. A caller that fetched the pointer earlier but has not yet
  // tested IsActive is turned away from here on.
  doc->SetActive(false);
}

bool YubCore_Impl::OpenData(IService* service, const std::string& name, bool persistent, bool aux,
                            bool local) {
  ACTIVE_DOC_OR(false);
  return doc->OpenData(service, name, persistent, aux, local);
}

void YubCore_Impl::CloseData(const std::string& name) {
  ACTIVE_DOC_OR();
  doc->CloseData(name);
}

void YubCore_Impl::GetItemDatas(const std::string& name, std::list<Property>& out) {
  ACTIVE_DOC_OR();
  std::list<DocProperty> items;
  doc->GetItemDatas(name, items);
  // The caller's list is replaced, not appended to. Without an active document the method has
  // already returned and the list keeps its old content.
  out.clear();
  for (const DocProperty& item : items)
    out.push_back(ToCore(item));
}

void YubCore_Impl::GetItemDatas(const std::string& name, const std::string& first,
                                const std::string& last, std::list<Property>& out) {
  ACTIVE_DOC_OR();
  std::list<DocProperty> items;
  doc->GetItemDatas(name, first, last, items);
  out.clear();
  for (const DocProperty& item : items)
    out.push_back(ToCore(item));
}

void YubCore_Impl::DeleteItemDatas(const std::string& name, const std::string& first,
                                   const std::string& last) {
  ACTIVE_DOC_OR();
  doc->DeleteItemDatas(name, first, last);
}

bool YubCore_Impl::HasDataItem(const std::string& name, const std::string& id) {
  ACTIVE_DOC_OR(false);
  return doc->HasDataItem(name, id);
}

void YubCore_Impl::GetDataItem(const std::string& name, const std::string& id, Property& out) {
  ACTIVE_DOC_OR();
  DocProperty item;
  doc->GetDataItem(name, id, item);
  // Overwrites the whole of `out`, even if the lookup left `item` empty.
  out = ToCore(item);
}

void YubCore_Impl::SetDataItem(const std::string& name, const std::string& id,
                               const Property& value, bool /*flag*/) {
  // Without an active document the value is dropped, and the caller is not told.
  ACTIVE_DOC_OR();
  doc->SetDataItem(name, id, ToDoc(value));
}

void YubCore_Impl::DeleteDataItem(const std::string& name, const std::string& id, bool /*flag*/) {
  ACTIVE_DOC_OR();
  doc->DeleteDataItem(name, id);
}

void YubCore_Impl::GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                                  std::string& value, bool* found) {
  // When this returns early, neither `value` nor `found` is written, so the caller should set both
  // beforehand.
  ACTIVE_DOC_OR();
  doc->GetDataItemTag(name, id, tag, value, found);
}

void YubCore_Impl::SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                                  const std::string& value, bool /*flag*/) {
  ACTIVE_DOC_OR();
  doc->SetDataItemTag(name, id, tag, value);
}

void YubCore_Impl::GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                                  uint32_t& value, bool* found) {
  value = 0;
  std::string text;
  // `found` speaks for the stored text, not for whether it reads as a number.
  GetDataItemTag(name, id, tag, text, found);
  if (text.empty())
    return;
  // Only decimal texts that fit 32 bits are numbers; anything else reads as 0.
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  // "42" gives 42; "42x" stops before its end and "4294967296" is one too large, so both give 0.
  // The sign test is needed because strtoull negates: "-18446744073709551615" would come back as
  // 1.
  if (end && *end == '\0' && text[0] != '-' && number <= UINT32_MAX)
    value = static_cast<uint32_t>(number);
}

void YubCore_Impl::SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                                  const uint32_t& value, bool flag) {
  // Stored as decimal text, the form the numeric GetDataItemTag parses back.
  SetDataItemTag(name, id, tag, std::to_string(value), flag);
}

void YubCore_Impl::ForeachDataItem(const std::string& name,
                                   const std::function<void(const Property&)>& visit) {
  ACTIVE_DOC_OR();
  // Each visit gets a converted temporary, valid only during that call. `visit` is captured by
  // reference, so it must not be called once this method has returned.
  doc->ForeachDataItem(name, [&visit](const DocProperty& item) { visit(ToCore(item)); });
}

#undef ACTIVE_DOC_OR

}  // namespace core
}  // namespace base
