// What the library pages share: count words and short counts, query values,
// the top bar, the row with its right click, reloads on music changes, and
// the album cards with their row.
#include <QRandomGenerator>
#include <algorithm>
#include <limits>

#include "async/Bus.h"
#include "async/Clock.h"
#include "async/Task.h"
#include "core/Fmt.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MLib.h"
#include "music/MusicPlayer.h"
#include "shell/Client.h"
#include "shell/Common.h"
#include "ui/LazyRow.h"

namespace music {

using namespace ui;
namespace P = core::P;

// The forms are read as UTF-8 because callers pass plain Cyrillic literals, as albumCardFace does.
// With its three words, 21 gives "трек", 3 gives "трека" and 12 gives "треков".
QString mWord(qint64 n, const char* one, const char* few, const char* many) {
  return core::Fmt::plural(n, QString::fromUtf8(one), QString::fromUtf8(few), QString::fromUtf8(many));
}

QString mCount(qint64 n) { return core::Fmt::compact(n, {.wholeFrom = 10000}); }

std::optional<QString> mQueryValue(QStringView text) {
  // core::pct would write a lone surrogate as U+FFFD: a different text than
  // the one asked about, so such a request does not go out.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    // A character beyond the 16-bit range takes two units, high then low; both are stepped over
    // together. A high unit at the very end fails the bounds test, which must come before text[i +
    // 1] is read, and falls through to the refusal below.
    if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (ch.isSurrogate()) return std::nullopt;
  }
  return core::pct(text);
}

View mPage(View bar, std::vector<View> col, double spacing, std::function<void()> onBack) {
  return VStack({.spacing = 0},
                {
                    std::move(bar),
                    ScrollView(VStack({.spacing = spacing, .align = HGuide::Leading}, std::move(col))
                                   .frame({.maxWidth = inf, .alignment = align::topLeading})
                                   .padding(Insets{0, 14, 150, 14})),
                })
      .onBack([onBack] {
        onBack();
        return true;
      });
}

View mPageBar(const QString& title, std::function<void()> onBack, View trailing) {
  // As wide as the back button, so the two spacers come out equal and the title stays centred. A
  // wider `trailing` moves the title to the left.
  if (trailing.empty()) trailing = Rectangle().fill(QColor(Qt::transparent)).frame(42, 42);
  return HStack({.spacing = 0},
                {
                    shell::RoundBtn{"back", 42, P::text(), std::move(onBack)},
                    Spacer(),
                    Text(title).font(Font::system(18, Weight::Bold)).foreground(P::text()).lineLimit(1),
                    Spacer(),
                    trailing,
                })
      .padding(Insets{12, 14, 4, 14});
}

// Both closures keep their own copy of the track, so they do not depend on the caller's list
// staying alive. `onMore` is called without a test and must be set.
View mLibRow(const MTrack& t, std::optional<int> num, const QString& extra, std::function<void()> onPlay,
             std::function<void(const MTrack&)> onMore, quint64 actions) {
  // A right click opens what the row's "more" button opens.
  return View(MRow{t, num, extra, std::move(onPlay), [onMore, t] { onMore(t); }, actions})
      .onLongPress([onMore, t] { onMore(t); })
      .id(t.id);
}

void mReloadOnChange(const CtxBase& c, std::function<void()> load) {
  c.task([load, bus = shell::bus(c)]() -> async::Task<void> {
    // Declared outside the branch so that it lives in the coroutine's frame for as long as the
    // task runs. The hourly sleep does no work of its own: it only keeps that frame alive, and a
    // sleep that reports false ends the task and the subscription with it. Without a bus nothing
    // is ever reloaded.
    async::Subscription sub;
    if (bus) sub = bus->on(musicChanged, [load](const QVariant&) { load(); });
    while (true) {
      const bool slept = co_await async::sleep(3600 * 1000);
      if (!slept) co_return;
    }
  });
}

async::Task<std::optional<core::Rec>> mFetchDoc(core::AppVm* vm, QString path, QString value,
                                                std::function<void(const QString&)> err) {
  // A missing view model ends quietly, without a call to `err`; a value that cannot be encoded
  // does report. Callers must therefore take an empty result as possible with no message given.
  if (!vm) co_return std::nullopt;
  const std::optional<QString> part = mQueryValue(value);
  if (!part) {
    err(QStringLiteral("Не получилось"));
    co_return std::nullopt;
  }
  auto t = vm->call(path + *part, std::nullopt, err);
  std::optional<core::Rec> doc = co_await t;
  co_return doc;
}

