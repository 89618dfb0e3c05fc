/*
 * Draws an author's profile as a sheet: totals, a grid of videos and, for the own profile,
 * analytics with a bar per video. The body starts the load as a task tied to the attempt number;
 * the load writes into the sheet's state, and from that state the body chooses between a failure,
 * a waiting line and the content. Videos arrive first and the analytics in a second update, so the
 * grid can stand before the lower section appears.
 */
#include "stories/VorraProfile.h"

#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"

namespace stories {

using namespace ui;
namespace P = core::P;
using Cx = Ctx<VorraProfileSheet::State>;

namespace {

View chip(const QString& icon, const QString& value, double icoSize, double textSize, const QColor& color, double gap) {
  return HStack({.spacing = gap}, {View(shell::Ico{.name = icon, .size = icoSize, .color = color}),
                                   Text(value).font(Font::system(textSize)).foreground(color)});
}

}  // namespace

View VorraProfileCard::body() const {
  View poster = j.poster.isEmpty()
                    ? EmptyView()
                    : View(shell::RemoteImage{.path = j.poster, .fit = false, .maxPx = 300})
                          .frame({.maxWidth = inf, .maxHeight = inf});
  View bar = HStack({.spacing = 0},
                    {
                        chip("chart", vorraCount(j.vw), 13, 12, Qt::white, 3),
                        Spacer(),
                        Text(vorraDur(j.dur)).font(Font::system(11)).foreground(QColor(Qt::white)),
                    })
                 .padding(5);
  // Order matters here: backdrop, picture, then the bar along the bottom edge; without a poster
  // the backdrop shows. The ratio ties height to width, so a column 90 wide gives a cell 140 tall.
  return PlainButton(ZStack(align::bottom,
                            {
                                RoundedRectangle(8).fill(P::card2()),
                                poster,
                                bar,
                            })
                         .aspectRatio(9.0 / 14.0, ContentMode::Fit)
                         .clipShape(RoundedRectangle(8)),
                     onTap);
}

// Scales the views against the busiest line: with w 200 and maxVw 400, 100 views give 50, while 2
// views give 1 and are raised to 3. Holding the divisor at 1 or more keeps a maxVw of 0 from
// dividing by zero.
double VorraAnalyticsRow::barWidth(double w, qint64 vw, qint64 maxVw) {
  return std::max(3.0, w * double(vw) / double(std::max<qint64>(maxVw, 1)));
}

View VorraAnalyticsRow::body() const {
  const QString& cap = j.cap;
  const qint64 vw = j.vw, mx = maxVw;
  View thumb = ZStack(align::center,
                      {
                          RoundedRectangle(6).fill(P::card2()),
                          j.poster.isEmpty() ? EmptyView()
                                             : View(shell::RemoteImage{.path = j.poster, .fit = false, .maxPx = 200}),
                      })
                   .frame(42, 56)
                   .clipShape(RoundedRectangle(6));
  // The fill depends on the track's real width, which is known only at layout, hence the reader.
  // The two numbers are captured by value because the sheet builds this row as a temporary that is
  // gone by then.
  View bar = GeometryReader([vw, mx](Size s) {
               return ZStack(align::leading, {Capsule().fill(P::card2()).frame({.maxWidth = inf, .height = 3}),
                                              Capsule().fill(P::blue()).frame(barWidth(s.w, vw, mx), 3)});
             }).frame({.maxWidth = inf, .height = 3});
  return HStack({.spacing = 9},
                {
                    thumb,
                    VStack({.spacing = 4, .align = HGuide::Leading},
                           {
                               Text(cap.isEmpty() ? QStringLiteral("Без подписи") : cap).font(Font::system(13)).foreground(P::text()).lineLimit(1),
                               HStack({.spacing = 8},
                                      {
                                          chip("chart", vorraCount(vw), 12, 12, P::muted(), 2),
                                          chip("heart", vorraCount(j.lk), 12, 12, P::muted(), 2),
                                          chip("bubble", vorraCount(j.cm), 12, 12, P::muted(), 2),
                                          Text(QString::number(j.wp) + u'%').font(Font::system(12)).foreground(P::muted()),
                                      }),
                               bar,
                           }),
                    Spacer(0),
                });
}

// An empty list and one without views both give 1, and a top of 7 gives 7, so the result can be
// divided by.
qint64 VorraProfileSheet::maxVw(const QList<VorraClip>& rows) {
  qint64 m = 0;
  for (const auto& r : rows) m = std::max(m, r.vw);
  return m < 2 ? 1 : m;
}

View VorraProfileSheet::statsRow(const std::vector<std::pair<QString, QString>>& tiles) {
  std::vector<View> v;
  for (const auto& [value, label] : tiles)
    v.push_back(VStack({.spacing = 2},
                       {
                           Text(value).font(Font::system(17, Weight::Bold)).foreground(P::text()),
                           Text(label).font(Font::system(11)).foreground(P::muted()).multilineTextAlignment(HGuide::Center),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Edge::Vertical, 10)
                    .background(RoundedRectangle(12).fill(P::card())));
  return HStack({.spacing = 10}, std::move(v));
}

View VorraProfileSheet::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto& me = vm.me();
  // Case is ignored, so the same pub in other letters still counts as the own one. With nobody
  // signed in this is false.
  const bool mine = me && me->pub.compare(pub, Qt::CaseInsensitive) == 0;
  // A new attempt number runs the load again. pub is copied into the lambda, since this view value
  // may be gone by the time the task runs.
  c.task(c->attempt, [c, vm = &vm, pub = pub, mine] { return load(c, vm, pub, mine); });

  std::vector<View> col;
  // Checked first: after a failed first load the counts are 0 and the list is empty, which further
  // down would read as an author without videos.
  if (!c->failed.isEmpty()) {
    col.push_back(shell::loadFailed(c->failed, [c] {
                    // The three go together: the old reason leaves, the waiting state returns, and
                    // the raised number is what starts the load again.
                    c.update([](State& s) {
                      s.failed.clear();
                      s.loading = true;
                      ++s.attempt;
                    });
                  }).padding(Edge::Top, 60));
  } else if (c->loading && c->vids.isEmpty()) {
    col.push_back(HStack({Spacer(), Text("Загрузка…").font(Font::system(15)).foreground(P::muted()), Spacer()}).padding(Edge::Top, 60));
  } else {
    col.push_back(statsRow({{vorraCount(c->n), "роликов"}, {vorraCount(c->vw), "просмотров"}, {vorraCount(c->lk), "лайков"}}));
    if (c->vids.isEmpty()) {
      col.push_back(Text("Роликов пока нет").font(Font::system(15)).foreground(P::muted()).padding(Edge::Vertical, 20));
    } else {
      auto onWatch = this->onWatch;
      QList<int> idx;
      for (int i = 0; i < c->vids.size(); ++i) idx << i;
      col.push_back(LazyVGrid(3, LazyOpts{.spacing = 4, .columnSpacing = 4, .estimate = 180}, idx,
                              [](int i) { return QStringLiteral("vorra.card.%1").arg(i); },
                              [c, onWatch](int i) {
                                // value(i) yields an empty clip for an index past the end, so a
                                // cell built after the list has shrunk does not read out of range.
                                return View(VorraProfileCard{c->vids.value(i), [c, onWatch, i] {
                                                               // Read at the tap: the list as it is then.
                                                               if (!onWatch || i >= c->vids.size()) return;
                                                               // The records go out as they were received, in grid
                                                               // order, not the clips parsed from them.
                                                               QList<core::Rec> all;
                                                               for (const auto& v : c->vids) all << v.rec;
                                                               onWatch(all, c->vids[i].id);
                                                             }});
                              }));
    }
    // Set by the load for the own profile alone, and then only when both totals and list were
    // readable.
    if (c->tot) {
      const VorraTotals& t = *c->tot;
      col.push_back(Text("Аналитика за 30 дней").font(Font::system(16, Weight::Bold)).foreground(P::text()).padding(Edge::Top, 8));
      col.push_back(statsRow({{vorraCount(t.vw7), "просмотры · 7 дней"},
                              {vorraCount(t.vw30), "просмотры · 30 дней"},
                              {QString::number(t.wp) + u'%', "средний досмотр"}}));
      if (c->rows.isEmpty()) col.push_back(Text("Ещё нет роликов").font(Font::system(14)).foreground(P::muted()));
      // One scale over the whole list: beside a top of 400, a line with 100 views fills a quarter
      // of its track.
      const qint64 mx = maxVw(c->rows);
      // Built as they scroll in, as the clips above are.
      auto rows = std::make_shared<const QList<VorraClip>>(c->rows);
      if (!rows->isEmpty())
        col.push_back(LazyStack({.spacing = 10, .align = HGuide::Leading, .estimate = 60},
                                LazyRows{int(rows->size()), [](int i) { return Key(QStringLiteral("vorra.row.%1").arg(i)); },
                                         [rows, mx](int i) { return VorraAnalyticsRow{(*rows)[i], mx}.body(); }}));
    }
  }
  return View(shell::FullSheet{mine ? QStringLiteral("Мой профиль в Vorra") : QStringLiteral("Профиль в Vorra"), onClose, View(),
                               ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col))
                                              .frame({.maxWidth = inf, .alignment = align::leading})
                                              .padding(Insets{0, 14, 30, 14}))});
}

}  // namespace stories
