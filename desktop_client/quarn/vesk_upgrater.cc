#include "quarn/vesk_upgrater.h"

#include "quarn/client_config.h"
#include "quarn/log_handler.h"

VeskUpgrater::VeskUpgrater(const QString& path, const QString& script, QObject* parent)
    : QObject(parent), path_(path), script_(script) {}

void VeskUpgrater::CheckUpgrate() {
  if (quarn::ConfigValue("upgrade_url", QString()).isEmpty()) {
    create_log("upgrade: no upgrade server configured, check skipped");
    return;
  }
  // No upgrade server exists for this platform yet; say so rather than guess
  // at a protocol.
  create_log("upgrade: upgrade checks are not supported on this platform yet");
}
