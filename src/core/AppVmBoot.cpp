// Start-up, the boot sequence, the account check, sign-in and sign-out.
#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/NotifierFetch.h"
#include "core/Pct.h"
#include "core/Tabs.h"

namespace core {

void AppVm::init() {
  hintsSeen.set(prefs_.textSet(QStringLiteral("hints_seen")));
  pins.set(prefs_.textSet(QStringLiteral("pins")));
  mutes.set(prefs_.textSet(QStringLiteral("mutes")));
  seenG.set(prefs_.seenG());

  const QString token = prefs_.token();
  // A list shown before the keychain answered stays only if the stored
  // session is the one that kept it; otherwise it goes, file and all.
  const bool keptShown = early_ && early_->keptBy(token);
  if (early_ && !keptShown) {
    me.set(std::nullopt);
    threads.set({});
    groups.set({});
    // A conversation or profile opened from it in the meantime goes with it.
    cur.set(std::nullopt);
    profilePub.set(std::nullopt);
    profile.set(std::nullopt);
    if (snap_) snap_->remove();
  }
  early_.reset();
  authed.set(!token.isEmpty());
  intro.set(authed() && !prefs_.introDone());
  if (token.isEmpty()) {
    booting.set(false);
    return;
  }
  net_.setToken(token);
  // The last chat list of this session shows at once; the boot replaces it.
  if (snap_ && !keptShown)
    if (auto d = snap_->read(token)) showKept(*d);
  boot();
}

void AppVm::showKept(const ListSnapshot::Data& d) {
  // The file holds what was read once; read by the same rules, a file gone
  // wrong shows nothing rather than blank rows.
  me.set(Me::read(d.me));
  threads.set(readThreads(d.dm).value_or(QList<DmThread>()));
  groups.set(readGroups(d.grp).value_or(QList<Grp>()));
}

void AppVm::forgetListsMade() {
  dmDigest_.clear();
  grpDigest_.clear();
}

void AppVm::useSnapshot(const QString& path) { snap_ = std::make_unique<ListSnapshot>(path); }

void AppVm::keepSnapshot(bool now) {
  if (!snap_ || !snapDirty_ || !snapMe_ || !snapDm_ || !snapGrp_) return;
  // While the session lasts the list changes with every message: the file
  // follows it at most every 10 seconds.
  const qint64 t = async::clock().nowMs();
  if (!now && snapAt_ && t - *snapAt_ < 10'000) return;
  const QString token = prefs_.token();
  if (token.isEmpty()) return;
  snap_->write(token, {*snapMe_, *snapDm_, *snapGrp_});
  snapDirty_ = false;
  snapAt_ = t;
}

async::Task<void> AppVm::start() {
  auto life = life_;
  sessionKnown.set(false);
  // The keychain takes a while to answer. The list kept by the session that
  // signed in last shows meanwhile, as the window's very first frame; init()
  // takes it back if the keychain then holds another session or none. What
  // the screen asks for in between waits for the token.
  if (snap_)
    if (auto k = snap_->readLast()) {
      showKept(k->data);
      k->data = {};
      early_ = std::move(*k);
      authed.set(true);
      intro.set(!prefs_.introDone());
      net_.hold();
    }
  auto load = prefs_.loadSecrets();
  co_await load;
  if (life->dead) co_return;
  init();
  net_.release();
  sessionKnown.set(true);
}

void AppVm::boot() {
  if (boot_) boot_->cancel();
  boot_ = run([this] { return bootTask(); });
}

async::Task<void> AppVm::bootTask() {
  const Guard g = guard();
  booting.set(true);
  std::exception_ptr err;
  try {
    auto a = loadMe();
    co_await a;
    // The account answered for the session: the rest goes out together.
    auto b = loadThreads();
    auto c = peekGeneral();
    auto d = loadPeople();
    // Each is awaited, so none outlives the boot; the first failure decides.
    async::Task<void>* parts[] = {&b, &c, &d};
    for (auto* t : parts) {
      try {
        co_await *t;
      } catch (...) {
        if (!err) err = std::current_exception();
      }
    }
  } catch (...) {
    err = std::current_exception();
  }
  if (!g.alive()) co_return;
  bool replaced = co_await async::cancelled();  // a newer boot took over
  if (replaced || !g.alive()) co_return;
  if (err) {
    try {
      std::rethrow_exception(err);
    } catch (const AuthError&) {
      dropSession();
    } catch (const async::Cancelled&) {
      // the session ended under the boot: its replies were dropped
    } catch (...) {
      offline.set(true);
    }
  }
  booting.set(false);
  if (!err) keepSnapshot(true);
  // A link kept for after start-up waits on while signed out: it is opened
  // after the next boot that ends signed in.
  if (pendingHash && authed()) {
    const QString h = *pendingHash;
    pendingHash.reset();
    openHash(h);
  }
  startLoop();
}

namespace {

// What an account document (/api/mod/me) says of the session: it may be
// used; it has ended ("auth" false); the account may not use the messenger
// ("auth" true, or an access flag false, and none true); or the document
// cannot be read as a verdict (a flag of the wrong type, nothing said), which
// is no reason to sign out.
enum class AccountVerdict { Ok, SignedOut, NoAccess, Unreadable };

// A flag of the account document as the server meant it: true, false, or
// neither (absent or null: not said; any other type: not readable).
enum class Flag { Unsaid, Yes, No, Unreadable };

Flag flagOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null: return Flag::Unsaid;
    case QJsonValue::Bool: return v.toBool() ? Flag::Yes : Flag::No;
    case QJsonValue::Double: return v.toDouble() != 0 ? Flag::Yes : Flag::No;
    case QJsonValue::String: {
      const QString s = v.toString();
      if (s == u"true" || s == u"1") return Flag::Yes;
      if (s == u"false" || s == u"0") return Flag::No;
      return Flag::Unreadable;
    }
    default: return Flag::Unreadable;
  }
}

AccountVerdict accountVerdict(const Rec& r) {
  const Flag auth = flagOf(r.value(u"auth"));
  if (auth == Flag::No) return AccountVerdict::SignedOut;
  bool unreadable = auth == Flag::Unreadable, saidNo = auth == Flag::Yes;
  for (QStringView key : {u"mod", u"admin", u"lite"}) {
    const Flag f = flagOf(r.value(key));
    if (f == Flag::Yes) return AccountVerdict::Ok;
    unreadable = unreadable || f == Flag::Unreadable;
    saidNo = saidNo || f == Flag::No;
  }
  if (unreadable || !saidNo) return AccountVerdict::Unreadable;
  return AccountVerdict::NoAccess;
}

}  // namespace