void mLoadFollowing(const CtxBase& c, const QString& key, std::function<async::Task<void>()> load) {
  c.task(key, load);
  // Reloads are spawned apart from the keyed task, so one can start while the first load is still
  // waiting: `load` must bear running twice at once.
  mReloadOnChange(c, [load] { async::spawn(load); });
}

void mPlay(const CtxBase& c, const QList<MTrack>& queue, int index, const QString& ctx, const QString& label) {
  auto* mp = c.env().object<MusicPlayer>();
  // The range test also covers an empty queue, where index 0 is already past the end. Nothing is
  // told to the caller in these cases.
  if (!mp || index < 0 || index >= queue.size()) return;
  mp->setVm(c.env().object<core::AppVm>());
  mp->play(queue, index, ctx, label);
}

void mPlayAll(const CtxBase& c, QList<MTrack> items, bool shuffle, const QString& ctx, const QString& label) {
  if (items.isEmpty()) return;
  // `items` is this function's own copy, so the caller's list keeps its order. Starting at index 0
  // after the shuffle means the first track played is a random one too.
  if (shuffle) std::shuffle(items.begin(), items.end(), *QRandomGenerator::global());
  mPlay(c, items, 0, ctx, label);
}

// ---- album cards

View MAlbumCard::body() const {
  View badge = Text(QString::number(a.n))
                   .font(Font::system(12, Weight::Bold))
                   .foreground(QColor(Qt::white))
                   .padding(Insets{2, 8, 2, 8})
                   .background(Capsule().fill(withAlpha(Qt::black, 0.6)))
                   .padding(6);
  // The corner given to MCover must equal the radius of the clip, since a missing cover is drawn
  // already cut to it. `side` stays 0, so a real cover takes MCover's stacked layers instead of
  // the picture kept at its size.
  View cover = View(MCover{a.cvt, a.cv, 14})
                   .aspectRatio(1, ContentMode::Fit)
                   .clipShape(RoundedRectangle(14))
                   .overlay(badge, align::bottomTrailing);
  // The face brings no fill of its own; the fill added here and the hover fill share the radius of
  // 20 so that their edges meet.
  View label = albumCardFace(a, cover).background(RoundedRectangle(20).fill(withAlpha(Qt::white, 0.06)));
  return Button(label, onTap).hoverFill(RoundedRectangle(20));
}

View albumCardFace(const MAlbum& a, View cover) {
  View title = HStack({.spacing = 4},
                      {
                          Text(a.title).font(Font::system(15.5, Weight::Bold)).foreground(P::text()).lineLimit(1),
                          when(a.off, shell::VerifiedBadge{13}),
                      });
  View sub = Text(a.artist + QStringLiteral(" · ") + QString::number(a.n) + u' ' + mWord(a.n, "трек", "трека", "треков"))
                 .font(Font::system(12.5))
                 .foreground(P::muted())
                 .lineLimit(1);
  // 158 points across, padding included.
  return VStack({.spacing = 8, .align = HGuide::Leading}, {std::move(cover), title, sub})
      .frame({.width = 138, .alignment = align::leading})
      .padding(10);
}

View MAlbumRow::body() const {
  // Built as they scroll in: only the cards that show ask for covers.
  auto tap = onTap;
  // One shared list serves the key and the row closures, which may be called after this body has
  // returned; copying them copies only the pointer.
  auto all = std::make_shared<const QList<MAlbum>>(albums);
  // The estimate of 158 is the card's real width, 138 plus 10 of padding on either side: change it
  // along with albumCardFace.
  return ScrollView({.axis = Axis::H, .indicators = false},
                    View(LazyHStack({.spacing = 12, .estimate = 158},
                                    LazyRows{int(all->size()), [all](int i) { return Key((*all)[i].id); },
                                             [all, tap](int i) {
                                               const QString id = (*all)[i].id;
                                               return View(MAlbumCard{(*all)[i], [tap, id] {
                                                 if (tap) tap(id);
                                               }});
                                             }}))
                        .padding(Edge::Bottom, 14));
}

View albumRow(const QList<MAlbum>& albums, std::function<void(const QString&)> onTap) {
  return MAlbumRow{albums, std::move(onTap)};
}

}  // namespace music
