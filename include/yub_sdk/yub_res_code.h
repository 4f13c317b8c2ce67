/* Result codes handed to host callbacks. Codes a server returns pass through
   unchanged, so a host must accept values not listed here. */
#ifndef YUB_SDK_YUB_RES_CODE_H_
#define YUB_SDK_YUB_RES_CODE_H_

enum YUBResCode {
  kYUBResSuccess = 200,
  kYUBResWrongToken = 302, /* login: no such account, or a wrong token */
  kYUBResForbidden = 403,
  kYUBResTimeoutError = 408,
  kYUBResParameterError = 414,
  kYUBResConnectionError = 415,
  kYUBResFrequently = 416,
  kYUBResLimitExceeded = 419,
  kYUBResServerError = 500,
  kYUBResResourceExpired = 508,
  kYUBResLinkFailed = 10001,
  kYUBResUploadStopped = 10200,
  kYUBResDownloadStopped = 10206,
  kYUBResDownloadIncomplete = 10207,
  kYUBResUploadError = 10404,
  kYUBResMsgNotConvertible = 10414,
  kYUBResAttachmentOnDisk = 10417,
  kYUBResUploadFailed = 10502,
  kYUBResUploadRefused = 10508,
  kYUBResImportOpenFailed = 10600,
  kYUBResImportPageFailed = 10601,
  kYUBResMemberListSyncing = 10602,
  kYUBResSDKNotReady = 20000,
  kYUBResNotLogined = 20001,
  kYUBResAlreadyLogined = 20002,
  kYUBResEnterDataFormat = 20003
};

#endif /* YUB_SDK_YUB_RES_CODE_H_ */
