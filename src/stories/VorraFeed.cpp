/*
 * Keeps the videos for a pager: pages are appended, fresh ones go in front, and a profile's videos
 * can replace the whole list. Page, fresh and published records pass accept(), which checks them
 * against ids_ and moves since_, the time from which loadFresh() asks. The request for the next
 * page is built from ids_ too. Requests are coroutines that change members after a wait, so they
 * test the shared alive flag first, and loading keeps two page loads from overlapping.
 */
#include "stories/VorraFeed.h"

#include "async/Clock.h"

namespace stories {

VorraFeed::VorraFeed(core::AppVm& vm) : vm_(vm) {}

// Coroutines hold their own copy of this pointer, so they can still read the flag after the feed
// is gone.
VorraFeed::~VorraFeed() { *alive_ = false; }

void VorraFeed::start(async::Task<void> t) {
  // Finished tasks leave their handles behind; drop those that are done.
  std::erase_if(spawned_, [](const async::Handle& h) { return !h.active(); });
  spawned_.emplace_back(std::move(t));
}

bool VorraFeed::accept(const core::Rec& r, QList<VorraItem>& into) {
  const std::optional<VorraItem> it = VorraItem::read(r);
  if (!it || ids_.count(it->id)) return false;
  ids_.insert(it->id);
  into.push_back(*it);
  since_ = std::max(since_, r.int_(u"ts"));
  return true;
}

// Stops once `most` videos are accepted; refused records do not count. With most at 10 and 12
// records, the first a duplicate, 11 are read and true is returned for the one left. That one is
// not in ids_, so a later page can still bring it.
bool VorraFeed::takePage(const QList<core::Rec>& page, qsizetype most, QList<VorraItem>& into) {
  QList<VorraItem> add;
  qsizetype seen = 0;
  for (; seen < page.size() && add.size() < most; ++seen) accept(page[seen], add);
  // Kept apart from the answer: a long one would stay whole behind them.
  for (VorraItem& it : add) it.j = core::Rec(it.j.object());
  into += add;
  return seen < page.size();
}

async::Task<void> VorraFeed::load() {
  if (loading() || !more_) co_return;
  auto alive = alive_;
  loading = true;
  auto why = std::make_shared<QString>();
  auto call = vm_.call(VorraPath::feed(exclusion(ids_, kExcluded)), std::nullopt, [why](const QString& t) { *why = t; });
  auto got = co_await call;
  if (!*alive) co_return;
  // A page without its list is no end of the feed: it could not be read.
  if (got && !got->isList(u"items")) {
    got.reset();
    *why = core::unreadableText();
  }
  // more_ stays as it was, so the same page can be asked for again.
  if (!got) {
    if (!why->isEmpty()) {
      if (!items().isEmpty()) vm_.say(*why);
      failed = *why;
    }
    loading = false;
    co_return;
  }
  failed = QString();
  QList<VorraItem> add;
  const QList<core::Rec> page = got->arr(u"items");
  const bool cut = takePage(page, VorraPath::kPage, add);
  // A page that added nothing ends the feed even if the service promises more; otherwise setCur()
  // could keep asking for pages without gain.
  more_ = (got->bool_(u"more") || cut) && !add.isEmpty();
  if (!add.isEmpty()) items.mutate([&](QList<VorraItem>& l) { l.append(add); });
  if (!cur() && !items().isEmpty()) setCur(items().first().id);
  // Set on success only, so after a failed first load appear() still rebuilds.
  lastLoad_ = async::clock().nowMs();
  loading = false;
}

async::Task<void> VorraFeed::reload() {
  if (loading()) co_return;
  auto alive = alive_;
  // Kept until the first page of the rebuild came: a failed reload leaves
  // the videos shown before, never an empty feed.
  const QList<VorraItem> before = items();
  const std::set<qint64> idsBefore = ids_;
  const std::optional<qint64> curBefore = cur();
  const bool moreBefore = more_, profileBefore = fromProfile_;
  const qint64 sinceBefore = since_;
  // load() has to find the feed empty and more_ set: otherwise it would exclude the ids known
  // before, or return at once.
  items = {};
  ids_.clear();
  more_ = true;
  cur = std::nullopt;
  since_ = 0;
  fromProfile_ = false;
  auto l = load();
  co_await l;
  // The old list returns only if nothing, such as a published video, has filled the feed
  // meanwhile.
  if (!*alive || failed().isEmpty() || before.isEmpty() || !items().isEmpty()) co_return;
  ids_ = idsBefore;
  more_ = moreBefore;
  fromProfile_ = profileBefore;
  since_ = sinceBefore;
  items = before;
  // Assigned directly: setCur() near the end of the list would start another load right after the
  // failed one.
  cur = curBefore;
  // load() saw an empty list and therefore did not say the failure itself.
  vm_.say(failed());
}

async::Task<void> VorraFeed::loadFresh() {
  // A since_ of 0 means no dated video was taken yet, so there is no time to ask from.
  if (since_ <= 0 || loading() || fromProfile_) co_return;
  auto alive = alive_;
  auto call = vm_.call(VorraPath::fresh(since_));
  auto got = co_await call;
  if (!*alive || !got || !got->isList(u"items")) co_return;
  // A rebuild or a profile's videos may have come meanwhile: the rule of
  // acceptance still holds, and a profile's list takes no fresh videos.
  if (fromProfile_) co_return;
  QList<VorraItem> add;
  takePage(got->arr(u"items"), VorraPath::kFreshPage, add);
  if (add.isEmpty()) co_return;
  // cur is an id, not a position: with two fresh videos in front, the current one moves from index
  // 0 to 2 and stays current.
  items.mutate([&](QList<VorraItem>& l) { l = add + l; });
  if (!cur()) cur = add.first().id;
}

async::Task<void> VorraFeed::freshLoop() {
  auto alive = alive_;
  for (;;) {
    auto tok = co_await async::currentToken();
    if (tok && tok->cancelled()) co_return;
    auto s = async::sleep(kFreshMs);
    co_await s;
    tok = co_await async::currentToken();
    // alive is tested before shown is read, as the feed may have gone during the sleep or the
    // loadFresh() before it.
    if (!*alive || (tok && tok->cancelled())) co_return;
    if (shown()) {
      auto f = loadFresh();
      co_await f;
    }
  }
}

void VorraFeed::appear() {
  shown = true;
  const qint64 now = async::clock().nowMs();
  if (!lastLoad_ || now - *lastLoad_ > kRebuildMs)
    start(reload());
  else if (items().isEmpty())
    start(load());
}

void VorraFeed::disappear() { shown = false; }

void VorraFeed::setCur(std::optional<qint64> id) {
  if (cur() == id) return;
  cur = id;
  if (!id) return;
  const QList<VorraItem>& l = items();
  for (int i = 0; i < l.size(); ++i)
    if (l[i].id == *id) {
      // The last three positions ask for more: with 10 videos, indexes 7 to 9. load() itself
      // returns when one is running or the feed has ended.
      if (i >= l.size() - 3) start(load());
      return;
    }
}

// Gives 0 also when cur names a video that is not in the list.
int VorraFeed::curIndex() const {
  if (!cur()) return 0;
  const QList<VorraItem>& l = items();
  for (int i = 0; i < l.size(); ++i)
    if (l[i].id == *cur()) return i;
  return 0;
}

void VorraFeed::remove(qint64 id) {
  // The id stays known, so accept() refuses the video until reload() or watch() replaces the set.
  ids_.insert(id);
  items.mutate([id](QList<VorraItem>& l) { l.removeIf([id](const VorraItem& it) { return it.id == id; }); });
}

// Fills its own id set instead of using accept(), so videos already known from the feed are still
// taken. more_ and fromProfile_ then keep further pages and fresh videos out; reload() lifts both,
// published() only the second.
void VorraFeed::watch(const QList<core::Rec>& videos, qint64 id) {
  QList<VorraItem> l;
  std::set<qint64> seen;
  qint64 ts = 0;
  for (const core::Rec& r : videos) {
    const std::optional<VorraItem> it = VorraItem::read(r);
    // Two pages with one id would share their identity in the pager.
    if (!it || !seen.insert(it->id).second) continue;
    l.push_back(*it);
    ts = std::max(ts, r.int_(u"ts"));
  }
  items = l;
  ids_ = seen;
  more_ = false;
  fromProfile_ = true;
  since_ = std::max(since_, ts);
  cur = id;
}

bool VorraFeed::published(const std::optional<core::Rec>& item) {
  if (!item) return false;
  QList<VorraItem> add;
  if (!accept(*item, add)) return false;
  items.mutate([&](QList<VorraItem>& l) { l.prepend(add.first()); });
  cur = add.first().id;
  fromProfile_ = false;
  return true;
}

qint64 VorraFeed::cmCount(const VorraItem& it) const {
  // A count set by setCmCount() outranks the one the video arrived with.
  auto f = cmCounts().find(it.id);
  return f != cmCounts().end() ? f->second : it.j.int_(u"cm");
}

void VorraFeed::setCmCount(qint64 id, qint64 n) {
  cmCounts.mutate([&](std::map<qint64, qint64>& m) { m[id] = n; });
}

void VorraFeed::setLike(qint64 id, bool me, qint64 lk) {
  QList<VorraItem> l = items();
  bool changed = false;
  for (VorraItem& it : l)
    if (it.id == id) {
      QJsonObject o = it.j.raw();
      o.insert(QStringLiteral("me"), me);
      o.insert(QStringLiteral("lk"), lk);
      it.j = core::Rec(o);
      changed = true;
    }
  // Assigned only on a match, so an unknown id leaves items untouched.
  if (changed) items = l;
}

}  // namespace stories
