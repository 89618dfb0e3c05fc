#pragma once
// The stand-in service: an HTTP server on the loopback interface that speaks
// the messenger's protocol over the in-memory world of State. Tests start it
// in-process on a free port; the kelvo-standin executable wraps it for demos.
#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <optional>
#include <vector>

#include "Faults.h"
#include "State.h"
#include "Vorra.h"

class QTcpServer;
class QTcpSocket;

namespace standin {

struct Options {
  bool autoConfirm = false;  // sign-ins are confirmed the moment they start
  bool lively = true;        // peers answer, read and type; the general chat talks
  int replyDelayMs = 3500;   // how long a peer takes to answer
  int ambientMs = 45000;     // a general chat line every so often (0: never)
  bool longChat = false;     // adds a group of 600 messages (seedLongChat)
};

// One parsed request, as the handlers see it.
struct Req {
  QString method;
  QStringList seg;  // path segments, percent-decoded
  QString rawPath;  // the path as sent, still percent-encoded
  QUrlQuery query;
  QByteArray body, contentType;
  QJsonObject json;
  QString host;     // the Host header, to build links back to us
  QHostAddress remote;  // who asked; a default (null) address is nobody's loopback
  QString token;
  QByteArray range;  // the Range header, for files served in parts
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
  // A stream that breaks off: the headers promise `body` in full, the
  // connection is cut after its first `cutAt` bytes (-1: sent whole).
  qint64 cutAt = -1;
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
  // The short videos of the world (seeded with their first request).
  VorraWorld& vorra() { return vorra_; }
  const Options& options() const { return opt_; }

  // Confirms a pending sign-in as the confirmation page's button does.
  bool confirm(const QString& nonce);

  // Runs one request without the network: handy for tests and tools. Fault
  // rules are not applied here; the admin paths are, with their checks.
  Reply handle(Req& r);

  // ---- more ports: one world behind several "hosts"
  // Listens on one more loopback port (0: a free one); returns it, 0 on failure.
  quint16 addPort(quint16 port = 0);
  QList<quint16> ports() const;
  QString urlOf(quint16 port) const;

  // ---- another person acts (the /_admin paths wrap these)
  // `who` is a person's key or handle. `chat` names a conversation from that
  // person's side: "g" the general chat, "d" the direct chat with the demo
  // account, "d:<key>" the direct chat with that person, "p:<id>" a group
  // the person is in.
  Outcome say(const QString& who, const QString& chat, const QString& text, qint64 reply = 0);
  Outcome type(const QString& who, const QString& chat, bool on = true);
  Outcome react(const QString& who, const QString& chat, qint64 id, const QString& key, bool on = true);
  Outcome setOnline(const QString& who, bool on);
  // The owner publishes a post in a channel (a text, `photos` pictures).
  Outcome channelPostAs(const QString& channel, const QString& text, int photos = 0);
  // A person (key or handle) comments on a channel post.
  Outcome commentAs(const QString& who, const QString& channel, qint64 post, const QString& text);

  // ---- fault switches
  int addFault(const Fault& f);  // returns the rule's id
  void clearFaults();
  const std::map<int, Fault>& faults() const { return faults_; }
  // The next `times` uploads (attachments, voice notes, round videos) answer
  // `status`, 429 unless told.
  int failNextUpload(int times = 1, int status = 429);
  // A port that refuses: nothing listens there any more and its open
  // connections are cut, until refuse(port, false).
  bool refuse(quint16 port, bool on = true);
  // Ends sessions as the service would after a password change: their tokens
  // answer 401 from now on. Empty `who`: every session. Returns how many ended.
  int revokeSessions(const QString& who = {});

  // ---- request log
  const std::vector<Logged>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  // Requests in the log whose path (without the query) matches the expression.
  std::vector<Logged> logged(const QString& pathPattern, quint16 port = 0) const;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  Reply admin(Req& r);
  Conv* chatOf(const QString& who, const QString& chat, QString* error);
  Person* whoOf(const QString& who);
  void logRequest(quint16 port, const Req& r, int status, const QString& fault);
  void sendRaw(QTcpSocket* socket, const Reply& out, bool head);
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
  // One channel: its poll and pages, actions, new posts, and the stories list.
  Reply channelGet(Req& r, ChData& c, const QStringList& rest);
  Reply channelPost(Req& r, const QStringList& rest);
  Reply channelAct(Req& r, ChData& c);
  // Creating, checking, editing and paying out channels, and the feed; none
  // when the request is the channel protocol's own.
  std::optional<Reply> channelRun(Req& r, const QStringList& rest, bool post);
  Reply newPost(Req& r, ChData& c);
  // Stories: the document, seen marks, actions, viewers and publishing.
  Reply stories(Req& r, const QStringList& rest, bool post);
  Reply storyUpload(Req& r);
  // Comments, their photos, sticker packs and reposts; nothing when the
  // request is none of theirs.
  std::optional<Reply> chTalk(Req& r, const QString& what, const QStringList& rest);
  Reply commentPhoto(Req& r, ChData& c);
  Reply repost(Req& r, ChData& c);
  // Search in a conversation, and forwarding into a channel.
  Reply msearch(Req& r);
  Reply channelForward(Req& r, const QString& id);
  // Wallet and rating.
  Reply econ(Req& r);
  Reply walletDoc(Req& r);
  Reply transfer(Req& r);
  Reply rating(Req& r);
  Reply veltoDoc(Req& r);
  // Short videos: the feed, files, actions, comments, authors, publishing.
  Reply vorra(Req& r, const QStringList& rest);

  Conv* target(Req& r, bool create);  // the conversation of "to" / "g" in the query

  // Serves a signed-in request once per request id: a POST carrying a "rid"
  // (in its JSON body, or in the query of a raw upload) that this account
  // already sent to this path gets the first success again and acts no
  // more. Refusals are not kept, so a request refused once may be tried
  // again with the same id after what stood in its way is gone.
  Reply served(Req& r, const std::function<Reply()>& act);

  Options opt_;
  State state_;
  VorraWorld vorra_;
  quint16 port_ = 0;
  QTimer ambient_;
  std::map<int, Fault> faults_;
  int faultSeq_ = 0;
  std::vector<Logged> log_;
  qint64 logSeq_ = 0;
  QHash<QString, Reply> served_;    // account, path and request id -> the first success
  std::deque<QString> servedOrder_; // the oldest first, so the book stays bounded
  std::map<quint16, QTcpServer*> listeners_;                // port -> its listening socket
  std::map<quint16, QList<QPointer<QTcpSocket>>> conns_;    // port -> connections seen there
};

// ЦЮ a top-up pack brings (with the subscription or without); 0 for no such pack.
qint64 packAmount(const QString& id, bool velto);

}  // namespace standin
