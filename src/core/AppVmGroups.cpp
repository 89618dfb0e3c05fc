// Groups (create, act on, bots) and the subscription requests.
#include "core/AppVm.h"

namespace core {

void AppVm::createGroup(const QString& name, const QStringList& keys, std::function<void(const QString&)> done) {
  QJsonObject body{{"name", name}, {"pubs", QJsonArray::fromStringList(keys)}};
  act([this, body, done = std::move(done)]() -> async::Task<void> {
    auto t = net(QStringLiteral("/api/mod/grpnew"), body);
    Rec r = co_await t;
    throwIfError(r);
    auto l = loadThreads();
    co_await l;
    if (done) done(r.str(u"id"));
  });
}

void AppVm::groupAct(const QString& id, const QString& act_, QJsonObject extra, std::function<void()> done) {
  QJsonObject body{{"id", id}, {"act", act_}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
  act([this, id, body, done = std::move(done)]() -> async::Task<void> {
    auto t = net(QStringLiteral("/api/mod/grpact"), body);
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

async::Task<bool> AppVm::veltoPay(QByteArray jpeg, QString query) {
  auto life = life_;
  try {
    auto t = netUpload(QStringLiteral("/api/mod/velto/pay?") + query, std::move(jpeg), QStringLiteral("image/jpeg"));
    Rec r = co_await t;
    if (r.has(u"error")) {
      say(r.str(u"error"));
      co_return false;
    }
    say(QStringLiteral("Скриншот отправлен на проверку"));
    co_return true;
  } catch (const AuthError&) {
    dropSession();
  } catch (const async::Cancelled&) {
  } catch (const ApiError& e) {
    say(e.message);
  } catch (...) {
    if (!life->dead) say(QStringLiteral("Не получилось отправить скриншот"));
  }
  co_return false;
}

void AppVm::veltoSaveNick(const QString& c, const QString& c2, const QString& stl, bool glow, const QString& ic) {
  QJsonObject body{{"nickc", QJsonObject{{"c", c}, {"c2", c2}, {"st", stl}, {"glow", glow}, {"ic", ic}}}};
  act([this, body]() -> async::Task<void> {
    auto t = net(QStringLiteral("/api/mod/profile"), body);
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
