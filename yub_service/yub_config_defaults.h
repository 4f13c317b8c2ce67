#ifndef YUB_SERVICE_YUB_CONFIG_DEFAULTS_H_
#define YUB_SERVICE_YUB_CONFIG_DEFAULTS_H_

// Built-in values of the IM library. Every built-in key of its stores and
// every built-in endpoint lives here, so a private build changes one file. Changing a value makes files
// written with the old one unreadable by the new build.

#include "core/core/config_defaults.h"

namespace yub {

// Open key of the login store "index.db" (a store opened through the
// database template with a fixed key instead of the per-user one). The SQLite
// wrapper does not apply open keys; kept so a build that honours them opens
// the same files.
inline constexpr char kLoginDBEncryptKey[] = "b4e2f7a1c8d3e6b9f0a5c2d7e4b1f8a3";

// Key of the login token column of "index.db" (AES-128-ECB, hex text).
inline constexpr char kLoginDBPasswordKey[] = "3e7b0a5c1f2d8e4b6a9c0d3f5e1b7a28";

// Address discovery and the default link of the public deployment: host and
// path after the scheme ("use_https" picks the scheme), host and port.
inline constexpr char kBuiltinLbsHostPath[] = "lbs.yub.invalid/lbs/conf.jsp";
inline constexpr char kBuiltinLinkAddress[] = "link.yub.invalid:8080";

// The object store of the public deployment: its upload-host discovery host
// (asked at "/lbs?version=1.0"), the upload host used before any discovery
// answered, and the name an HTTPS upload gives in its "Host" header.
inline constexpr char kBuiltinUlkLbsHost[] = "ulk-lbs.yub.invalid";
inline constexpr const char* kBuiltinUlkUploadHost = base::core::kBuiltinUlkUploadHost;

// The statistics endpoint error events and device facts are reported to;
// over TLS with the peer checked, since the reports carry account names.
inline constexpr char kEventReportUrl[] = "https://statistic.yub.invalid/statics/report/common/form";

}  // namespace yub

#endif  // YUB_SERVICE_YUB_CONFIG_DEFAULTS_H_
