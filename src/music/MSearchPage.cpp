// The music search: after a pause in typing the library is asked for the
// text, and the artists, albums and tracks found are shown in sections. A
// newer keystroke cancels the waiting or running search, so an older answer
// never lands over a newer one. A search that fails says why in place, with
// another try for the same text; it never reads as "nothing found".
#include <memory>
#include <utility>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MLib.h"
#include "shell/Common.h"
#include "shell/Forms.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace {

// Spaces and tabs off both ends (line breaks are the text's own).
QString trimSpaces(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.mid(a, b - a);
}

}  // namespace

View MSearchPage::body(Ctx<State>& c) const {
  auto* vm = c.env().object<core::AppVm>();
  const QString q = c->q;

  // Another try of the same text moves `tries` on, which starts the search
  // again as a new keystroke would.
  c.task(std::pair(q, c->tries), [c, vm, q]() -> async::Task<void> {
    const QString text = trimSpaces(q);
    if (text.isEmpty()) {
      c.update([](State& s) {
        s.items.clear();
        s.groups.clear();
        s.albs.clear();
        s.done = false;
        s.failed.clear();
      });
      co_return;
    }
    const bool waited = co_await async::sleep(kPauseMs);
    if (!waited || !vm) co_return;
    const std::optional<QString> value = mQueryValue(text);
    if (!value) co_return;
    // The search for this text goes out: an older failure is not its own.
    if (!c->failed.isEmpty()) c.set(&State::failed, QString());
    auto why = std::make_shared<QString>();
    auto ask = vm->call(QStringLiteral("/api/mod/music/search?q=") + *value, std::nullopt,
                        [why](const QString& t) { *why = t; });
    const std::optional<core::Rec> doc = co_await ask;
    const bool stopped = co_await async::cancelled();
    if (stopped) co_return;
    // What it found, in its three lists (one left out found nothing); an
    // answer with a list of another kind could not be read, and is no
    // "nothing found".
    std::optional<QList<MTrack>> items = doc ? mListIfSent<MTrack>(*doc, u"items") : std::nullopt;
    std::optional<QList<MGroup>> groups = doc ? mListIfSent<MGroup>(*doc, u"artists") : std::nullopt;
    std::optional<QList<MAlbum>> albs = doc ? mListIfSent<MAlbum>(*doc, u"albums") : std::nullopt;
    if (doc && !(items && groups && albs)) *why = core::unreadableText();
    if (!items || !groups || !albs) {
      // Said in place rather than as a toast, so that another try is at
      // hand; what an earlier search found stays under it, but its "nothing
      // found" does not: nothing is known of this text. A failure without a
      // text (the session ended) says nothing.
      if (!why->isEmpty())
        c.update([why](State& s) {
          s.failed = *why;
          s.done = false;
        });
      co_return;
    }
    c.update([&](State& s) {
      s.items = std::move(*items);
      s.groups = std::move(*groups);
      s.albs = std::move(*albs);
      s.done = true;
      s.failed.clear();
    });
  });

  const auto onArtist = this->onArtist;
  const auto onMore = this->onMore;
  // Return in the field after a failure is the other try, as the button.
  std::function<void()> retry;
  if (!c->failed.isEmpty()) retry = shell::retryLoad(c, &State::failed, &State::tries);
  std::vector<View> col;
  if (retry) col.push_back(shell::loadFailed(c->failed, retry).padding(Insets{40, 0, 20, 0}));
  if (!c->groups.isEmpty()) {
    col.push_back(MSec{QStringLiteral("Исполнители"), QString()});
    col.push_back(LazyVGrid(
        2, {.spacing = 12, .columnSpacing = 12}, c->groups, [](const MGroup& g) { return g.key; },
        [onArtist](const MGroup& g) {
          return View(MArtistCard{g, [onArtist, key = g.key] { onArtist(key); }}).frame({.maxWidth = inf});
        }));
  }
  if (!c->albs.isEmpty()) {
    col.push_back(MSec{QStringLiteral("Альбомы"), QString()});
    col.push_back(MAlbumRow{c->albs, onAlbum});
  }
  if (!c->items.isEmpty()) {
    col.push_back(MSec{QStringLiteral("Треки"), QString()});
    // Built as they scroll in; a row plays the found list as it is when
    // tapped, so its actions depend on its place alone.
    auto items = std::make_shared<const QList<MTrack>>(c->items);
    const auto onMore = this->onMore;
    col.push_back(LazyStack({.spacing = 0, .estimate = 62},
                            LazyRows{int(items->size()), [items](int i) { return Key((*items)[i].id); },
                                     [items, c, onMore](int i) {
                                       return mLibRow((*items)[i], std::nullopt, QString(),
                                                      [c, i] { mPlay(c, c->items, i, QStringLiteral("search"), QStringLiteral("Поиск")); },
                                                      onMore, quint64(i) + 1);
                                     }}));
  }
  if (c->done && c->items.isEmpty() && c->groups.isEmpty() && c->albs.isEmpty()) {
    col.push_back(Text("Ничего не нашлось")
                      .font(Font::system(14))
                      .foreground(P::muted())
                      .multilineTextAlignment(HGuide::Center)
                      .frame({.maxWidth = inf})
                      .padding(Edge::Top, 40));
  }

  View bar = HStack({.spacing = 10},
                    {
                        shell::RoundBtn{"back", 42, P::text(), onBack},
                        View(shell::Field{.text = c.bind(&State::q),
                                          .hint = QStringLiteral("Трек или исполнитель"),
                                          .onSubmit = retry,
                                          .focused = c.bind(&State::focus)})
                            .frame({.maxWidth = inf}),
                    })
                 .padding(Insets{12, 14, 8, 14});
  return mPage(bar, std::move(col), 0, onBack);
}

}  // namespace music
