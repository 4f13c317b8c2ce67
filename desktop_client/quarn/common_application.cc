/*
 * Prepares the application object with its version, per-user folders, settings file and log
 * folder. The application name must be set before the folders are asked for, because
 * QStandardPaths builds both paths from it; settings.ini and the log folder then sit under
 * data_folder.
 */
#include "quarn/common_application.h"

#include <QDir>
#include <QStandardPaths>

#include "quarn/log_handler.h"

namespace {
const char kDefaultVersion[] = "3.2.0";
}  // namespace

CommonApplication::CommonApplication(int& argc, char** argv, const QString& short_name)
    : QApplication(argc, argv) {
  setApplicationName(short_name);
  version = applicationVersion().isEmpty() ? QString::fromLatin1(kDefaultVersion) : applicationVersion();
  data_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  cache_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + '/';
  QDir().mkpath(data_folder);
  QDir().mkpath(cache_folder);
  settings = new QSettings(QDir(data_folder).filePath("settings.ini"), QSettings::IniFormat, this);
  LogHandler::LogInstance()->SetLogFolder(QDir(data_folder).filePath("log"));
}

CommonApplication::~CommonApplication() = default;
