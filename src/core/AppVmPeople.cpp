// Profiles, mentions, the own profile, handle and photo, blocking and people
// search.
#include "core/AppVm.h"
#include "core/Tabs.h"
#include "core/Trim.h"
#include "core/Pct.h"

namespace core {

namespace {

// A change of the own account, sent once (AppVm::callOnce): after a lost
// answer the account is loaded again, and `shows` reads it to say whether
// the change is done. Each setting is one thing (`slot`): another value
// never brings back an earlier one's request id.
async::Task<Once> accountChange(AppVm& vm, QString path, QJsonObject body, std::function<bool(const Me&)> shows,
                                QString slot, std::function<void(const QString&)> fail = nullptr) {
  auto reload = [&vm, shows]() -> async::Task<bool> {
    auto m = vm.loadMe();
    co_await m;
    co_return shows && vm.me() && shows(*vm.me());
  };
  auto t = vm.callOnce(std::move(path), std::move(body), std::move(fail), reload, std::move(slot));
  Once o = co_await t;
  co_return o;
}

}  // namespace

void AppVm::openProfile(const QString& key) {
  const QString part = pathPart(key);
  if (part.isEmpty()) return;
  profilePub.set(key);
  profile.set(std::nullopt);
  run([this, key, part]() -> async::Task<void> {
    auto life = life_;
    Rec r;
    std::optional<QString> failed;
    try {
      auto t = ask(QStringLiteral("/api/mod/profile/") + part);
      r = co_await t;
    } catch (const AuthError&) {
      dropSession();
      co_return;
    } catch (const async::Cancelled&) {
      co_return;
    } catch (const ApiError& e) {
      failed = e.message;
    } catch (...) {
      failed = QStringLiteral("Не получилось");
    }
    if (life->dead) co_return;
    // The sheet shows another person by now: this reply is for nobody.
    if (profilePub() != key) co_return;
    if (!failed && r.has(u"error")) failed = r.str(u"error");
    if (!failed && !Profile::readable(r)) failed = unreadableText();
    if (failed) {
      say(*failed);
      profilePub.set(std::nullopt);
      co_return;
    }
    profile.set(Profile::parse(r));
  });
}

void AppVm::refreshProfile() {
  if (!profilePub()) return;
  const QString key = *profilePub();
  run([this, key]() -> async::Task<void> {
    Rec r;
    try {
      auto t = ask(QStringLiteral("/api/mod/profile/") + pathPart(key));
      r = co_await t;
    } catch (...) {
      co_return;
    }
    // What cannot be read leaves the profile shown as it was.
    if (r.has(u"error") || profilePub() != key || !Profile::readable(r)) co_return;
    profile.set(Profile::parse(r));
  });
}

void AppVm::openMention(const QString& text) {
  run([this, text]() -> async::Task<void> {
    const Guard g = guard();
    auto t = call(QStringLiteral("/api/mod/resolve?h=") + pct(text));
    std::optional<Rec> r = co_await t;
    if (!r || !g.ok()) co_return;
    if (auto person = r->obj(u"person")) {
      openProfile(person->str(u"pub"));
      co_return;
    }
    if (auto ch = r->obj(u"channel")) {
      const QString id = ch->str(u"id");
      if (id.isEmpty()) co_return;
      cur.set(std::nullopt);
      profilePub.set(std::nullopt);
      profile.set(std::nullopt);
      tab.set(tabs::channels);
      openChannel.set(id);
    }
  });
}

void AppVm::saveProfile(const QString& nick, const QString& about, std::function<void()> done) {
  QJsonObject body{{"nick", core::trimBlanks(nick)}, {"about", about.trimmed()}};
  act([this, body, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    auto saved = [body](const Me& m) {
      return m.nick == body.value(u"nick").toString() && m.about == body.value(u"about").toString();
    };
    auto t = accountChange(*this, QStringLiteral("/api/mod/profile"), body, saved, QStringLiteral("me/profile"));
    const Once o = co_await t;
    // "Сохранено" only for what the server really kept.
    if (!o.ok() || !g.ok()) co_return;
    if (o.rec) {
      auto m = loadMe();
      co_await m;
    }
    if (done) done();
    say(QStringLiteral("Сохранено"));
  });
}

void AppVm::setShift(bool on) {
  act([this, on]() -> async::Task<void> {
    auto t = accountChange(*this, QStringLiteral("/api/mod/profile"), QJsonObject{{"shift", on}},
                           [on](const Me& m) { return m.shift == on; }, QStringLiteral("me/shift"));
    const Once o = co_await t;
    if (o.rec) {
      auto m = loadMe();
      co_await m;
    }
  });
}

// Sent once (core/Intent.h): a claim tried again after a lost answer is the
// same request. A failure of any kind, the end of the session included, is
// only handed to `done`: the handle sheet says it under the field.
void AppVm::setHandle(const QString& handle, std::function<void(std::optional<QString>)> done) {
  run([this, handle, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    const QString path = QStringLiteral("/api/mod/handle");
    QJsonObject body{{"handle", handle}};
    // The handle is one thing of the account: another one never brings
    // back this one's request id.
    Intents::Ticket ticket = intents.begin(path, body, QStringLiteral("me/handle"));
    if (!ticket) co_return;
    body.insert(QStringLiteral("rid"), ticket.rid());
    Rec r;
    std::optional<QString> failed;
    bool lost = false;
    try {
      auto t = ask(path, body);
      r = co_await t;
    } catch (const async::Cancelled&) {
      co_return;
    } catch (const ApiError& e) {
      lost = e.lost;
      if (!lost) failed = e.message;
    } catch (...) {
      failed = QStringLiteral("Не получилось");
    }
    if (!g.alive()) co_return;
    if (failed) {
      if (done) done(failed);
      co_return;
    }
    if (lost) {
      // The account read back says whether the handle is the user's now.
      auto reload = [this, handle]() -> async::Task<bool> {
        auto m = loadMe();
        co_await m;
        co_return me() && me()->handle.compare(handle, Qt::CaseInsensitive) == 0;
      };
      auto tell = [done](const QString& why) {
        if (done) done(why);
      };
      auto settle = afterLost(g, std::move(ticket), reload, tell, false);
      const Once o = co_await settle;
      if (!o.through || !g.ok()) co_return;
    } else {
      if (!r.has(u"error")) ticket.succeeded();
      try {
        auto m = loadMe();
        co_await m;
      } catch (...) {
      }
      if (!g.ok()) co_return;
      if (r.has(u"error")) {
        if (done) done(r.str(u"error"));
        co_return;
      }
    }
    if (done) done(std::nullopt);
    say(handle.isEmpty() ? QStringLiteral("Имя убрано")
                         : QStringLiteral("Имя @") + handle + QStringLiteral(" теперь твоё"));
  });
}

async::Task<std::pair<bool, QString>> AppVm::handleCheck(QString handle) {
  try {
    auto t = ask(QStringLiteral("/api/mod/handle/check?h=") + pct(handle));
    Rec r = co_await t;
    co_return std::pair<bool, QString>{r.bool_(u"ok"), r.str(u"error")};
  } catch (const ApiError& e) {
    co_return std::pair<bool, QString>{false, e.message};
  } catch (...) {
  }
  co_return std::pair<bool, QString>{false, QStringLiteral("Нет связи")};
}

void AppVm::uploadAvatar(QByteArray jpeg) {
  run([this, jpeg = std::move(jpeg)]() -> async::Task<void> {
    const Guard g = guard();
    const QString before = me() ? me()->avatar : QString();
    // After a lost answer: the account as it is now; a photo that changed
    // meanwhile is this one.
    auto reload = [this, before]() -> async::Task<bool> {
      auto m = loadMe();
      co_await m;
      co_return me() && !me()->avatar.isEmpty() && me()->avatar != before;
    };
    // The same picture again is the same upload (its request id is kept).
    // The photo is one thing: another picture replaces that id.
    const QString path = QStringLiteral("/api/mod/avatar");
    auto t = uploadOnce(path, jpeg, QStringLiteral("image/jpeg"), QStringLiteral("Не получилось загрузить фото"),
                        [this](const QString& text) { say(text); }, reload, nullptr, path);
    Once o = co_await t;
    if (!o.ok() || !g.ok()) co_return;
    if (o.rec) {
      try {
        auto m = loadMe();
        co_await m;
      } catch (const AuthError&) {
        if (g.ok()) dropSession();
        co_return;
      } catch (...) {
        // The photo is up; the account shows it on its next load.
      }
      if (!g.ok()) co_return;
    }
    if (hooks.clearImageCache) hooks.clearImageCache();
    say(QStringLiteral("Фото обновлено"));
  });
}

void AppVm::deleteAvatar() {
  act([this]() -> async::Task<void> {
    const Guard g = guard();
    // The own photo is one thing with its uploads (their slot): a picture
    // sent after the removal is a new upload, even one sent before.
    const QString path = QStringLiteral("/api/mod/avatar");
    auto t = accountChange(*this, QStringLiteral("/api/mod/avatar/del"), QJsonObject{},
                           [](const Me& m) { return m.avatar.isEmpty(); }, path);
    const Once o = co_await t;
    if (!o.ok() || !g.ok()) co_return;
    if (o.rec) {
      auto m = loadMe();
      co_await m;
    }
    if (hooks.clearImageCache) hooks.clearImageCache();
    say(QStringLiteral("Фото удалено"));
  });
}

void AppVm::blockUser(const QString& key, bool on, std::function<void()> done,
                      std::function<async::Task<bool>()> reload) {
  // After a lost answer the block list the service holds tells whether the
  // person is (un)blocked.
  if (!reload)
    reload = [this, key, on]() -> async::Task<bool> {
      auto t = call(QStringLiteral("/api/mod/privacy"), std::nullopt, [](const QString&) {});
      const std::optional<Rec> doc = co_await t;
      if (!doc) co_return false;
      bool listed = false;
      for (const Rec& b : doc->arr(u"blk")) listed = listed || b.str(u"pub") == key;
      co_return listed == on;
    };
  run([this, key, on, done = std::move(done), reload = std::move(reload)]() -> async::Task<void> {
    const Guard g = guard();
    // A block or an unblock is sent once: a retry after a lost answer carries
    // the same request id, and a second tap while it is on its way sends
    // nothing. Blocking and unblocking one person are two choices of one
    // thing: after the other went through, this one is asked anew.
    auto t = callOnce(QStringLiteral("/api/mod/block"), QJsonObject{{"pub", key}, {"on", on}}, nullptr, reload,
                      QStringLiteral("block\n") + key);
    const Once r = co_await t;
    if (!r.ok() || !g.ok()) co_return;
    say(on ? QStringLiteral("Заблокирован") : QStringLiteral("Разблокирован"));
    if (done) done();
  });
}

async::Task<QList<Person>> AppVm::searchPeople(QString text, int lim, std::function<void(const QString&)> fail) {
  const QString q = core::trimBlanks(text);
  if (q.isEmpty()) co_return QList<Person>{};
  QList<Person> out;
  QString why;
  try {
    auto t = ask(QStringLiteral("/api/mod/dm/people?lim=") + QString::number(lim) + QStringLiteral("&q=") + pct(q));
    Rec r = co_await t;
    why = r.str(u"error");
    if (why.isEmpty())
      for (const Rec& p : r.arr(u"items")) out.append(Person::parse(p));
  } catch (...) {
    out.clear();
    why = failureText(std::current_exception());
  }
  if (fail && !why.isEmpty()) fail(why);
  co_return out;
}

}  // namespace core
