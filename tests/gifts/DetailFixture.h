#pragma once
// The gift detail over the stand-in's gift world, answered in-process
// through a scripted transport, with a view model signed in as the demo
// account. A test may put an answer of its own in front of the stand-in for
// any path (a refusal, a lost answer).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <map>
#include <set>

#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "chats/ConvScreen.h"
#include "gifts/Detail.h"
#include "gifts/Install.h"
#include "shell/Registry.h"
#include "standin/GiftWorld.h"
#include "standin/Service.h"
#include "support/Account.h"
#include "support/FakeWeb.h"
#include "support/Screen.h"
#include "support/StandinRoute.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace giftstest {

class DetailTest : public ::testing::Test, protected testsupport::Account, public testsupport::Screen {
 public:  // the tables of cases reach the helpers through the fixture
  using Screen::enabled;
  using Screen::h;
  using Screen::settle;
  using Screen::shows;
  void SetUp() override {
    standin::Options o;
    o.lively = false;
    svc = std::make_unique<standin::Service>(o);
    fake->onRequest([this](const core::HttpRequest& q) { return route(q); });
    net.configure({"http://127.0.0.1:9"}, fake);
    token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);
    pics = std::make_shared<gifts::Gifts>(gifts::GiftStore::Options{.cacheFile = "/nonexistent/giftpack.json"});
    pics->store.load();
    // The live model's pages: made, never loaded, unless a test says otherwise.
    registry.services.webView = platform::FakeWebView::factory(web);
    gifts::install(registry, pics);
    // The other half's picker and price dialog, as plain buttons.
    registry.screens.giftTransferPicker = [this](const QString& what, std::function<void(const QString&, const QString&)> pick,
                                                 std::function<void()> close) {
      pickWhat = what;
      return ui::VStack({ui::PlainButton(ui::Text("Выбрать Анну"), [pick] { pick("aN8xK2pQr5Lm", "Анна Кузнецова"); }),
                         ui::PlainButton(ui::Text("Закрыть выбор"), close)});
    };
    registry.screens.giftSalePrice = [this](const QString& what, qint64 initial, std::function<void(qint64)> done,
                                            std::function<void()> cancel) {
      priceStart = initial;
      priceWhat = what;
      return ui::VStack({ui::PlainButton(ui::Text("Цена 700"), [done] { done(700); }),
                         ui::PlainButton(ui::Text("Без цены"), cancel)})
          .frame({.maxWidth = ui::inf, .maxHeight = ui::inf})
          .background(ui::Rectangle().fill(QColor(Qt::black)));
    };
    vm->authed = true;
    vm->me = core::Me::parse(*core::parseRec(get("/api/mod/me")));
    vm->booting = false;
  }
  void TearDown() override {
    if (h) h->advance(3000);
    h.reset();
    vm.reset();
  }
  core::HttpResponse route(const core::HttpRequest& q) {
    const QString path = q.url.path();
    for (auto& [key, answer] : overrides)
      if (QRegularExpression(key).match(path).hasMatch()) {
        const QString pattern = key;
        const core::HttpResponse out = answer;
        if (serveThenLose.count(pattern)) testsupport::standinRoute(*svc, q);
        if (once.count(pattern)) {
          overrides.erase(pattern);
          once.erase(pattern);
          serveThenLose.erase(pattern);
        }
        return out;
      }
    return testsupport::standinRoute(*svc, q);
  }
  QByteArray get(const QString& pathAndQuery) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + pathAndQuery);
    q.add("Authorization", "Bearer " + token.toUtf8());
    return route(q).body;
  }
  // The next request to the path reaches the service (or not), its answer is lost.
  void loseNext(const QString& pattern, bool served) {
    overrides[pattern] = core::HttpResponse::lost("cut");
    once.insert(pattern);
    if (served) serveThenLose.insert(pattern);
  }

  // A gift document as the app reads it, from the stand-in.
  core::Rec giftDoc(qint64 id) { return *core::parseRec(get("/api/mod/gift/" + QString::number(id)))->obj(u"item"); }
  qint64 giftOf(const QString& pub, const QString& gid, bool upgraded) {
    for (const auto& g : standin::giftWorld(svc->state()).gifts)
      if (g.owner == pub && g.gid == gid && g.upgraded() == upgraded) return g.id;
    return 0;
  }
  QString mePub() { return svc->state().mePub; }
  standin::Person& me() { return *svc->state().person(mePub()); }

  gifts::GiftDetail detail(const core::Rec& g, bool own, const QString& ownerPub = {}, const QString& ownerNick = {}) {
    return gifts::GiftDetail{.g = pics,
                             .own = own,
                             .canGive = true,
                             .onClose = [this] { ++closed; },
                             .onChanged = [this] { ++changed; },
                             .onGiveAgain = [this](const QString& gid) { gaveAgain << gid; },
                             .ownerPub = ownerPub,
                             .ownerNick = ownerNick,
                             .gift = g};
  }
  ui::Harness& mount(ui::View v, double scale = 2) {
    if (h) h->advance(3000);  // the old harness's clock goes with it: the toasts' timers run out first
    ui::Harness::Options o = testsupport::phone({.scale = scale, .safeArea = {}});
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    mountWith(std::move(v), std::move(o));
    settle();
    return *h;
  }
  // Brings a text of the scrolling content into the window and taps it.
  bool tapDown(const QString& text) {
    h->scrollTo(text, {195, 600});
    return h->tap(text);
  }
  // The last view showing the text: a dialog's button over a control of the same name.
  ui::Found last(const QString& text) {
    auto all = h->findAll(text);
    return all.empty() ? ui::Found{} : all.back();
  }
  // Three clicks quicker than any answer.
  void tripleClick(const QString& text) {
    auto f = last(text);
    ASSERT_TRUE(f) << text.toStdString();
    const QPointF at = f.frame.center();
    for (int i = 0; i < 3; ++i) {
      h->input().press(at);
      h->input().release(at);
    }
    settle(400);
  }
  // The conversation with Анна, where the demo account just gave her a star:
  // its card on screen.
  void giveStarInChat() {
    const QString anna = QStringLiteral("aN8xK2pQr5Lm");
    standin::Req r;
    r.method = "POST";
    r.seg = QStringList{"api", "mod", "gift", "send"};
    r.viewer = mePub();
    r.json = QJsonObject{{"to", anna}, {"gid", "star"}, {"msg", "Держи звезду"}};
    ASSERT_TRUE(standin::giftsRoute(svc->state(), r));
    const auto c = core::Conv::dm(anna);
    vm->cur = c;
    // The conversation as its poll brings it.
    const auto poll = core::parseRec(get("/api/mod/dm/" + anna + "?after=0"));
    ASSERT_TRUE(poll);
    vm->st(c)->merge(poll->arr(u"items"));
    mount(chats::ConvScreen{c, vm->st(c)});
    settle(600);
  }
  std::vector<core::HttpRequest> sent(const QString& path) {
    std::vector<core::HttpRequest> out;
    for (const auto& q : fake->requests())
      if (q.url.path() == path) out.push_back(q);
    return out;
  }
  QJsonObject body(const core::HttpRequest& q) { return QJsonDocument::fromJson(q.body).object(); }
  QString toast() { return vm->toast().value_or(QString()); }
  QString shot(const QString& name) { return shotIn("gifts", name); }

  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  std::unique_ptr<standin::Service> svc;
  QString token;
  std::map<QString, core::HttpResponse> overrides;
  std::set<QString> once, serveThenLose;
  shell::Registry registry;
  std::shared_ptr<platform::FakeWebView::Log> web = std::make_shared<platform::FakeWebView::Log>();
  std::shared_ptr<gifts::Gifts> pics;
  int closed = 0, changed = 0;
  QStringList gaveAgain;
  qint64 priceStart = -1;
  QString pickWhat, priceWhat;  // what the picker and the price dialog were told they are about
};

}  // namespace giftstest
