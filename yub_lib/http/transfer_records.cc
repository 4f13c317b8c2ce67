/*
 * Binds a default-constructed upload job to the HttpManager singleton as its engine.
 */
#include "yub_lib/http/transfer_records.h"

#include "yub_lib/http/http_manager.h"

namespace yub {

UploadData::UploadData() : base::core::UploadData(HttpManager::GetInstance()) {}

}  // namespace yub
