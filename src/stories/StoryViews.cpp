/*
 * Draws the list of people who saw a story. The body starts the load, which fills the state, and
 * picks what to show from that state alone: a wait or failure with a retry, a line for an empty
 * list, or the lazily built rows. The heading stays above all three.
 */
#include "stories/StoryViews.h"

#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "stories/StoryDoc.h"
#include "ui/Ui.h"

namespace stories {

using namespace ui;
namespace P = core::P;

View StoryViewRow::body() const {
  return HStack({.spacing = 12, .align = VGuide::Center},
                {
                    shell::Avatar{r.pub, r.avatar, r.name, 44, false},
                    Text(r.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                    Spacer(),
                    when(r.liked, shell::Ico{QStringLiteral("star"), 20, P::orange()}),
                })
      .padding(Insets{8, 14, 8, 14});
}

View StoryViews::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // Keyed by the attempt number: a retry moves it on, which starts the load anew, while other
  // redraws leave it alone.
  c.task(c->attempt, [c, vm = &vm, sid = sid] { return load(c, vm, sid); });

  auto note = [](const char* text) {
    return VStack({.spacing = 0},
                  {Text(QString::fromUtf8(text)).font(Font::system(15)).foreground(P::muted()).padding(Edge::Top, 40),
                   Spacer()});
  };
  View content;
  // Absent rows mean no answer yet or a failure, told apart by the failure text; an empty list is
  // a real answer, so the two must not be merged.
  if (!c->rows)
    content = shell::notLoaded(c->failed, shell::retryLoad(c, &State::failed, &State::attempt), 40);
  else if (c->rows->isEmpty())
    content = note("Пока никто не смотрел");
  else {
    const QList<StoryWatcher> rows = *c->rows;
    content = ScrollView({}, LazyStack({}, LazyRows{int(rows.size()), [](int i) { return Key(qint64(i)); },
                                                    [rows](int i) { return View(StoryViewRow{rows[i]}); }}));
  }
  return VStack({.spacing = 0},
                {
                    Text(QStringLiteral("Просмотры"))
                        .font(Font::system(18, Weight::Bold))
                        .foreground(P::text())
                        .padding(Insets{16, 0, 16, 0}),
                    content,
                })
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::void_()).ignoresSafeArea());
}

}  // namespace stories
