// Groups (create, act on, bots) and the subscription requests.

#include "core/AppVm.h"

namespace core {

void AppVm::createGroup(const QString& name, const QStringList& keys, std::function<void(const QString&)> done,
                        std::function<void()> after) {
  QStringList pubs = keys;
  pubs.sort();  // the same people are the same request, in whatever order they were chosen
  QJsonObject body{{"name", name}, {"pubs", QJsonArray::fromStringList(pubs)}};
  run([this, name, body, done = std::move(done), after = std::move(after)]() -> async::Task<void> {
    const Guard g = guard();
    // The groups known now: after a lost answer, a group of this name that
    // is not among them is the one just made.
    QSet<QString> known;
    for (const Grp& gr : groups()) known.insert(gr.id);
    auto found = std::make_shared<QString>();
    auto reload = [this, name, known, found]() -> async::Task<bool> {
      auto l = loadThreads();
      co_await l;
      for (const Grp& gr : groups())
        if (!known.contains(gr.id) && gr.name == name) {
          *found = gr.id;
          co_return true;
        }
      co_return false;
    };
    QString id;
    bool made = false;
    try {
      auto t = callOnce(QStringLiteral("/api/mod/grpnew"), body, nullptr, reload);
      Once o = co_await t;
      if (o.rec) {
        id = o.rec->str(u"id");
        auto l = loadThreads();
        co_await l;
      } else if (o.through) {
        id = *found;
      }
      made = o.ok();
    } catch (const AuthError&) {
      if (g.ok()) dropSession();
    } catch (...) {
      // Cancelled, or the list could not be reloaded: the group was made all
      // the same when the answer said so.
    }
    if (!g.ok()) co_return;
    if (made && done) done(id);
    if (after) after();
  });
}

void AppVm::groupAct(const QString& id, const QString& act_, QJsonObject extra, std::function<void()> done) {
  QJsonObject body{{"id", id}, {"act", act_}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
  act([this, id, body, done = std::move(done)]() -> async::Task<void> {
    auto t = ask(QStringLiteral("/api/mod/grpact"), body);
    Rec r = co_await t;
    // A refused "leave" must not close the chat.
    throwIfError(r);
    auto l = loadThreads();
    co_await l;
    if (cur() && cur()->t == u'p' && cur()->id == id) {
      auto p = pollConv(*cur());
      co_await p;
    }
    if (done) done();
  });
}

void AppVm::groupBot(const QString& id, const QString& act_, const QString& bot, std::function<void()> done) {
  QJsonObject body{{"id", id}, {"act", act_}, {"bot", bot}};
  run([this, id, act_, body, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    auto t = call(QStringLiteral("/api/mod/grpbot"), body);
    std::optional<Rec> r = co_await t;
    if (!r || !g.ok()) co_return;
    if (cur() && cur()->t == u'p' && cur()->id == id) {
      try {
        auto p = pollConv(*cur());
        co_await p;
      } catch (...) {
      }
      if (!g.ok()) co_return;
    }
    say(act_ == u"add" ? QStringLiteral("Бот добавлен") : QStringLiteral("Бот убран"));
    if (done) done();
  });
}

async::Task<Once> AppVm::veltoPay(QByteArray jpeg, QString query, std::function<async::Task<bool>()> reload) {
  const Guard g = guard();
  // One picture for one choice is one payment, however often it is sent.
  auto t = uploadOnce(QStringLiteral("/api/mod/velto/pay?") + query, std::move(jpeg), QStringLiteral("image/jpeg"),
                      QStringLiteral("Не получилось отправить скриншот"), [this](const QString& text) { say(text); },
                      std::move(reload));
  Once out = co_await t;
  if (out.ok() && g.ok()) say(QStringLiteral("Скриншот отправлен на проверку"));
  co_return out;
}

void AppVm::veltoSaveNick(const QString& c, const QString& c2, const QString& stl, bool glow, const QString& ic) {
  QJsonObject body{{"nickc", QJsonObject{{"c", c}, {"c2", c2}, {"st", stl}, {"glow", glow}, {"ic", ic}}}};
  act([this, body]() -> async::Task<void> {
    auto t = ask(QStringLiteral("/api/mod/profile"), body);
    Rec r = co_await t;
    if (r.has(u"error")) {
      say(r.str(u"error"));
      co_return;
    }
    auto m = loadMe();
    co_await m;
    say(QStringLiteral("Ник обновлён"));
  });
}

}  // namespace core
