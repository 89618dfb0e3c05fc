#pragma once
// VorraFeed: the short-video feed as the tab holds it. Pages of 8 from the
// service with an exclusion list of what was already seen (the 300 largest
// ids), a check for fresh videos every 45 s while the tab shows, the
// current video, comment counts the comments sheet reported, removals, a
// profile's videos watched in place of the feed, and the rebuild from the
// first page when the tab comes back more than 60 s after the last page.
//
// Every record passes one rule on its way in (accept): an id of at least 1
// not seen since the last rebuild; so however replies of pages, fresh checks
// and publications interleave, the feed holds each video once.
#include <QList>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "async/Store.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "stories/VorraModels.h"

namespace stories {

class VorraFeed : public async::Store {
 public:
  static constexpr int kPage = 8;
  static constexpr int kFresh = 10;
  static constexpr int kExcluded = 300;
  static constexpr qint64 kRebuildMs = 60000;
  static constexpr qint64 kFreshMs = 45000;

  explicit VorraFeed(core::AppVm& vm);
  ~VorraFeed() override;

  async::Published<QList<VorraItem>> items{this};
  async::Published<bool> loading{this, false};
  // Why the last page could not be loaded; empty after a page came. The
  // screen shows it (with another try) while it has no videos to show; with
  // videos it was a toast, and they stay.
  async::Published<QString> failed{this};
  async::Published<std::optional<qint64>> cur{this};
  async::Published<std::map<qint64, qint64>> cmCounts{this};
  async::Published<bool> shown{this, false};

  bool more() const { return more_; }
  // Whether a page of the feed ever came (until then, no answer says the
  // feed is empty).
  bool answered() const { return lastLoad_.has_value(); }
  bool fromProfile() const { return fromProfile_; }
  qint64 since() const { return since_; }
  const std::set<qint64>& ids() const { return ids_; }

  async::Task<void> load();
  async::Task<void> reload();
  async::Task<void> loadFresh();
  // The fresh check every 45 s while the tab shows; ends when cancelled.
  async::Task<void> freshLoop();

  // The tab came on screen / left it.
  void appear();
  void disappear();
  // The video shown now; one of the last three asks for the next page.
  void setCur(std::optional<qint64> id);
  // The index of the current video, 0 when none.
  int curIndex() const;

  // A deleted video leaves and never comes back until the next rebuild.
  void remove(qint64 id);
  // A profile's videos in place of the feed, opened on `id`.
  void watch(const QList<core::Rec>& videos, qint64 id);
  // A published video heads the feed and becomes current; false when its
  // record brings nothing new.
  bool published(const std::optional<core::Rec>& item);
  // The comment count of a page: the sheet's report when there is one.
  qint64 cmCount(const VorraItem& it) const;
  void setCmCount(qint64 id, qint64 n);
  // The service's latest word on a like: the stored record follows it, so a
  // page shown again starts from it.
  void setLike(qint64 id, bool me, qint64 lk);

 private:
  bool accept(const core::Rec& r, QList<VorraItem>& into);
  // The first `most` videos of a page that can be shown, taken into `into`;
  // whether the page had more than that (an answer longer than asked for).
  bool takePage(const QList<core::Rec>& page, qsizetype most, QList<VorraItem>& into);

  core::AppVm& vm_;
  std::set<qint64> ids_;
  bool more_ = true;
  bool fromProfile_ = false;
  qint64 since_ = 0;
  std::optional<qint64> lastLoad_;  // clock ms of the last page; none: never
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<async::Handle> spawned_;
  void start(async::Task<void> t);
};

}  // namespace stories
