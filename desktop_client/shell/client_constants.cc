/*
 * Defines the client's fixed texts and its four service base URLs, each URL looked up by key with
 * a loopback address as fallback. These are namespace-scope objects built in order of definition,
 * so static initialisers in other files must not rely on them.
 */
#include "shell/client_constants.h"

#include "quarn/client_config.h"

namespace {

// With "login" the result ends in ":18080/login/"; callers append paths directly, so the closing
// slash must stay.
QString DefaultBase(const char* path) {
  return QString("http://127.0.0.1:%1/%2/").arg(kDefaultStandinPort).arg(QLatin1String(path));
}

}  // namespace

const QString kAppShortName = QStringLiteral("vorlin");
const std::wstring kInstanceLockName = L"live_vesk";
const QString kClientType = QStringLiteral("10");
const QString kRegisterSite = QStringLiteral("13");
const QString kBuildSuffix = QStringLiteral("0205");
const QString kUpgradeScript = QStringLiteral("vorlin_mac.php");
const QString kUpgradePlatform = QStringLiteral("mac");
const QString kDefaultFontFamily = QStringLiteral("Microsoft YaHei");
// Copies kDefaultFontFamily, which must therefore stay defined above.
const QStringList kFontFamilies = {kDefaultFontFamily, QStringLiteral("Noto Sans CJK SC")};
const QString kLoginServiceBaseUrl = quarn::ConfiguredBaseUrl("login_service_url", DefaultBase("login"));
const QString kCourseServiceBaseUrl = quarn::ConfiguredBaseUrl("course_service_url", DefaultBase("course"));
const QString kLiveServiceBaseUrl = quarn::ConfiguredBaseUrl("live_service_url", DefaultBase("live"));
const QString kProductSiteBaseUrl = quarn::ConfiguredBaseUrl("product_site_url", DefaultBase("site"));
