// vorlin_standin [--port N] [--fixtures FILE] [--course-fixtures FILE]
// Serves the desktop client's login service under /login/ and course service
// under /course/ on 127.0.0.1, and prints "listening on http://127.0.0.1:N/"
// once ready. The signature salt is VORLIN_SIGN_SALT (or "sign_salt" in the
// [client] section of the ini file named by VORLIN_CONFIG), as for the client.
#include <cstdio>
#include <cstdlib>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "standin_http.h"
#include "standin_services.h"

namespace {

QString Salt() {
  if (const char* salt = std::getenv("VORLIN_SIGN_SALT"); salt && *salt) return QString::fromUtf8(salt);
  if (const char* file = std::getenv("VORLIN_CONFIG"); file && *file) {
    const QString value = QSettings(QString::fromUtf8(file), QSettings::IniFormat).value("client/sign_salt").toString();
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("vorlin-standin-salt");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"port", "Port on 127.0.0.1 (0 picks a free one).", "port", "18080"});
  parser.addOption({"fixtures", "Fixture JSON file instead of the built-in one.", "file"});
  parser.addOption({"course-fixtures", "Course fixture JSON file instead of the built-in one.", "file"});
  parser.process(app);

  QJsonObject fixtures;
  const QString files[] = {
      parser.isSet("fixtures") ? parser.value("fixtures") : QStringLiteral(":/standin/fixtures.json"),
      parser.isSet("course-fixtures") ? parser.value("course-fixtures") : QStringLiteral(":/standin/course_fixtures.json"),
  };
  for (const QString& name : files) {
    QFile file(name);
    const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    if (!document.isObject()) {
      std::fprintf(stderr, "vorlin_standin: cannot read the fixtures in %s\n", qPrintable(name));
      return 1;
    }
    const QJsonObject part = document.object();
    for (auto it = part.begin(); it != part.end(); ++it) fixtures.insert(it.key(), it.value());
  }

  standin::StandinServices services(Salt(), fixtures);
  standin::HttpServer server([&services](const standin::HttpRequest& request) { return services.Handle(request); });
  bool port_ok = false;
  const uint port = parser.value("port").toUInt(&port_ok);
  if (!port_ok || port > 65535 || !server.Listen(static_cast<quint16>(port))) {
    std::fprintf(stderr, "vorlin_standin: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value("port")));
    return 1;
  }
  services.SetBaseUrl(QString("http://127.0.0.1:%1/").arg(server.Port()));
  std::printf("listening on http://127.0.0.1:%u/\n", server.Port());
  std::fflush(stdout);
  return app.exec();
}
