#pragma once
// A tiny HTTP/1.1 server on a loopback port for tests of the real transport:
// it records every request it reads and answers with whatever bytes the
// test's handler gives, then closes the connection.
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include "support/Loop.h"

namespace testhttp {

struct Seen {
  QByteArray method, path;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
};

// The answer bytes of a status with a body (and its length, unless chunkless).
inline QByteArray answer(int status, const QByteArray& body, const QByteArray& extra = {}, bool withLength = true) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n" + extra;
  if (withLength) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

inline QByteArray redirect(const QString& to) {
  return answer(302, {}, "Location: " + to.toUtf8() + "\r\n");
}

class Server {
 public:
  using Handler = std::function<QByteArray(const Seen&)>;

  explicit Server(Handler h) : handler_(std::move(h)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
      }
    });
  }

  quint16 port() const { return server_.serverPort(); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
  const QList<Seen>& seen() const { return seen_; }

 private:
  void read(QTcpSocket* s) {
    QByteArray& buf = pending_[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    Seen r;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 length = r.headers.value("content-length").toLongLong();
    if (buf.size() < end + 4 + length) return;  // the body is still coming
    pending_.remove(s);
    seen_.append(r);
    s->write(handler_(r));
    s->disconnectFromHost();
  }

  Handler handler_;
  QTcpServer server_;
  QMap<QTcpSocket*, QByteArray> pending_;
  QList<Seen> seen_;
};

using testsupport::waitFor;

}  // namespace testhttp
