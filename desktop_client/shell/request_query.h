#ifndef SHELL_REQUEST_QUERY_H_
#define SHELL_REQUEST_QUERY_H_

#include <QByteArray>
#include <QString>
#include <QVector>

// One "key=value" of a GET query. An optional item with an empty value is
// left out, key and "&" included.
struct QueryItem {
  QString key;
  QString value;
  bool optional = false;
};

// Joins the items as "k=v&k=v", in the given order. Values are
// percent-encoded, so a value can never add keys of its own; plain digits and
// letters read exactly as written.
QString BuildQuery(const QVector<QueryItem>& items);

// The text of a failure body as shown after "retry ": UTF-8 up to the first
// NUL byte.
QString FailureBodyText(const QByteArray& body);

#endif  // SHELL_REQUEST_QUERY_H_
