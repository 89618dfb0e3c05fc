// Uploads into the open conversation (photos and videos, voice notes, round
// videos) and of a channel post's attachments, with one retry on 429.
//
// `uploading` goes up when an item starts and down when it ends, on every
// path: answer, refusal, failure, end of the session, cancellation.
#include <QCryptographicHash>

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Pct.h"

namespace core {

QString AppVm::convQ(const Conv& c) {
  if (c.t == u'd') return QStringLiteral("&to=") + pct(c.id);
  if (c.t == u'p') return QStringLiteral("&g=") + pct(c.id);
  return {};
}

async::Task<Rec> AppVm::uploadRetry(QString path, QByteArray data, QString mime) {
  const Guard g = guard();
  try {
    auto t = askUpload(path, data, mime);
    Rec r = co_await t;
    co_return r;
  } catch (const ApiError& e) {
    if (e.code != 429) throw;
  }
  bool waited = co_await async::sleep(1500);
  if (!waited) throw async::Cancelled{};
  g.check();
  auto t = askUpload(path, data, mime);
  Rec r = co_await t;
  co_return r;
}

namespace {

// The kind of message an upload into a conversation makes, by where it goes.
QString kindOfUpload(const QString& path) {
  if (path.startsWith(u"/api/mod/voice")) return QStringLiteral("voice");
  if (path.startsWith(u"/api/mod/video")) return QStringLiteral("video");
  return QStringLiteral("media");
}

}  // namespace

async::Task<void> AppVm::uploadConv(Conv c, QString path, QByteArray data, QString mime, QString fallback) {
  // The outcome travels as an exception so the caller's loop can stop: the
  // end of the session ends the items (as a cancellation); anything else is
  // reported here and the next item goes on.
  //
  // The file makes a message: it goes once. Its request id rides in the
  // query and is kept for the same file to the same place, so the user's
  // next try after a lost answer is answered as the first one was; a poll
  // of the conversation for the new message settles a lost answer first.
  auto life = life_;
  const Guard g = guard();
  auto s = st(c);
  const qint64 before = s->lastId();
  const QString kind = kindOfUpload(path);
  Intents::Ticket ticket = intents.beginKey(
      path + u'\n' + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()));
  if (!ticket) co_return;  // the same file is on its way there
  const QString to = path + QStringLiteral("&rid=") + ticket.rid();
  uploading.set(uploading() + 1);
  auto arrived = [this, c, s, before, kind]() -> async::Task<bool> {
    auto p = pollConv(c);
    co_await p;
    for (const Msg& m : s->msgs())
      if (m.id > before && m.mine && m.kind == kind) co_return true;
    co_return false;
  };
  auto sent = sendOnce(
      g, std::move(ticket), [this, to, data, mime] { return uploadRetry(to, data, mime); },
      [this](const QString& why) { say(why); }, std::move(fallback), arrived, true);
  const Once o = co_await sent;
  if (life->dead) co_return;
  uploading.set(uploading() - 1);
  if (!g.ok()) throw async::Cancelled{};
  if (o.rec) applySent(c, *o.rec);
}

namespace {
QString num(qint64 n) { return QString::number(n); }
}  // namespace

void AppVm::sendMedia(QList<Outgoing> items, const QString& cap) {
  if (!cur()) return;
  sendMedia(std::move(items), cap, *cur());
}

void AppVm::sendMedia(QList<Outgoing> items, const QString& cap, const Conv& to) {
  if (items.isEmpty()) return;
  const Conv c = to;
  auto life = life_;
  run([this, life, c, items = std::move(items), cap]() -> async::Task<void> {
    for (qsizetype i = 0; i < items.size(); ++i) {
      const Outgoing& o = items[i];
      const QString path = QStringLiteral("/api/mod/att?cap=") + (i == 0 ? pct(cap) : QString()) +
                           QStringLiteral("&w=") + num(o.w) + QStringLiteral("&h=") + num(o.h) +
                           QStringLiteral("&dur=") + num(o.dur) + convQ(c);
      bool ended = false;
      try {
        auto t = uploadConv(c, path, o.data, o.mime, QStringLiteral("Не отправилось"));
        co_await t;
      } catch (const AuthError&) {
        ended = true;
      } catch (...) {
        co_return;
      }
      if (life->dead) co_return;
      if (ended) {
        dropSession();
        co_return;
      }
    }
  });
}

