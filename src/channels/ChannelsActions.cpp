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

// How many items of a feed answer make the page asked for: its posts up to
// the page's count, with the promoted items among them (the next page is
// asked from the count of posts). A longer answer (a server gone wrong)
// has the rest on the next pages.
bool promoted(const core::Rec& item) { return item.type(u"ad") == QJsonValue::Object; }

qsizetype pageEnd(const QList<core::Rec>& items) {
  qsizetype posts = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (promoted(items[i])) continue;
    if (++posts > kPage) return i;
  }
  return items.size();
}

QString searchPath(const QString& q) { return QStringLiteral("/api/mod/ch/search?q=") + core::pct(q.trimmed()); }

// The channels of a list answer that can be shown as rows; none when the
// answer holds no list, which is no "no channels".
std::optional<QList<core::Rec>> channelRows(const core::Rec& r) {
  if (!r.isList(u"items")) return std::nullopt;
  QList<core::Rec> out = r.arr(u"items");
  out.removeIf([](const core::Rec& ch) { return !Channel::readable(ch); });
  return out;
}

// The same for the answers of the whole-answer readers: an unreadable one
// becomes a failure that says so.
void refuseUnreadable(std::optional<core::Rec>& r, QString& why, bool ok) {
  if (!r || ok) return;
  r.reset();
  why = core::unreadableText();
}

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
  const std::optional<QList<core::Rec>> mine = m ? channelRows(*m) : std::nullopt;
  refuseUnreadable(m, *why, mine.has_value());
  if (m)
    c.update([&](State& s) {
      s.mine = *mine;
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
  refuseUnreadable(f, *why, f && f->isList(u"items"));
  if (f)
    c.update([&](State& s) {
      const QList<core::Rec> items = f->arr(u"items");
      const qsizetype kept = pageEnd(items);
      s.feed = core::firstApart(items, kept);
      s.more = f->bool_(u"more") || items.size() > kept;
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
    if (!r || !r->isList(u"items")) co_return;
    c.update([&](State& s) {
      const QList<core::Rec> items = r->arr(u"items");
      const qsizetype kept = pageEnd(items);
      s.feed += core::firstApart(items, kept);
      s.more = r->bool_(u"more") || items.size() > kept;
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
  const std::optional<QList<core::Rec>> found = r ? channelRows(*r) : std::nullopt;
  if (found)
    c.update([&](State& s) {
      s.found = *found;
      s.searchFailed.clear();
    });
  else if (r)
    c.set(&State::searchFailed, core::unreadableText());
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
    if (!promoted(it)) ++n;
  return n;
}

bool ChannelsScreen::drawn(const core::Rec& item) {
  // Asked of every item on opening: the kinds first, and only the items of
  // the right kinds read, for a channel and a post (or an ad) that can be
  // shown. The items stay in the list as the service sent them, since the
  // next page is asked for by how many came.
  if (item.type(u"ch") != QJsonValue::Object) return false;
  const bool post = item.type(u"p") == QJsonValue::Object;
  if (!post && item.type(u"ad") != QJsonValue::Object) return false;
  if (!Channel::named(*item.obj(u"ch"))) return false;
  if (post) return Post::readable(*item.obj(u"p"));
  const core::Rec ad = *item.obj(u"ad");
  return ad.type(u"id") == QJsonValue::String && !ad.str(u"id").isEmpty();
}

QString ChannelsScreen::preview(const Channel& row) {
  return row.last.isEmpty() ? QStringLiteral("@") + row.handle : row.last;
}

}  // namespace channels
