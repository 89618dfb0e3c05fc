#include "core/NotifierFetch.h"

#include "core/Net.h"

namespace core::Notifier {

qint64 last(const Prefs& prefs) { return prefs.lastNotify(); }

async::Task<bool> fetch(Net& net, int wait, ShowFn show, Prefs& prefs) {
  Prefs* p = &prefs;
  Net* n = &net;

  const std::optional<QString> held = n->token();
  QString token;
  if (held) {
    token = *held;
  } else {
    token = p->token();
    if (token.isEmpty()) co_return true;
  }
  if (token.isEmpty() || !p->notifyOn()) co_return true;
  if (!held) n->setToken(token);

  const qint64 L = p->lastNotify();
  const QString path = L < 0 ? QStringLiteral("/api/mod/notify")
                             : QStringLiteral("/api/mod/notify?after=%1&wait=%2").arg(L).arg(wait);
  Rec r;
  try {
    auto t = wait < 1 ? n->call(path, std::nullopt, std::nullopt, 25) : n->call(path, std::nullopt, Session::Slow, 40);
    r = co_await t;
  } catch (const AuthError&) {
    co_return false;
  } catch (...) {
    co_return true;
  }
  // The session changed while the feed was asked: its position belongs to
  // no account now.
  if (n->token() != std::optional<QString>(token)) co_return true;

  // A position that is no number is no position: the one held stays.
  const qint64 N = r.isInt(u"last") ? r.int_(u"last") : L;
  if (L < 0 || r.bool_(u"reset")) {
    p->setLastNotify(N);
    co_return true;
  }
  if (show)
    for (const Rec& item : r.arr(u"items")) show(item);
  if (N > L) p->setLastNotify(N);
  co_return true;
}

}  // namespace core::Notifier