async::Task<void> AppVm::loadMe() {
  auto t = ask(QStringLiteral("/api/mod/me"));
  Rec r = co_await t;
  // Only an answer that plainly says so ends the session: a flag of the
  // wrong type ("yes", an object) or a document that says nothing of the
  // account is an answer that could not be read, which makes the client
  // offline and keeps the session.
  const AccountVerdict v = accountVerdict(r);
  if (v == AccountVerdict::SignedOut) throw AuthError{};
  // A passing server failure lacks the access keys but is no verdict on the
  // session: it only makes the client offline.
  throwIfError(r);
  if (v == AccountVerdict::Unreadable) throw ApiError(0, unreadableText());
  if (v == AccountVerdict::NoAccess) {
    loginStatus.set(QStringLiteral("Мессенджер для этого аккаунта пока недоступен"));
    throw AuthError{};
  }
  // An account without its key or its balance would be shown as someone
  // with no money: the account shown so far stays.
  std::optional<Me> read = Me::read(r);
  if (!read) throw ApiError(0, unreadableText());
  me.set(std::move(read));
  if (!snapMe_ || snapMe_->raw() != r.raw()) snapMe_ = r, snapDirty_ = true;
  offline.set(false);
  restoreDrafts();
}

void AppVm::reloadMe() {
  run([this]() -> async::Task<void> {
    try {
      auto t = loadMe();
      co_await t;
    } catch (...) {
    }
  });
}

void AppVm::seeHint(const QString& key) {
  hintsSeen.mutate([&](QSet<QString>& s) { s.insert(key); });
  prefs_.setTextSet(QStringLiteral("hints_seen"), hintsSeen());
}

void AppVm::startLogin(const QString& via, std::function<void(const QUrl&)> open) {
  if (loginBusy()) return;
  run([this, via, open = std::move(open)] { return loginTask(via, open); });
}

namespace {

// One request of the sign-in: fills `out` with the reply, or answers the
// text to show (the service's own, else `fallback`).
async::Task<std::optional<QString>> signInStep(Net& net, QString path, QString fallback, Rec& out) {
  try {
    auto t = net.call(path);
    out = co_await t;
  } catch (const ApiError& e) {
    co_return e.message;
  } catch (...) {
    co_return fallback;
  }
  co_return std::nullopt;
}

}  // namespace

