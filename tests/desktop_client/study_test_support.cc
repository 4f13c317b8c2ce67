#include "study_test_support.h"

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace study_test {

HeldHttpServer::HeldHttpServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        // A form travels after the head; wait for all of it.
        int length = 0;
        for (const QByteArray& line : buffer->left(end).split('\n')) {
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
        }
        if (buffer->size() < end + 4 + length) return;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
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
  request.answered = true;
  if (!request.socket) return;
  request.socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.content_type +
                        "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + reply.body);
  request.socket->disconnectFromHost();
}

void HeldHttpServer::AnswerAndSettle(int i, const QByteArray& json_body) {
  Answer(i, json_body);
  Settle();
}

QString HeldHttpServer::UnsignedQuery(int i) const {
  const QString query = requests.value(i).query;
  const int sign = query.lastIndexOf("&sign=");
  return sign < 0 ? query : query.left(sign);
}

void Settle() {
  // Replies travel through loopback sockets; a short quiet spin lets the
  // client read them and run their handlers.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
  for (int i = 0; i < count; ++i) courses.append(CourseJson(QString::number(first_id + i)));
  return courses;
}

}  // namespace study_test
