/*
 * Implements the held server, the translation guard and the JSON builders of the study suites. A
 * connection's bytes are gathered until one whole request is there, which is then listed in
 * `requests` and stays unanswered until Answer writes to its socket. Quiet compares that list with
 * the client's open replies, and WaitUntilQuiet repeats the comparison around a run of the queued
 * work. Everything runs on one event loop, so a test has to spin it for anything to arrive.
 */
#include "study_test_support.h"

#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "quarn/live_http.h"
#include "queued_work.h"

namespace study_test {

HeldHttpServer::HeldHttpServer() {
  // Port 0 lets the system pick a free port, so test programs can run side by side; BaseUrl reads
  // the port chosen.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      // The sockets would otherwise belong to server_; as children of this object they last until
      // its base class is destroyed.
      socket->setParent(this);
      // One buffer per connection, shared by successive readyRead calls, because a request may
      // come in pieces.
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        // A form travels after the head; wait for all of it.
        int length = 0;
        for (const QByteArray& line : buffer->left(end).split('\n')) {
          // The header name with its colon is 15 characters, so "Content-Length: 12\r" leaves "
          // 12\r", which trims to 12. Without the header the length stays 0.
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
        }
        // With the head ending at 100 and a form of 20 bytes, 124 bytes are needed: the 4 are the
        // blank line's "\r\n\r\n".
        if (buffer->size() < end + 4 + length) return;
        // One request per connection: later bytes must not list the same request again.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // "GET /course/list?p=1 HTTP/1.1" gives the path "/course/list" and the query "p=1".
        const QList<QByteArray> request_line = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QByteArray target = request_line.value(1);
        const int mark = target.indexOf('?');
        Request request;
        request.path = QString::fromUtf8(mark < 0 ? target : target.left(mark));
        request.query = mark < 0 ? QString() : QString::fromUtf8(target.mid(mark + 1));
        request.body = buffer->mid(end + 4, length);
        request.socket = socket;
        requests.append(request);
        if (responder) Answer(requests.size() - 1, responder(request));
      });
    }
  });
}

ScopedChinese::ScopedChinese() {
  // If loading fails nothing is installed, and loaded() tells the test so.
  loaded_ = translator_.load(QStringLiteral(":/Translation Files/vorlin_zh.qm"));
  if (loaded_) QCoreApplication::installTranslator(&translator_);
}

ScopedChinese::~ScopedChinese() {
  if (loaded_) QCoreApplication::removeTranslator(&translator_);
}

QString HeldHttpServer::BaseUrl() const { return QString("http://127.0.0.1:%1/").arg(server_.serverPort()); }

bool HeldHttpServer::WaitForRequests(int count) { return SpinUntil([&] { return requests.size() >= count; }); }

void HeldHttpServer::Answer(int i, const Reply& reply) {
  Request& request = requests[i];
  // Set before the socket is looked at, so a request whose socket is gone no longer counts as
  // held.
  request.answered = true;
  if (!request.socket) return;
  request.socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.content_type +
                        "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + reply.body);
  // Pending bytes are still written before the connection closes.
  request.socket->disconnectFromHost();
}

void HeldHttpServer::AnswerAndSettle(int i, const Reply& reply) {
  Answer(i, reply);
  EXPECT_TRUE(WaitUntilQuiet()) << "the client never handled the answer to " << requests.value(i).path.toStdString()
                                << " or never sent what it asked for next";
}

bool HeldHttpServer::Quiet() const {
  // Held requests by target; each open request of the client needs one of
  // its own here (two alike need two).
  QHash<QString, int> held;
  for (const Request& request : requests)
    if (!request.answered) ++held[request.path + '?' + request.query];
  // Every request of the client is a child of the process-wide manager until
  // it is released; it is finished once its result was handed on.
  const auto replies = LiveHttp_v2::NetworkManager()->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly);
  for (const QNetworkReply* reply : replies) {
    // A finished reply may linger as a child until it is deleted; it no longer waits for an
    // answer.
    if (reply->isFinished()) continue;
    const QUrl url = reply->url();
    if (url.port() != server_.serverPort() || url.host() != QLatin1String("127.0.0.1")) continue;
    // Encoded as it was sent, to equal the raw target received. Both sides add '?' even without a
    // query.
    const QString target = url.path(QUrl::FullyEncoded) + '?' + url.query(QUrl::FullyEncoded);
    // Two open requests for one target with a single one held count 1, 0, -1: the second is still
    // on its way or its answer is still being handled.
    if (--held[target] < 0) return false;
  }
  return true;
}

bool HeldHttpServer::WaitUntilQuiet() {
  // What the queued work starts counts too: quiet only when it still is
  // after that work ran.
  return SpinUntil([this] {
    if (!Quiet()) return false;
    Settle();
    return Quiet();
  });
}

QString HeldHttpServer::UnsignedQuery(int i) const {
  const QString query = requests.value(i).query;
  // "a=1&sign=ab" becomes "a=1". Searching from the end relies on the signature being the last
  // parameter.
  const int sign = query.lastIndexOf("&sign=");
  return sign < 0 ? query : query.left(sign);
}

void Settle() { client_test::RunQueuedWork(); }

QJsonObject CourseJson(const QString& id, const QJsonObject& overrides) {
  QJsonObject course{{"id", id},
                     {"title", "Course " + id},
                     {"course_validity", "1814280000"},
                     {"course_monthly", "365"},
                     {"preferential", "100"},
                     {"lessonnum", "12"},
                     {"istop", "0"},
                     {"is_expired", "0"},
                     {"source_id", "0"},
                     {"latest_live", QJsonArray()},
                     {"image_s", ""}};
  for (auto it = overrides.begin(); it != overrides.end(); ++it) course.insert(it.key(), it.value());
  return course;
}

QJsonObject LiveJson(const QString& id, const QString& status) {
  return QJsonObject{{"id", id}, {"title", "Live " + id}, {"status", status}, {"live_start_time", "1797000000"},
                     {"live_end_time", "1797005400"}};
}

QByteArray CourseListReply(const QJsonArray& courses, const QString& topmun) {
  const QJsonObject reply{{"flag", "1"}, {"login_status", 1},
                          {"data", QJsonObject{{"topmun", topmun}, {"course_list", courses}}}};
  return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QJsonArray Courses(int count, int first_id) {
  QJsonArray courses;
  // Courses(3, 5) gives the ids "5", "6" and "7"; a count of 0 gives an empty array.
  for (int i = 0; i < count; ++i) courses.append(CourseJson(QString::number(first_id + i)));
  return courses;
}

}  // namespace study_test
