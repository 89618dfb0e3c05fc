#pragma once
// A signed-in view model whose requests the stand-in's handlers answer
// in-process (no sockets, the virtual clock), the settings part installed,
// and a harness to mount its views in. A test may answer a path itself
// (`script`) to shape a refusal, a delay or a lost answer.
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <map>

#include "core/AppVm.h"
#include "async/Clock.h"
#include "core/Transport.h"
#include "core/Palette.h"
#include "settings/Install.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "standin/Service.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "support/StandinRoute.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace settingstest {

// A picture of one colour as the bytes of an image file.
inline QByteArray pictureBytes(int w, int h, QColor fill, const char* format, int turn = 0) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  QImageWriter wr(&b, format);
  if (turn == 90) wr.setTransformation(QImageIOHandler::TransformationRotate90);
  wr.write(img);
  return out;
}

// Answers each request at once (the service acts in the order requests
// arrive) but hands the answer back after the delay the test gives it, so
// answers can come back in another order than their requests went out.
class RouteTransport : public core::Transport {
 public:
  std::function<core::HttpResponse(const core::HttpRequest&)> handler;
  std::function<qint64(const core::HttpRequest&)> delay;
  std::vector<core::HttpRequest> log;
  async::Task<core::HttpResponse> send(core::HttpRequest req) override {
    log.push_back(req);
    core::HttpResponse res = handler(req);
    const qint64 ms = delay ? delay(req) : 0;
    if (ms > 0) {
      const bool ok = co_await async::sleep(ms);
      if (!ok) co_return core::HttpResponse::lost("aborted");
    } else {
      co_await async::yield();
    }
    co_return res;
  }
};

inline const QString kVika = QStringLiteral("vK9zX6cV3bNm");  // wrote to the demo account first

class SettingsTest : public ::testing::Test, protected testsupport::Account, protected testsupport::Screen {
 protected:
  void SetUp() override {
    standin::Options o;
    o.lively = false;
    svc = std::make_unique<standin::Service>(o);
    fake->handler = [this](const core::HttpRequest& q) -> core::HttpResponse {
      const QString path = q.url.path();
      if (auto it = script.find(path); it != script.end()) {
        if (auto r = it->second(q)) return *r;
      }
      return testsupport::standinRoute(*svc, q);
    };
    net.configure({"http://127.0.0.1:9"}, fake);
    token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);
    settings::install(registry);
    QDir().mkpath(QStringLiteral(KELVO_TEST_OUT));
  }
  void TearDown() override {
    if (h) h->advance(3000);  // the toast's timer lives on the harness's clock
    vm.reset();
    h.reset();
  }

  // The demo account as the service has it.
  void signedIn() {
    vm->authed = true;
    vm->booting = false;
    vm->me = core::Me::parse(*core::parseRec(get("/api/mod/me")));
  }
  QByteArray get(const QString& pathAndQuery) {
    core::HttpRequest q;
    q.url = QUrl("http://127.0.0.1:9" + pathAndQuery);
    q.add("Authorization", "Bearer " + token.toUtf8());
    return testsupport::standinRoute(*svc, q).body;
  }

  ui::Harness& mount(ui::View v, ui::Size size = {390, 844}, double scale = 2) {
    if (h) h->advance(3000);
    ui::Harness::Options o = testsupport::phone({.size = size, .scale = scale, .safeArea = {0, 0, 0, 0}});
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    mountWith(ui::ZStack({ui::Rectangle().fill(core::P::void_()).ignoresSafeArea(), std::move(v)}), std::move(o));
    h->settle();
    return *h;
  }
  void settle(int turns = 6) {
    for (int i = 0; i < turns; ++i) h->advance(20);
  }
  // The JSON bodies posted to a path, in order.
  std::vector<QJsonObject> posted(const QString& path) const {
    std::vector<QJsonObject> out;
    for (const auto& r : fake->log)
      if (r.url.path() == path && r.method == "POST") out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  }
  QString toast() const { return vm->toast().value_or(QString()); }
  QString shot(const QString& name) const { return QStringLiteral(KELVO_TEST_OUT) + "/settings-" + name + ".png"; }

  std::unique_ptr<standin::Service> svc;
  QString token;
  std::map<QString, std::function<std::optional<core::HttpResponse>(const core::HttpRequest&)>> script;
  std::shared_ptr<RouteTransport> fake = std::make_shared<RouteTransport>();
  shell::Registry registry;
  std::vector<QUrl> opened;
};

}  // namespace settingstest
