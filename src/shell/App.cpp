/*
 * Follows the window's phases, reporting visibility to the view model and fetching the feed in the
 * background, and also resolves the web address and outside links. Entering Background through
 * change while signed in starts one fetch at once and arms a one-shot timer that re-arms itself
 * before each later fetch. Coroutines and timer callbacks hold the shared alive_ flag or a copy of
 * the fetch function, because they can run after the scene is destroyed.
 */
#include "shell/App.h"

#include <QDesktopServices>

#include "async/Bus.h"
#include "async/Clock.h"
#include "core/AppVm.h"
#include "shell/NotifShow.h"

namespace shell {

namespace {
const QString kBuiltInWeb = QStringLiteral("https://kelvo.app");
}

QString webBaseFrom(const QString& setting) {
  QUrl u(setting.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != u"https" && scheme != u"http")) return kBuiltInWeb;
  // The query and fragment go first, so that slashes before them become the end of the text: a
  // path written /app//?x=1 ends as /app.
  QString s = u.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (s.endsWith('/')) s.chop(1);
  return s;
}

QString webBase() { return webBaseFrom(qEnvironmentVariable("KELVO_WEB")); }

bool openExternal(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tel")) return false;
  return QDesktopServices::openUrl(url);
}

Scene::Scene(core::AppVm& vm, const Notif::Presenter& notif)
    : Scene(
          vm, [&notif, &vm](int wait) { return notif.fetch(vm.net(), wait, vm.prefs(), [&vm] { return vm.visible; }); },
          notif.bus(), notif.openName()) {}

Scene::Scene(core::AppVm& vm, Fetch fetch, async::Bus& bus, const QString& openName) : vm_(vm), fetch_(std::move(fetch)) {
  openSub_ = bus.on(openName, [this](const QVariant& p) { openNotification(p); });
}

Scene::~Scene() {
  *alive_ = false;
  disarm();
}

void Scene::appear(Phase p) {
  if (appeared_) return;
  appeared_ = true;
  phase_ = p;
  vm_.onVisible(p == Phase::Active);
}

void Scene::change(Phase p) {
  // A change before any appear counts as the first phase: it is recorded and reported, but
  // starting in Background this way neither fetches nor arms the timer.
  if (!appeared_) {
    appear(p);
    return;
  }
  if (p == phase_) return;
  phase_ = p;
  vm_.onVisible(p == Phase::Active);
  if (p == Phase::Background) goBackground();
  if (p == Phase::Active) {
    bg_ = false;  // the background task ends on return; its fetch still completes
    disarm();
  }
}

void Scene::goBackground() {
  if (!vm_.authed()) return;
  arm();
  bg_ = true;
  // Tells one leave from the next: if the first fetch ends after a second leave, it holds 1 while
  // bgSeq_ is 2, so it does not clear the second task's bg_.
  const quint64 seq = ++bgSeq_;
  auto alive = alive_;
  auto fetch = fetch_;
  ++fetches_;
  (void)async::spawn([this, alive, fetch, seq]() -> async::Task<void> {
    try {
      auto t = fetch(0);
      co_await t;
    } catch (...) {
      // The fetch reports its own failures; the task ends in every case.
    }
    if (*alive && bgSeq_ == seq) bg_ = false;
  });
}

void Scene::arm() {
  disarm();
  auto alive = alive_;
  timer_ = async::clock().schedule(kRefreshMs, [this, alive] {
    if (!*alive) return;
    // This id is spent once the callback runs; clearing it first makes refreshArmed() false if the
    // next check returns, and keeps arm() from unscheduling it.
    timer_ = 0;
    if (phase_ != Phase::Background || !vm_.authed()) return;
    arm();  // the next run is asked for before this one fetches
    ++fetches_;
    auto fetch = fetch_;
    (void)async::spawn([fetch]() -> async::Task<void> {
      try {
        auto t = fetch(0);
        co_await t;
      } catch (...) {
      }
    });
  });
}

void Scene::disarm() {
  if (timer_) async::clock().unschedule(timer_);
  timer_ = 0;
}

void Scene::openNotification(const QVariant& payload) {
  if (payload.typeId() != QMetaType::QVariantMap) return;
  const QVariant url = payload.toMap().value(QStringLiteral("url"));
  // The type is tested because toString() would also turn a number into text.
  if (url.typeId() != QMetaType::QString) return;
  const QString link = url.toString();
  if (link.isEmpty()) return;
  if (onOpen) onOpen();
  vm_.deeplink(link);
}

}  // namespace shell
