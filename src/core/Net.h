#pragma once
// Net: the one place that speaks to the service. Four hosts are tried in turn,
// starting with the one that answered last; JSON calls, raw uploads, byte
// downloads and the URL + headers for players that fetch media themselves.
#include <QJsonObject>
#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "core/Transport.h"

namespace core {

// A failure of the protocol with a text fit for the user. code is the HTTP
// status that caused it, or 0 when no host gave a usable answer. `lost` says
// the request may have been served although its answer never arrived or
// could not be read (a POST cut off after it was sent, a success cut short):
// whatever it made or moved may exist, so the caller reloads before another
// try (see core/Intent.h).
struct ApiError : std::exception {
  ApiError(int c, QString m, bool l = false, bool o = false)
      : code(c), message(std::move(m)), lost(l), own(o), utf8_(message.toUtf8()) {}
  const char* what() const noexcept override { return utf8_.constData(); }
  int code;
  QString message;
  bool lost = false;
  // The service said this itself: its JSON document carried an "error" text.
  // A gateway's page, a bare status or a failure on the way is not its own
  // word, so a "not found" only counts as gone when it is (never tell by the
  // message, which a gateway's status also fills in).
  bool own = false;

 private:
  QByteArray utf8_;
};

// What the user hears of an answer that came but could not be read: cut
// short, not JSON, or a record without what identifies it.
QString unreadableText();

// The session is not, or no longer, valid.
struct AuthError : std::exception {
  const char* what() const noexcept override { return "session ended"; }
};

struct AuthedRequest {
  QUrl url;
  QMap<QByteArray, QByteArray> headers;

  // The request a player or a streamed download sends: the headers set and
  // redirects kept within the service's origin (see keepSessionHome).
  QNetworkRequest request() const;
};

// The client of the service: one per application, made by the entry and
// handed down (the view model has it as net(), views without one reach it
// with shell::net(c), players and fetches get it when they are made). It
// owns the hosts, the host that answered last, the transport and the
// session token; tests make their own with a scripted transport. Requests
// started by a client keep what they need of it alive until they end, but
// a client should not outlive the application (its Qt network objects must
// go while the application still stands).
class Net {
 public:
  // The service hosts, in order: KELVO_HOSTS (comma separated) when set,
  // otherwise the built-in list. Each entry is "host[:port]" (https) or a full
  // "http://" URL, accepted only for a loopback host. Always four entries.
  static QStringList defaultHosts();
  static QStringList parseHosts(const QString& setting);
  static QString userAgent();

  // The largest JSON answer taken in. The largest real documents (a
  // conversation of 600 long messages, the whole people list) stay below a few
  // megabytes; past the cap the answer is refused as a failed request.
  static qint64 jsonCap();
  // Answers of a megabyte or more read so far: reading one frees as much
  // again as it keeps, worth giving back to the system once things are
  // still (ui::trimWhenIdle), even when nothing on screen changed.
  static quint64 largeAnswers();

  // What a download is for: each kind may hold at most its cap in memory.
  enum class Download { Picture, Avatar, Voice, Document };
  static qint64 downloadCap(Download kind);

  // A client of `hosts` (empty: defaultHosts()) over `transport` (nullptr:
  // the real one, made at the first request).
  explicit Net(QStringList hosts = {}, std::shared_ptr<Transport> transport = nullptr);
  ~Net();
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;

  // Replaces the hosts and the transport (nullptr: the real one) and resets
  // the remembered host.
  void configure(QStringList hosts, std::shared_ptr<Transport> transport = nullptr);

  QStringList hosts() const;
  int hostIdx() const;

  std::optional<QString> token() const;
  void setToken(std::optional<QString> t);

  // Holds every request (call, upload, bytes) until release(): at start-up the
  // window may show the last chat list before the keychain has answered, and
  // what its views ask for then must leave with the session's token, never
  // without one (the service would refuse it and the session would end).
  // A held request that is cancelled meanwhile ends as cancelled.
  void hold();
  void release();
  bool held() const;

  // The requests (calls, uploads, downloads) started and not yet ended.
  int inFlight() const;

  // JSON call: POST when body is present, GET otherwise. cli picks the pool;
  // without it the time-out decides (above 30 s: Slow). Throws AuthError,
  // ApiError or async::Cancelled. When no host serves the request, the error
  // is the last refusal a host answered with (its status, the server's text or
  // "Ошибка сервера (N)"), and "Нет связи с сервером" only when none answered.
  async::Task<Rec> call(QString path, std::optional<QJsonObject> body = std::nullopt,
                        std::optional<Session> cli = std::nullopt, int timeoutSec = 25);

  // What a list makes of its answer on a pool thread (see callMade): it gets
  // the answer of a success that carries no "error" text, keeps what it made
  // where its caller finds it once the call has ended, and says whether the
  // answer was the document asked for. It must not touch main-thread state.
  using Made = std::function<bool(const Rec&)>;

  // As call(), but the answer is parsed on a pool thread whatever its size,
  // and `make` runs there on it before the call ends: a long list is read
  // and turned into its rows while the window stays live. An answer `make`
  // refuses is one that could not be read (another host is asked, as for
  // any unreadable answer; the error then says so).
  async::Task<Rec> callMade(QString path, Made make, std::optional<QJsonObject> body = std::nullopt,
                            std::optional<Session> cli = std::nullopt, int timeoutSec = 25);
  // As callMade(), for a GET whose answer is mostly small (a poll): a small
  // answer is read and made here and now, as call() reads it, and only a
  // large one on the pool.
  async::Task<Rec> callMadeIfLarge(QString path, Made make);

  // Raw upload of bytes with their MIME type (180 s, Bulk pool). Throws
  // AuthError, ApiError or async::Cancelled. `progress`, when given, hears the
  // bytes sent of the total on the main thread, throttled (see throttled()).
  async::Task<Rec> upload(QString path, QByteArray data, QString mime, Progress progress = nullptr);

  // GET of a resource; absent on any failure, a body past the cap of its kind
  // included (the download stops there and no other host is asked). A 4xx
  // answer ends it too; only failed hosts (transport, 5xx) are passed over.
  // Never throws.
  async::Task<std::optional<QByteArray>> bytes(QString path, Download kind = Download::Picture);

  // URL and headers for a player on the remembered host; makes no request.
  std::optional<AuthedRequest> authedRequest(const QString& path) const;

  struct State;

 private:
  async::Task<Rec> send(QString path, std::optional<QJsonObject> body, std::optional<Session> cli, int timeoutSec,
                        Made make, bool pooled);

  std::shared_ptr<State> s_;
};

}  // namespace core
