#ifndef YUB_LIB_HTTP_TRANSFER_RECORDS_H_
#define YUB_LIB_HTTP_TRANSFER_RECORDS_H_

// The IM library's names of the transfer engine's jobs and callback records
// (core/core/transfer/transfer_records.h). Its upload job belongs to the
// library's engine from construction: it starts at that engine's gear.

#include "core/core/transfer/transfer_answer_code.h"
#include "core/core/transfer/transfer_records.h"

namespace yub {

using base::core::BlockSizeOfGear;
using base::core::HTTP_UPLOAD_BLOCK_SIZE;
using base::core::kTopGear;
using base::core::kUploadResKeyContext;
using base::core::kUploadResKeyError;
using base::core::kUploadResKeyOffset;
using base::core::TransferCallback;
using base::core::UploadAnswerCode;

using DownloadData = base::core::DownloadData;
using TransferProgressParam = base::core::TransferProgressParam;
using UploadProgressCallbackParam = base::core::UploadProgressCallbackParam;
using DownloadProgressCallbackParam = base::core::DownloadProgressCallbackParam;
using TransferSpeedParam = base::core::TransferSpeedParam;
using UploadSpeedCallbackParam = base::core::UploadSpeedCallbackParam;
using DownloadSpeedCallbackParam = base::core::DownloadSpeedCallbackParam;
using TransferInfoParam = base::core::TransferInfoParam;
using UploadTransferInfoCallbackParam = base::core::UploadTransferInfoCallbackParam;
using DownloadTransferInfoCallbackParam = base::core::DownloadTransferInfoCallbackParam;
using UploadCompletedCallbackParam = base::core::UploadCompletedCallbackParam;
using DownloadCompletedCallbackParam = base::core::DownloadCompletedCallbackParam;
using HttpDownloadParam = base::core::HttpDownloadParam;

// An upload job of the IM library's engine.
class UploadData : public base::core::UploadData {
 public:
  UploadData();
  // A job the engine handed back (a completion's copy) goes on as one of ours.
  UploadData(const base::core::UploadData& job) : base::core::UploadData(job) {}  // NOLINT: implicit on purpose
};

}  // namespace yub

#endif  // YUB_LIB_HTTP_TRANSFER_RECORDS_H_
