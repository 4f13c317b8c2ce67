#ifndef SHELL_CLIENT_CONSTANTS_H_
#define SHELL_CLIENT_CONSTANTS_H_

#include <string>

#include <QString>
#include <QStringList>

// Fixed texts, numbers and addresses of the client. Built once at start;
// nothing writes them afterwards. The four base URLs come from configuration
// (VORLIN_LOGIN_SERVICE_URL, VORLIN_COURSE_SERVICE_URL, VORLIN_LIVE_SERVICE_URL,
// VORLIN_PRODUCT_SITE_URL or the ini file named by VORLIN_CONFIG) and default
// to the local stand-in services; each ends in "/".
extern const QString kAppShortName;
extern const std::wstring kInstanceLockName;
extern const QString kClientType;
extern const QString kRegisterSite;
extern const QString kBuildSuffix;
extern const QString kUpgradeScript;
extern const QString kUpgradePlatform;
extern const QString kDefaultFontFamily;
// The client's font families in order, as the appearance's sheets name them:
// where the first is not installed (no Debian system has it) the next, which
// draws the Chinese texts, gives the painted rows their line height too.
extern const QStringList kFontFamilies;
extern const QString kLoginServiceBaseUrl;
extern const QString kCourseServiceBaseUrl;
extern const QString kLiveServiceBaseUrl;
extern const QString kProductSiteBaseUrl;

// Where the stand-in services listen unless told otherwise.
constexpr int kDefaultStandinPort = 18080;

#endif  // SHELL_CLIENT_CONSTANTS_H_
