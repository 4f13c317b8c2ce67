/*
 * Sets how much of a file each upload request carries and opens the file those blocks are read
 * from. Whatever moves the gear recomputes block_size from it, so the two stay in step.
 */
#include "core/core/transfer/transfer_records.h"

#include <algorithm>

#include "core/core/transfer/transfer_engine.h"
#include "extension/log/log.h"

namespace base {
namespace core {

UploadData::UploadData(TransferEngine* engine) : engine_(engine) {
  if (engine_) {
    gear = engine_->max_gear();
    block_size = BlockSizeOfGear(gear);
  }
}

// Once a source is held, a later change of file_path has no effect.
bool UploadData::OpenSource() {
  if (source)
    return true;
  base::SourceFile::Refusal why = base::SourceFile::Refusal::kNone;
  source = base::SourceFile::Open(base::FilePath(file_path), &why);
  if (!source)
    YLOG_ERR("[http]upload source refused ({0}): {1}") << static_cast<int>(why) << file_path;
  return source != nullptr;
}

void UploadData::ResetBlockSize(bool small) {
  if (small) {
    gear = 0;
  } else {
    constexpr int64_t kKiB = 1024;
    // Bounds are exclusive: exactly 512 KiB takes gear 5, whose 512 KiB block holds it whole.
    if (file_size < 512 * kKiB)
      gear = 4;
    else if (file_size < 1024 * kKiB)
      gear = 5;
    else if (file_size < 2048 * kKiB)
      gear = 6;
    else if (file_size < 3072 * kKiB)
      gear = 7;
    else if (file_size < 4096 * kKiB)
      gear = 8;
    else
      gear = kTopGear;
    // Only ever lowers: a 5 MiB file picks gear 9, but an engine at gear 3 brings it to 128 KiB
    // blocks.
    if (engine_)
      gear = std::min(gear, engine_->max_gear());
  }
  block_size = BlockSizeOfGear(gear);
}

void UploadData::AddGear() {
  // BlockSizeOfGear indexes its table unchecked, so the gear must stop here.
  if (gear < kTopGear)
    ++gear;
  block_size = BlockSizeOfGear(gear);
}

void UploadData::ReduceGear() {
  if (gear > 0)
    --gear;
  block_size = BlockSizeOfGear(gear);
}

}  // namespace core
}  // namespace base