async::Task<void> AppVm::loginTask(QString via, std::function<void(const QUrl&)> open) {
  auto life = life_;
  loginBusy.set(true);
  loginStatus.set(QStringLiteral("Открываю браузер…"));
  auto end = [this](const QString& status) {
    loginStatus.set(status);
    loginBusy.set(false);
  };
  const QString cantStart = QStringLiteral("Не удалось начать вход");
  const bool max = via == u"max";

  Rec start;
  std::optional<QString> failed;
  {
    auto t = signInStep(net_, max ? QStringLiteral("/api/auth/start?via=max&consent=1&app=1")
                            : QStringLiteral("/api/auth/start?consent=1&app=1"),
                        cantStart, start);
    failed = co_await t;
  }
  if (life->dead) co_return;
  if (failed) {
    end(*failed);
    co_return;
  }
  const QString link = start.str(u"link");
  const QString nonce = start.str(u"nonce");
  if (nonce.isEmpty()) {
    const QString err = start.str(u"error");
    end(err.isEmpty() ? QStringLiteral("Вход сейчас недоступен") : err);
    co_return;
  }
  loginStatus.set(max ? QStringLiteral("Подтверди вход в MAX и вернись сюда")
                      : QStringLiteral("Подтверди вход в Telegram и вернись сюда"));
  if (!link.isEmpty()) {
    const QUrl url(link, QUrl::StrictMode);
    // Only web pages go to the browser.
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && open) open(url);
  }

  const QString pollPath = QStringLiteral("/api/auth/poll?nonce=") + pct(nonce);
  for (int i = 0; i < 150; ++i) {
    Rec r;
    {
      auto t = signInStep(net_, pollPath, cantStart, r);
      failed = co_await t;
    }
    if (life->dead) co_return;
    if (failed) {
      end(*failed);
      co_return;
    }
    if (r.bool_(u"ok")) {
      const QString token = r.str(u"token");
      if (token.isEmpty()) {
        end(QStringLiteral("Сервер не выдал сессию"));
        co_return;
      }
      // Replies still on their way from before belong to no session of this one.
      ++life_->epoch;
      // Nor does a list kept by an earlier session: the next start must not
      // show it before this session's own boot has kept one.
      if (snap_) snap_->remove();
      snapMe_.reset();
      snapDm_.reset();
      snapGrp_.reset();
      snapDirty_ = false;
      forgetListsMade();
      prefs_.setToken(token);
      prefs_.removeLastNotify();
      net_.setToken(token);
      authed.set(true);
      intro.set(!prefs_.introDone());
      loginStatus.set(QString());
      offline.set(false);
      if (hooks.requestNotifyAuth) hooks.requestNotifyAuth();
      boot();
      loginBusy.set(false);
      co_return;
    }
    if (r.bool_(u"expired")) {
      end(QStringLiteral("Ссылка устарела — попробуй снова"));
      co_return;
    }
    bool waited = co_await async::sleep(2000);
    if (life->dead) co_return;
    if (!waited) {
      end(cantStart);
      co_return;
    }
  }
  end(QStringLiteral("Не дождались подтверждения. Попробуй снова"));
}

void AppVm::logout() {
  // The client's call builds its first try at once, so the request leaves with the
  // ending session's token although the session is dropped right after.
  run([n = &net_]() -> async::Task<void> {
    try {
      auto t = n->call(QStringLiteral("/api/logout"), QJsonObject{});
      co_await t;
    } catch (...) {
    }
  });
  dropSession();
}

void AppVm::dropSession() {
  // Text handed back and not yet taken stays with the account that typed it.
  if (me() && !me()->pub.isEmpty()) {
    auto keep = [&](const Conv& c, ConvState& s) {
      const QString t = s.takeDraft();
      if (t.isEmpty()) return;
      QString& slot = kept_[me()->pub][c];
      slot = ConvState::joinDraft(t, slot);
    };
    keep(Conv::general(), *general);
    for (auto& [key, s] : convs) {
      if (!s) continue;
      const QChar t = key.isEmpty() ? QChar(u'g') : key.at(0);
      keep(Conv{t, key.mid(2)}, *s);
    }
  }
  general->draft.set(QString());
  ++life_->epoch;
  if (loop_) {
    auto l = std::move(loop_);
    loop_.reset();
    l->cancel();
  }
  prefs_.removeToken();
  prefs_.removeLastNotify();
  net_.setToken(std::nullopt);
  if (snap_) snap_->remove();
  snapMe_.reset();
  snapDm_.reset();
  snapGrp_.reset();
  snapDirty_ = false;
  snapAt_.reset();
  forgetListsMade();

  authed.set(false);
  me.set(std::nullopt);
  threads.set({});
  groups.set({});
  threadsFailed.set(QString());
  people.set({});
  peopleFailed.set(QString());
  intents.clear();

  convs.clear();
  general->msgs.set({});
  general->seq = 0;
  general->loaded = false;
  general->failed.set(QString());

  cur.set(std::nullopt);
  profilePub.set(std::nullopt);
  profile.set(std::nullopt);
  tab.set(tabs::chats);
}

}  // namespace core