void AppVm::sendVoice(QByteArray data, qint64 dur, const QString& peaks) {
  if (!cur()) return;
  const Conv c = *cur();
  const QString path = QStringLiteral("/api/mod/voice?dur=") + num(dur) + QStringLiteral("&pk=") + pct(peaks) + convQ(c);
  auto life = life_;
  run([this, life, c, path, data = std::move(data)]() -> async::Task<void> {
    try {
      auto t = uploadConv(c, path, data, QStringLiteral("audio/mp4"), QStringLiteral("Не отправилось"));
      co_await t;
    } catch (const AuthError&) {
      if (!life->dead) dropSession();
    } catch (...) {
    }
  });
}

void AppVm::sendCircle(QByteArray data, qint64 dur) {
  if (!cur()) return;
  const Conv c = *cur();
  const QString path = QStringLiteral("/api/mod/video?dur=") + num(dur) + convQ(c);
  auto life = life_;
  run([this, life, c, path, data = std::move(data)]() -> async::Task<void> {
    try {
      auto t = uploadConv(c, path, data, QStringLiteral("video/mp4"), QStringLiteral("Кружок не отправился"));
      co_await t;
    } catch (const AuthError&) {
      if (!life->dead) dropSession();
    } catch (...) {
    }
  });
}

async::Task<void> AppVm::uploadChannel(QString ch, qint64 post, QList<Outgoing> items) {
  auto life = life_;
  const Guard g = guard();
  for (qsizetype i = 0; i < items.size(); ++i) {
    const Outgoing& o = items[i];
    const QString path = QStringLiteral("/api/mod/att?ch=") + pct(ch) + QStringLiteral("&post=") + num(post) +
                         QStringLiteral("&n=") + num(i) + QStringLiteral("&w=") + num(o.w) +
                         QStringLiteral("&h=") + num(o.h) + QStringLiteral("&dur=") + num(o.dur);
    // Each attachment goes once: its request id rides in the query, kept for
    // the same file to the same place. Nothing the screen loads tells whether
    // a lost answer's file arrived, so the same upload is asked again with
    // that id, which the service answers as it answered the first.
    Intents::Ticket ticket = intents.beginKey(
        path + u'\n' + QString::fromLatin1(QCryptographicHash::hash(o.data, QCryptographicHash::Sha1).toHex()));
    if (!ticket) continue;  // the same file is on its way there
    const QString to = path + QStringLiteral("&rid=") + ticket.rid();
    const QByteArray data = o.data;
    const QString mime = o.mime;
    std::function<async::Task<bool>()> again = [this, to, data, mime]() -> async::Task<bool> {
      try {
        auto t = uploadRetry(to, data, mime);
        Rec r = co_await t;
        co_return r.str(u"error").isEmpty();
      } catch (const AuthError&) {
        throw;
      } catch (const async::Cancelled&) {
        throw;
      } catch (...) {
        co_return false;
      }
    };
    uploading.set(uploading() + 1);
    // As for every other answer: only a non-empty "error" text is a refusal.
    auto sent = sendOnce(
        g, std::move(ticket), [this, to, data, mime] { return uploadRetry(to, data, mime); },
        [this](const QString& why) { say(why); }, QStringLiteral("Не загрузилось"), again, false);
    co_await sent;
    if (life->dead) co_return;
    uploading.set(uploading() - 1);
    if (!g.ok()) co_return;  // the session ended: the rest stay unsent
    const bool stopped = co_await async::cancelled();
    if (stopped) co_return;
  }
}

async::Task<Once> AppVm::uploadOnce(QString path, QByteArray data, QString mime, QString fallback,
                                    std::function<void(const QString&)> fail,
                                    std::function<async::Task<bool>()> reload, Progress progress, QString slot) {
  const Guard g = guard();
  // The same bytes to the same place are one intent, however often sent.
  Intents::Ticket ticket = intents.beginKey(
      path + u'\n' + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()), slot);
  if (!ticket) co_return Once{.busy = true};
  const QString to = path + (path.contains(u'?') ? QStringLiteral("&rid=") : QStringLiteral("?rid=")) + ticket.rid();
  auto sent = sendOnce(
      g, std::move(ticket), [this, to, data, mime, progress] { return askUpload(to, data, mime, progress); }, std::move(fail),
      std::move(fallback), std::move(reload), true, !slot.isEmpty());
  Once out = co_await sent;
  co_return out;
}

}  // namespace core
