#ifndef TESTS_DESKTOP_CLIENT_STUDY_TEST_SUPPORT_H_
#define TESTS_DESKTOP_CLIENT_STUDY_TEST_SUPPORT_H_

#include <functional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>

#include "shell_test_support.h"

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace study_test {

// A loopback HTTP server that holds every request until the test answers it,
// so that a test decides the order in which replies arrive. With a
// `responder`, requests are answered at once instead.
class HeldHttpServer : public QObject {
 public:
  struct Reply {
    int status = 200;
    QByteArray content_type = "application/json";
    QByteArray body;
  };
  struct Request {
    QString path;   // without the query
    QString query;  // as received, "sign" included
    QByteArray body;  // a POST's form
    QPointer<QTcpSocket> socket;
    bool answered = false;
  };

  HeldHttpServer();
  QString BaseUrl() const;  // "http://127.0.0.1:N/"

  // Spins the event loop until `count` requests arrived (or a generous bound).
  bool WaitForRequests(int count);
  void Answer(int i, const Reply& reply);
  void Answer(int i, const QByteArray& json_body) { Answer(i, Reply{200, "application/json", json_body}); }
  // Answers request i, then waits until the client is quiet (see below): its
  // result was handled and whatever the handler asked for next is here.
  void AnswerAndSettle(int i, const Reply& reply);
  void AnswerAndSettle(int i, const QByteArray& json_body) {
    AnswerAndSettle(i, Reply{200, "application/json", json_body});
  }
  // Spins until the client is quiet towards this server: every request the
  // client's network manager has open to it has arrived here and is held, so
  // none is still on its way and no answer is still being handled; then the
  // work the handlers queued is run. After it, `requests` counts every
  // request the client has sent, so a test can see that no other came
  // without waiting for one. False (after a generous bound) when that never
  // happens.
  bool WaitUntilQuiet();

  // The query of request i without its "&sign=..." tail.
  QString UnsignedQuery(int i) const;

  std::function<Reply(const Request&)> responder;
  QList<Request> requests;

 private:
  // The condition WaitUntilQuiet waits for, looked at once.
  bool Quiet() const;

  QTcpServer server_;
};

// The client's Chinese translation, installed while the object lives: texts
// the page makes meanwhile are the ones a user of the client reads.
class ScopedChinese {
 public:
  ScopedChinese();
  ~ScopedChinese();
  ScopedChinese(const ScopedChinese&) = delete;
  ScopedChinese& operator=(const ScopedChinese&) = delete;

  bool loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

using shell_test::SpinUntil;
// Runs what is queued for the GUI thread (posted events such as layout and
// paint requests, timers already due, deferred deletions) until a pass over
// the event loop finds nothing more to do. It never waits for work that is
// still to come: a reply on its way is waited for with
// HeldHttpServer::AnswerAndSettle or WaitUntilQuiet.
void Settle();

// A course object as the course service sends it, with overrides.
QJsonObject CourseJson(const QString& id, const QJsonObject& overrides = {});
// A live entry of "latest_live".
QJsonObject LiveJson(const QString& id, const QString& status);
// A course-list reply: {"flag":"1","data":{"topmun":..,"course_list":[..]}}.
QByteArray CourseListReply(const QJsonArray& courses, const QString& topmun = "3");
// `count` courses with ids from `first_id`.
QJsonArray Courses(int count, int first_id = 1);

}  // namespace study_test

#endif  // TESTS_DESKTOP_CLIENT_STUDY_TEST_SUPPORT_H_
