/* Result codes handed to host callbacks. Codes a server returns pass through
   unchanged, so a host must accept values not listed here. */
#ifndef YUB_SDK_YUB_RES_CODE_H_
#define YUB_SDK_YUB_RES_CODE_H_

enum YUBResCode {
  kYUBResSuccess = 200,
  kYUBResTimeoutError = 408,
  kYUBResParameterError = 414,
  kYUBResConnectionError = 415,
  kYUBResFrequently = 416,
  kYUBResServerError = 500,
  kYUBResUploadError = 10404,
  kYUBResMsgNotConvertible = 10414,
  kYUBResMemberListSyncing = 10602,
  kYUBResSDKNotReady = 20000,
  kYUBResNotLogined = 20001,
  kYUBResAlreadyLogined = 20002
};

#endif /* YUB_SDK_YUB_RES_CODE_H_ */
