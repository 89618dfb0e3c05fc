#pragma once
// The stand-in service: an HTTP server on the loopback interface that speaks
// the messenger's protocol over the in-memory world of State. Tests start it
// in-process on a free port; the kelvo-standin executable wraps it for demos.
#include <QAbstractHttpServer>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

#include "State.h"

namespace standin {

struct Options {
  bool autoConfirm = false;  // sign-ins are confirmed the moment they start
  bool lively = true;        // peers answer, read and type; the general chat talks
  int replyDelayMs = 3500;   // how long a peer takes to answer
  int ambientMs = 45000;     // a general chat line every so often (0: never)
};

// One parsed request, as the handlers see it.
struct Req {
  QString method;
  QStringList seg;  // path segments, percent-decoded
  QUrlQuery query;
  QByteArray body, contentType;
  QJsonObject json;
  QString host;     // the Host header, to build links back to us
  QString token;
  QString viewer;   // the signed-in account, empty when none
  Session* session = nullptr;
  QString q(const char* key) const;
  QString str(const char* key) const;
  qint64 num(const char* key) const;
  bool flag(const char* key) const;
};

struct Reply {
  int status = 200;
  QByteArray body, type;
  QList<std::pair<QByteArray, QByteArray>> headers;
  static Reply json(const QJsonObject& o, int status = 200);
  static Reply error(int status, const QString& text);
  static Reply data(QByteArray bytes, QByteArray type);
  static Reply html(const QString& page, int status = 200);
};

class Service : public QAbstractHttpServer {
  Q_OBJECT
 public:
  explicit Service(Options o = {}, QObject* parent = nullptr);
  ~Service() override;

  // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
  quint16 start(quint16 port = 0);
  quint16 port() const { return port_; }
  QString baseUrl() const;
  State& state() { return state_; }
  const Options& options() const { return opt_; }

  // Confirms a pending sign-in as the confirmation page's button does.
  bool confirm(const QString& nonce);

  // Runs one request without the network: handy for tests and tools.
  Reply handle(Req& r);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  Reply auth(Req& r);
  Reply page(Req& r);
  Reply mod(Req& r);
  // Conversations.
  Reply convRoute(Req& r, Conv* c, const QStringList& rest);
  Reply poll(Req& r, Conv& c);
  Reply send(Req& r, Conv& c);
  Reply act(Req& r, Conv& c);
  Reply callback(Req& r, Conv& c);
  Reply sentReply(Req& r, Conv& c, qint64 seqBefore, const Message& m);
  Reply pin(Req& r);
  Reply typing(Req& r);
  Reply forward(Req& r);
  Reply played(Req& r);
  Reply people(Req& r);
  // Files.
  Reply upload(Req& r, const QString& what);
  Reply file(Req& r, const QString& what, const QStringList& rest);
  Reply avatar(Req& r, const QStringList& rest);
  // People and groups.
  Reply profile(Req& r, const QStringList& rest);
  Reply resolveHandle(Req& r);
  Reply handleName(Req& r, const QStringList& rest);
  Reply block(Req& r);
  Reply groupNew(Req& r);
  Reply groupAct(Req& r);
  Reply groupBot(Req& r);
  Reply veltoPay(Req& r);
  Reply notices(Req& r);
  Reply channels(Req& r, const QStringList& rest);

  Conv* target(Req& r, bool create);  // the conversation of "to" / "g" in the query

  Options opt_;
  State state_;
  quint16 port_ = 0;
  QTimer ambient_;
};

}  // namespace standin
