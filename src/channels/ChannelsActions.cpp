// What the channels tab does, apart from drawing: loading the user's
// channels and the feed page by page, the search, the keys other screens
// leave for the tab, and the ad events of feed cards.
#include "async/Clock.h"
#include "async/Task.h"
#include "channels/AdEvents.h"
#include "channels/ChDoc.h"
#include "channels/ChannelsScreen.h"
#include "core/Pct.h"
#include "core/ReplyMemo.h"
#include "shell/Forms.h"

namespace channels {

namespace {

constexpr qint64 kSearchWaitMs = 300;
constexpr int kPage = 25;

QString feedPath(qint64 off) {
  return QStringLiteral("/api/mod/ch/feed?off=") + QString::number(off) + QStringLiteral("&lim=") + QString::number(kPage);
}

QString searchPath(const QString& q) { return QStringLiteral("/api/mod/ch/search?q=") + core::pct(q.trimmed()); }

}  // namespace

void ChannelsScreen::takePending(State& s, core::AppVm& vm) {
  const std::optional<QString> key = vm.openChannel();
  if (!key) return;
  vm.openChannel = std::nullopt;
  if (validKey(*key)) s.open = key;
}

async::Task<void> ChannelsScreen::load(Cx c, core::AppVm& vm) {
  // Both lists are long and show a screenful: their records are read as
  // their rows are built.
  const core::PolledPath mineList(QStringLiteral("/api/mod/ch"));
  const core::PolledPath feedList(QStringLiteral("/api/mod/ch/feed"));
  // A failed load is shown as one, never as an empty list: a list that
  // came before stays, with the failure as a toast; before any came, a
  // line with another try. The next appearance of the tab tries again.
  auto why = std::make_shared<QString>();
  auto mineCall = vm.call(QStringLiteral("/api/mod/ch"), std::nullopt, [why](const QString& t) { *why = t; });
  std::optional<core::Rec> m = co_await mineCall;
  bool gone = co_await async::cancelled{};
  if (gone) co_return;
  if (m)
    c.update([&](State& s) {
      s.mine = m->arr(u"items");
      s.loaded = true;
      s.failed.clear();
    });
  else
    shell::tellLoadFailure(vm, c, &State::failed, c->loaded, *why);
  why->clear();
  auto feedCall = vm.call(feedPath(0), std::nullopt, [why](const QString& t) { *why = t; });
  std::optional<core::Rec> f = co_await feedCall;
  gone = co_await async::cancelled{};
  if (gone) co_return;
  if (f)
    c.update([&](State& s) {
      s.feed = f->arr(u"items");
      s.more = f->bool_(u"more");
      s.feedLoaded = true;
      s.feedFailed.clear();
    });
  else
    shell::tellLoadFailure(vm, c, &State::feedFailed, c->feedLoaded, *why);
}

void ChannelsScreen::nextPage(Cx c, core::AppVm& vm) {
  const QString path = feedPath(ChannelsScreen::organicCount(c->feed));
  auto t = async::spawn([c, &vm, path]() -> async::Task<void> {
    auto call = vm.call(path);
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    c.update([&](State& s) {
      s.feed += r->arr(u"items");
      s.more = r->bool_(u"more");
    });
  });
}

async::Task<void> ChannelsScreen::search(Cx c, core::AppVm& vm) {
  if (!c->searching) co_return;
  bool slept = co_await async::sleep(kSearchWaitMs);
  if (!slept) co_return;
  bool gone = co_await async::cancelled{};
  if (gone) co_return;
  // The search for this text goes out: an older failure is not its own.
  if (!c->searchFailed.isEmpty()) c.set(&State::searchFailed, QString());
  auto why = std::make_shared<QString>();
  auto call = vm.call(searchPath(c->q), std::nullopt, [why](const QString& t) { *why = t; });
  std::optional<core::Rec> r = co_await call;
  gone = co_await async::cancelled{};
  if (gone) co_return;
  searched(c, r, *why);
}

// A search's answer: what it found, or why it did not come, said in the
// list's place (with another try at hand) rather than as a toast. The
// results of an earlier text stay under it, as they were.
void ChannelsScreen::searched(Cx c, const std::optional<core::Rec>& r, const QString& why) {
  if (r)
    c.update([&](State& s) {
      s.found = r->arr(u"items");
      s.searchFailed.clear();
    });
  else if (!why.isEmpty())
    c.set(&State::searchFailed, why);
}

// Opening the search asks for the empty text at once; its answer is dropped
// once the user has typed since.
void ChannelsScreen::searchOpened(Cx c, core::AppVm& vm) {
  const qint64 typed = c->typed;
  auto t = async::spawn([c, &vm, typed]() -> async::Task<void> {
    auto why = std::make_shared<QString>();
    auto call = vm.call(searchPath(QString()), std::nullopt, [why](const QString& t) { *why = t; });
    std::optional<core::Rec> r = co_await call;
    if (!c.alive() || c->typed != typed) co_return;
    searched(c, r, *why);
  });
}

void ChannelsScreen::adOpened(core::AppVm& vm, const QString& adId) { adHit(vm, adId, QStringLiteral("open")); }

qint64 ChannelsScreen::organicCount(const QList<core::Rec>& feed) {
  qint64 n = 0;
  for (const auto& it : feed)
    if (it.type(u"ad") != QJsonValue::Object) ++n;
  return n;
}

bool ChannelsScreen::drawn(const core::Rec& item) {
  // Asked of every item on opening: the kinds alone, not the items read.
  return item.type(u"ch") == QJsonValue::Object &&
         (item.type(u"p") == QJsonValue::Object || item.type(u"ad") == QJsonValue::Object);
}

QString ChannelsScreen::preview(const Channel& row) {
  return row.last.isEmpty() ? QStringLiteral("@") + row.handle : row.last;
}

}  // namespace channels
