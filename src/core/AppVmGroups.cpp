// Groups (create, act on, bots) and the subscription requests.

#include <QJsonArray>
#include <algorithm>

#include "core/AppVm.h"
#include "core/Settle.h"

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

namespace {

// Whether a group as read back shows a group or group bot action done.
bool groupShows(const std::optional<GrpInfo>& info, const QJsonObject& body, bool botAct) {
  if (!info) return false;
  const QString act = body.value(u"act").toString();
  auto member = [&](const QString& pub) {
    return std::any_of(info->members.begin(), info->members.end(), [&](const GrpMember& m) { return m.pub == pub; });
  };
  if (botAct) {
    QString h = body.value(u"bot").toString();
    if (h.startsWith(u'@')) h.remove(0, 1);
    const bool in = std::any_of(info->bots.begin(), info->bots.end(),
                                [&](const Person& b) { return !h.isEmpty() && b.handle.compare(h, Qt::CaseInsensitive) == 0; });
    return act == u"add" ? in : act == u"del" && !in;
  }
  if (act == u"rename") return info->name == body.value(u"name").toString().trimmed();
  if (act == u"remove") return !member(body.value(u"pub").toString());
  if (act == u"add") {
    const QJsonArray pubs = body.value(u"pubs").toArray();
    return !pubs.isEmpty() && std::all_of(pubs.begin(), pubs.end(), [&](const QJsonValue& v) { return member(v.toString()); });
  }
  return false;
}

// Sends a group action (or a group bot action) once; the group read back
// settles a lost answer or a refusal of what is already so.
async::Task<Once> groupChange(AppVm& vm, QString path, QString id, QJsonObject body, bool botAct) {
  // The group as the service holds it now; left, it is no longer listed.
  auto reload = [&vm, id, body, botAct]() -> async::Task<bool> {
    if (!botAct && body.value(u"act").toString() == u"leave") {
      auto t = vm.call(QStringLiteral("/api/mod/grp"), std::nullopt, [](const QString&) {});
      const std::optional<Rec> r = co_await t;
      if (!r) co_return false;
      for (const Rec& g : r->arr(u"items"))
        if (g.str(u"id") == id) co_return false;
      auto l = vm.loadThreads();
      co_await l;
      co_return true;
    }
    auto p = vm.pollConv(Conv::grp(id));
    co_await p;
    co_return groupShows(vm.st(Conv::grp(id))->info(), body, botAct);
  };
  auto t = changeOnce(vm, std::move(path), std::move(body), reload);
  Once o = co_await t;
  co_return o;
}

}  // namespace

// Sent once (core/Settle.h): a rename, a member added or removed, leaving,
// tried again after a lost answer, is the same request; a refusal of what
// is already so ("no such member", a group already left) is read back.
void AppVm::groupAct(const QString& id, const QString& act_, QJsonObject extra, std::function<void()> done) {
  QJsonObject body{{"id", id}, {"act", act_}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
  act([this, id, body, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    auto t = groupChange(*this, QStringLiteral("/api/mod/grpact"), id, body, false);
    const Once o = co_await t;
    // A refused "leave" must not close the chat.
    if (!o.ok() || !g.ok()) co_return;
    if (o.rec) {
      auto l = loadThreads();
      co_await l;
      if (cur() && cur()->t == u'p' && cur()->id == id) {
        auto p = pollConv(*cur());
        co_await p;
      }
    }
    if (done) done();
  });
}

void AppVm::groupBot(const QString& id, const QString& act_, const QString& bot, std::function<void()> done) {
  QJsonObject body{{"id", id}, {"act", act_}, {"bot", bot}};
  run([this, id, act_, body, done = std::move(done)]() -> async::Task<void> {
    const Guard g = guard();
    auto t = groupChange(*this, QStringLiteral("/api/mod/grpbot"), id, body, true);
    const Once o = co_await t;
    if (!o.ok() || !g.ok()) co_return;
    if (o.rec && cur() && cur()->t == u'p' && cur()->id == id) {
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
    const Guard g = guard();
    // Sent once: the look is one thing, chosen again and again. After a lost
    // answer the account is loaded again before the user hears it may have
    // gone through.
    auto reload = [this]() -> async::Task<bool> {
      auto m = loadMe();
      co_await m;
      co_return false;
    };
    auto t = callOnce(QStringLiteral("/api/mod/profile"), body, nullptr, reload, QStringLiteral("me/nickc"));
    const Once o = co_await t;
    if (!o.rec || !g.ok()) co_return;
    auto m = loadMe();
    co_await m;
    say(QStringLiteral("Ник обновлён"));
  });
}

}  // namespace core
