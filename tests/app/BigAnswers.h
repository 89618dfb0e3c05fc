#pragma once
// The big-answers table's fixture: the app as it is assembled, over the
// stand-in's demo world, with the answers of a screen's lists grown as the
// stand-in's `grow` rule grows them (see BigAnswersTest.cpp). A screen's
// case names the paths that grow, how the screen is opened and how it is
// left.
#include <QRegularExpression>
#include <functional>
#include <map>
#include <vector>

#include "AppShellFixture.h"
#include "async/Clock.h"
#include "standin/Faults.h"
#include "standin/Service.h"
#include "support/Loop.h"
#include "support/StandinRoute.h"

namespace bigtest {

constexpr int kItems = 20000;

// What a screen may hold at most with any list behind it: the rows of a
// screen or two and their views, a few thousand nodes; one row of every
// item would be hundreds of thousands.
constexpr std::size_t kMostNodes = 6000;
// Pictures a screen asks for: those of the rows that show and near them.
constexpr int kMostPictures = 60;

inline bool isPicture(const core::HttpRequest& r) {
  static const QRegularExpression re(QStringLiteral("/(ava|avatar|cover|poster|thumb|photo|cmimg)(/|$)"));
  return r.method == "GET" && re.match(r.url.path()).hasMatch();
}

class BigAnswers : public apptest::AppShellTest {
 public:
  using AppShellTest::mount;
  using AppShellTest::tab;
  using testsupport::Screen::h;
  using testsupport::Screen::shows;
  using testsupport::Screen::named;
  using testsupport::Account::vm;

 protected:
  void SetUp() override {
    AppShellTest::SetUp();
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    const QString token = testsupport::standinSignIn(*svc);
    ASSERT_FALSE(token.isEmpty());
    net.setToken(token);
    fake->onRequest([this](const core::HttpRequest& q) {
      core::HttpResponse a = testsupport::standinRoute(*svc, q);
      if (isPicture(q)) asked[q.url.toString()].push_back({async::clock().nowMs(), a.status >= 400});
      if (grow.isValid() && !grow.pattern().isEmpty() && grow.match(q.url.path()).hasMatch())
        a.body = standin::grownAnswer(a.body, kItems);
      return a;
    });
    enter();
    me = svc->state().mePub;
    core::Me m = *vm->me();
    m.pub = me;
    vm->me = m;
  }
  void TearDown() override {
    AppShellTest::TearDown();
    svc.reset();
  }

 public:
  // Lays the screen out turn by turn, the clock moving, until `text` shows:
  // answers this large are read off the main thread.
  bool until(const QString& text, int realMs = 30000) {
    return testsupport::waitFor(
        [&] {
          h->settle();
          return shows(text);
        },
        realMs, [&] { h->advance(50); });
  }
  int pictures() const {
    int n = 0;
    for (const auto& r : fake->requests()) n += isPicture(r);
    return n;
  }
  std::size_t nodes() { return h->findAll([](const ui::Node&) { return true; }).size(); }
  void openTab(const QString& title) {
    ASSERT_TRUE(h->tap(tab(title)));
    h->advance(400);
    if (shows("Понятно")) h->tap("Понятно");  // a tab's first-visit hint
    h->advance(400);
  }
  // The picture that was asked for again soonest after it failed, and how
  // soon (ms); empty when none that failed was asked for again.
  std::pair<QString, qint64> soonestAgain() const {
    std::pair<QString, qint64> out;
    for (const auto& [url, asks] : asked)
      for (std::size_t i = 1; i < asks.size(); ++i) {
        const qint64 gap = asks[i].at - asks[i - 1].at;
        if (asks[i - 1].failed && (out.first.isEmpty() || gap < out.second)) out = {url, gap};
      }
    return out;
  }
  struct Ask {
    qint64 at = 0;  // the clock's time
    bool failed = false;
  };
  QRegularExpression grow;
  std::map<QString, std::vector<Ask>> asked;  // picture requests by address
  QString me;
  std::unique_ptr<standin::Service> svc;
};

struct Case {
  const char* name;
  const char* grow;  // the paths whose answers grow
  std::function<void(BigAnswers&)> open;  // mounts the screen and waits until it shows its list
  // Leaves the screen: another tab (the screen stays mounted, hidden), or
  // nothing at all (the test then unmounts it).
  std::function<void(BigAnswers&)> leave;
};

class BigAnswerScreens : public BigAnswers, public ::testing::WithParamInterface<Case> {};

}  // namespace bigtest
