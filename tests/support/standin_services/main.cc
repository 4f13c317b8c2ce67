// vorlin_standin [--port N] [--fixtures FILE] [--course-fixtures FILE] [--offer-upgrade]
//                [--request-timeout MS]
// Serves the desktop client's login service under /login/ and course service
// under /course/ on 127.0.0.1, and prints "listening on http://127.0.0.1:N/"
// once ready. With --offer-upgrade it also serves a signed upgrade under
// /upgrade/ and prints the key it was signed with first ("upgrade key: …",
// a key made for this process only). Each request answered is logged on
// standard error as one line starting with its time. The signature salt is VORLIN_SIGN_SALT (or "sign_salt" in the
// [client] section of the ini file named by VORLIN_CONFIG), as for the client.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "standin_http.h"
#include "standin_services.h"
#include "standin_upgrade.h"

namespace {

QString Salt() {
  if (const char* salt = std::getenv("VORLIN_SIGN_SALT"); salt && *salt) return QString::fromUtf8(salt);
  if (const char* file = std::getenv("VORLIN_CONFIG"); file && *file) {
    const QString value = QSettings(QString::fromUtf8(file), QSettings::IniFormat).value("client/sign_salt").toString();
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("vorlin-standin-salt");
}

// One log line, with the time it was written (UTC, as the development
// server writes it). Paths come from clients: a control character could
// forge a line.
void LogLine(QString text) {
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = '?';
  const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + " standin: " +
                          text.toUtf8() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt's own warnings are log lines too.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { LogLine(text); });
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"port", "Port on 127.0.0.1 (0 picks a free one).", "port", "18080"});
  parser.addOption({"fixtures", "Fixture JSON file instead of the built-in one.", "file"});
  parser.addOption({"course-fixtures", "Course fixture JSON file instead of the built-in one.", "file"});
  parser.addOption({"request-timeout", "Milliseconds a connection may take to send its request (default 30000).", "ms"});
  parser.addOption({"offer-upgrade", "Offer a signed upgrade under /upgrade/ (a key made for this run)."});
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
  std::unique_ptr<standin::StandinUpgrade> upgrade;
  if (parser.isSet("offer-upgrade")) {
    upgrade = std::make_unique<standin::StandinUpgrade>();
    if (!upgrade->ready()) {
      std::fprintf(stderr, "vorlin_standin: cannot make the upgrade's key or archive\n");
      return 1;
    }
    services.SetUpgrade(upgrade.get());
  }
  standin::HttpServer server([&services](const standin::HttpRequest& request) { return services.Handle(request); });
  server.SetLog([](const standin::HttpRequest& request, const standin::HttpResponse& response) {
    LogLine(standin::StandinServices::Describe(request, response));
  });
  if (parser.isSet("request-timeout")) {
    bool timeout_ok = false;
    const int timeout = parser.value("request-timeout").toInt(&timeout_ok);
    if (!timeout_ok || timeout <= 0) {
      std::fprintf(stderr, "vorlin_standin: --request-timeout needs a number of milliseconds\n");
      return 2;
    }
    server.SetRequestTimeout(timeout);
  }
  bool port_ok = false;
  const uint port = parser.value("port").toUInt(&port_ok);
  if (!port_ok || port > 65535 || !server.Listen(static_cast<quint16>(port))) {
    std::fprintf(stderr, "vorlin_standin: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value("port")));
    return 1;
  }
  services.SetBaseUrl(QString("http://127.0.0.1:%1/").arg(server.Port()));
  if (upgrade) std::printf("upgrade key: %s\n", qPrintable(upgrade->PublicKeyBase64()));
  LogLine(QString("serving on 127.0.0.1:%1").arg(server.Port()));
  std::printf("listening on http://127.0.0.1:%u/\n", server.Port());
  std::fflush(stdout);
  return app.exec();
}
