#include "music/MusicScreen.h"

#include <chrono>

#include "async/Bus.h"
#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "music/MBackdrop.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MLib.h"
#include "music/MusicPlayer.h"
#include "music/MusicStore.h"
#include "shell/Client.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "ui/LazyRow.h"

namespace music {

using namespace ui;
namespace P = core::P;

QString likedSub(int liked) {
  if (liked < 1) return QStringLiteral("сердечки");
  return QString::number(liked) + ' ' + tracksWord(liked);
}

View MWaveHero::body(Ctx<>& c) const {
  auto* mpp = c.objectOrNull<MusicPlayer>();
  auto* st = c.objectOrNull<MusicStore>();
  auto* vm = c.objectOrNull<core::AppVm>();
  if (!mpp || !st) return EmptyView();
  MusicPlayer& mp = *mpp;
  const auto cur = mp.current();
  const bool active = mp.ctx == QLatin1String("wave") && cur.has_value();
  const bool playing = active && mp.isPlaying();

  auto action = [mpp, st, vm, active] {
    MusicPlayer& p = *mpp;
    if (active) return p.toggle();
    if (!st->wave->isEmpty()) {
      p.setVm(vm);
      return p.play(st->wave(), 0, QStringLiteral("wave"), QStringLiteral("Моя волна"));
    }
    if (vm) vm->say(QStringLiteral("Пока нет треков — загрузи первый"));
  };

  // The card's corner. The wave is drawn already cut to it and all else on
  // the card lies well inside it: nothing needs a clip to the card's shape
  // (whose layer would be made again in every frame the wave moves). Only
  // the disc's shadow reaches the card's edge: it is cut by the card's
  // rectangle (at the corner it has faded out).
  constexpr double kCorner = 30;
  View bg;
  if (active) {
    const MColors& k = mp.colors();
    // Under the full player the wave is not seen: it stands still there.
    bg = View(MWaveBG{{k[0].color(), k[1].color(), k[2].color()}, mp.isPlaying() ? 1.0 : 0.0,
                      mp.isPlaying() && !mp.showFull(), kCorner})
             .transition(Transition::opacity())
             .id(cur->id);
  } else {
    bg = View(MWaveBG{{argb(0xFF6C5CE7), argb(0xFF2FC4F2), argb(0xFFE056A0)}, 0, false, kCorner})
             .transition(Transition::opacity())
             .id(QStringLiteral("idle"));
  }

  View pill = Text(active ? "СЕЙЧАС ИГРАЕТ" : "ПЕРСОНАЛЬНО")
                  .font(Font::system(11, Weight::Heavy))
                  .tracking(1.4)
                  .foreground(QColor(Qt::white))
                  .padding(Insets{5, 10, 5, 10})
                  .background(Capsule().fill(withAlpha(Qt::white, 0.18)));
  View disc = ZStack({
                         Circle().fill(QColor(Qt::white)),
                         View(MIc{playing ? MI::pause() : MI::play(), 28, argb(0xFF10131F)}).offset(playing ? 0 : 1, 0),
                     })
                  .frame(64, 64)
                  // The circle bounds all it shows: its shadow is then the
                  // circle's own, made once and kept, not one found anew
                  // from the drawn disc in every first paint.
                  .clipShape(Circle())
                  .shadow(withAlpha(Qt::black, 0.35), 14, 0, 7);
  View words = VStack({.spacing = 3, .align = HGuide::Leading},
                      {
                          Text("Моя волна").font(Font::system(38, Weight::Black)).tracking(-1.2).foreground(QColor(Qt::white)),
                          Text("Подстраивается под тебя: лайкай и пропускай")
                              .font(Font::system(13.5))
                              .foreground(withAlpha(Qt::white, 0.82))
                              .multilineTextAlignment(HGuide::Leading),
                      });
  View front = VStack({.spacing = 0, .align = HGuide::Leading},
                      {
                          HStack({.spacing = 0, .align = VGuide::Top}, {pill, Spacer(), View(MBars{playing, playing}).frame({.height = 40})}),
                          Spacer(),
                          // (the disc's place; it lies over the card)
                          HStack({.spacing = 0, .align = VGuide::Bottom}, {words, Spacer(8), Rectangle().fill(QColor(Qt::transparent)).frame(64, 64)}),
                      })
                   .padding(18);
  const std::optional<QString> curId = cur ? std::optional(cur->id) : std::nullopt;
  // The card covers its shape opaquely, so its shadow is the shape's: cast
  // by a still shape under it, it is made once instead of being found again
  // from every frame of the moving colours.
  return Button(ZStack(align::bottomLeading, {bg, front})
                    .animation(Animation::easeInOut(1000), curId)
                    .frame({.maxWidth = inf, .height = 206})
                    .overlay(View(disc).padding(18).frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::bottomTrailing}).clipped())
                    .background(RoundedRectangle(kCorner).fill(argb(0xFF0A0C1C)).shadow(withAlpha(Qt::black, 0.35), 14, 0, 8)),
                action)
      .id(QStringLiteral("wave-hero"));
}

namespace {

View freshCard(const MTrack& t, std::function<void()> play) {
  View face = ZStack(align::bottomLeading,
                     {
                         View(MCover{t.id, t.cv}).frame(150, 196),
                         Rectangle().fill(LinearGradient{.stops = {{0, withAlpha(Qt::black, 0)}, {1, withAlpha(Qt::black, 0.78)}},
                                                         .start = UnitPoint::center(),
                                                         .end = UnitPoint::bottom()}),
                         VStack({.spacing = 1, .align = HGuide::Leading},
                                {
                                    Text(t.title).font(Font::system(15.5, Weight::Heavy)).foreground(QColor(Qt::white)).lineLimit(2),
                                    Text(t.artist).font(Font::system(12.5)).foreground(withAlpha(Qt::white, 0.72)).lineLimit(1),
                                })
                             .padding(11)
                             .frame({.width = 150, .alignment = align::leading}),
                     })
                  .frame(150, 196)
                  .clipShape(RoundedRectangle(24))
                  .shadow(withAlpha(Qt::black, 0.45), 12, 0, 7);
  return Button(face, std::move(play));
}

View emptyState(const std::function<void()>& onUpload) {
  return VStack({.spacing = 12},
                {
                    ZStack({
                        Circle()
                            .fill(RadialGradient{.stops = {{0, argb(0x667C6CFF)}, {1, withAlpha(argb(0x667C6CFF), 0)}},
                                                 .center = UnitPoint::center(),
                                                 .startRadius = 4,
                                                 .endRadius = 80})
                            .frame(170, 170),
                        MIc{MI::note(), 46, Qt::white},
                    }),
                    Text("Тут пока тихо").font(Font::system(23, Weight::Black)).foreground(QColor(Qt::white)),
                    View(Text("Будь первым: загрузи свой трек, и он сразу появится у всех.")
                             .font(Font::system(14.5))
                             .foreground(P::muted())
                             .multilineTextAlignment(HGuide::Center))
                        .padding(Edge::Horizontal, 24),
                    MBigBtn{"Загрузить трек", MI::plus(), true, onUpload},
                })
      .frame({.maxWidth = inf})
      .padding(Edge::Top, 26);
}

// The least height of what comes above the sections after the chart, from
// the top of the home: the header with its 42-point button, the wave card,
// the tiles and the chart's rows, each row a 50-point cover with its
// padding (their words may only make them taller).
double aboveLowerSections(int chartRows) {
  double h = 12 + 42 + 8 + 206 + 12 + 108;
  if (chartRows > 0) h += 24 + 8 + chartRows * 62.0 + (chartRows - 1) * 2;
  return h;
}

// A box as tall as `v` that shows nothing.
View standIn(View v) { return v.opacity(0); }

// How many album cards the stand-in of the albums row measures.
constexpr qsizetype kAlbumsFirstBuilt = 8;

// An artist card of a phone's half width: its square, the name and a line.
constexpr double kArtistCardEstimate = 246;

}  // namespace

View MHome::body(Ctx<State>& c) const {
  auto* mpp = c.objectOrNull<MusicPlayer>();
  auto* stp = c.objectOrNull<MusicStore>();
  auto* vm = c.env().object<core::AppVm>();
  if (!mpp || !stp) return EmptyView();
  MusicStore& st = *stp;
  MusicPlayer* mp = mpp;
  const auto go = this->go;
  const auto onMore = this->onMore;

  View header = HStack({.spacing = 8},
                       {
                           Text("Музыка").font(Font::system(32, Weight::Black)).tracking(-0.8).foreground(P::text()),
                           Spacer(),
                           shell::RoundBtn{"search", 42, P::text(), [go] { go(MPage{MPage::Search}); }},
                       })
                    .padding(Insets{12, 16, 8, 16});

  std::vector<View> col;
  col.push_back(MWaveHero{});
  col.push_back(HStack({.spacing = 10},
                       {
                           MTile{"Любимое", likedSub(st.liked()), MI::heart(), argb(0xFFFF5D8A), argb(0xFFFF9A4D),
                                 [go] { go(MPage{MPage::Liked}); }},
                           MTile{st.isArtist() ? "Кабинет" : "Мои треки", st.isArtist() ? "статистика" : "загрузки", MI::note(),
                                 argb(0xFF7C6CFF), argb(0xFF3E8EF7), [go] { go(MPage{MPage::Mine}); }},
                           MTile{"Загрузить", "свой трек", MI::plus(), argb(0xFF1FC8A0), argb(0xFF2FA8FF), onUpload},
                       })
                    .padding(Edge::Top, 12));
  if (!st.loaded() && st.failed()) {
    // A desktop has no pull: the failure has its own button for another
    // try beside the pull's words (F5 and the pull work too). The try
    // shows as loading until it ends.
    col.push_back(shell::loadFailed(QStringLiteral("Не получилось загрузить. Потяни вниз, чтобы повторить."),
                                    [stp, vm] {
                                      if (!vm || stp->loaded()) return;
                                      stp->failed = false;
                                      auto t = async::spawn([stp, vm]() -> async::Task<void> { co_await stp->load(*vm); });
                                    })
                      .padding(Edge::Top, 40));
  } else if (!st.loaded()) {
    col.push_back(Text("Загружаю…")
                      .font(Font::system(14))
                      .foreground(P::muted())
                      .multilineTextAlignment(HGuide::Center)
                      .frame({.maxWidth = inf})
                      .padding(Edge::Top, 40));
  }
  if (st.loaded() && st.wave->isEmpty() && st.chart->isEmpty() && st.fresh->isEmpty()) col.push_back(emptyState(onUpload));
  // The sections after the chart lie below the first screen: the frame that
  // first shows the loaded home takes them as stand-ins of their exact
  // heights (their titles, and boxes as tall as their cards, whose sizes are
  // fixed and whose words are measured as the cards measure them), so the
  // scroll bar's thumb is already the one of the whole page. They are built
  // a frame's time later, as the window builds the rows of lists beyond its
  // first frame: that frame is shown first, and what waits in the event
  // loop (input among it) goes before.
  const bool lower = !st.fresh->isEmpty() || !st.albums->isEmpty() || !st.artists->isEmpty();
  const bool deferring = st.loaded() && lower && !c->below &&
                         aboveLowerSections(int(std::min<qsizetype>(st.chart->size(), MusicStore::kChartShown))) > c.windowSize().h;
  c.task(deferring, [c, deferring]() -> async::Task<void> {
    if (!deferring) co_return;
    const bool ok = co_await async::sleep(16);
    if (!ok) co_return;
    c.set(&State::below, true);
  });
  if (!st.chart->isEmpty()) {
    col.push_back(MSec{"Чарт недели", "слушают и лайкают"});
    const QList<MTrack> top = st.chart->mid(0, MusicStore::kChartShown);
    std::vector<View> rows;
    for (int i = 0; i < top.size(); ++i) {
      const MTrack t = top[i];
      // The actions depend on the row's place alone (the chart is read when
      // it is tapped): built again for the same track at the same place, as
      // each time the home is, the row stays the one built before.
      rows.push_back(View(MRow{t, i + 1, QString(),
                               [mp, vm, stp, i] {
                                 mp->setVm(vm);
                                 mp->play(stp->chart->mid(0, MusicStore::kChartShown), i, QStringLiteral("chart"), QStringLiteral("Чарт недели"));
                               },
                               [onMore, t] { onMore(t); }, quint64(i) + 1})
                         .id(t.id));
    }
    col.push_back(VStack({.spacing = 2}, std::move(rows)));
  }
  if (deferring) {
    if (!st.fresh->isEmpty()) {
      col.push_back(MSec{"Новинки", "только что загрузили"});
      // The cards are 196 points tall, with 14 below them.
      col.push_back(Rectangle().fill(QColor(Qt::transparent)).frame({.height = 196 + 14}));
    }
    if (!st.albums->isEmpty()) {
      col.push_back(MSec{"Альбомы", "собраны артистами"});
      // The cards are of one height (a title and a line of one line each):
      // the first few stand for the row.
      std::vector<View> cards;
      for (const MAlbum& a : st.albums->mid(0, kAlbumsFirstBuilt))
        cards.push_back(albumCardFace(a, View(Rectangle()).aspectRatio(1, ContentMode::Fit)));
      col.push_back(standIn(ZStack(align::topLeading, std::move(cards)).padding(Edge::Bottom, 14)));
    }
  }
  if (!deferring && !st.fresh->isEmpty()) {
    col.push_back(MSec{"Новинки", "только что загрузили"});
    // Built as they scroll in: only the cards that show ask for covers.
    auto fresh = std::make_shared<const QList<MTrack>>(st.fresh());
    col.push_back(ScrollView({.axis = Axis::H, .indicators = false},
                             View(LazyHStack({.spacing = 12, .estimate = 150},
                                            LazyRows{int(fresh->size()), [fresh](int i) { return Key((*fresh)[i].id); },
                                                     [fresh, mp, vm, stp](int i) {
                                                       return freshCard((*fresh)[i], [mp, vm, stp, i] {
                                                         mp->setVm(vm);
                                                         mp->play(stp->fresh(), i, QStringLiteral("fresh"),
                                                                  QStringLiteral("Новинки"));
                                                       });
                                                     }}))
                                 .padding(Edge::Bottom, 14)));
  }
  if (!deferring && !st.albums->isEmpty()) {
    col.push_back(MSec{"Альбомы", "собраны артистами"});
    col.push_back(albumRow(st.albums(), [go](const QString& id) { go(MPage::album(id)); }));
  }
  if (!st.artists->isEmpty()) {
    // Built as they scroll in, in the first frame as in the later ones:
    // below the first screen it builds nothing. The cards built stay while
    // the page scrolls up and down (two screens of them at most): built
    // anew each time they came back, their covers were cut to their
    // corners again in every frame that brought them.
    col.push_back(MSec{"Исполнители", "треки одного артиста вместе"});
    auto artists = std::make_shared<const QList<MGroup>>(st.artists());
    col.push_back(LazyStack({.spacing = 12, .columns = 2, .columnSpacing = 12, .estimate = kArtistCardEstimate, .keep = 2},
                            LazyRows{int(artists->size()), [artists](int i) { return Key((*artists)[i].key); },
                                     [artists, go](int i) {
                                       const MGroup& g = (*artists)[i];
                                       return View(MArtistCard{g, [go, key = g.key] { go(MPage::artist(key)); }})
                                           .frame({.maxWidth = inf});
                                     }}));
  }

  View content = VStack({.spacing = 0, .align = HGuide::Leading}, std::move(col)).padding(Insets{0, 14, 150, 14});
  return VStack({.spacing = 0},
                {
                    header,
                    ScrollView({.refresh = [stp, vm]() -> async::Task<void> {
                                  if (vm) co_await stp->load(*vm);
                                }},
                               content),
                });
}

View MusicScreen::body(Ctx<State>& c) const {
  auto* mp = c.objectOrNull<MusicPlayer>();
  auto* st = c.env().object<MusicStore>();
  auto* vm = c.env().object<core::AppVm>();
  if (!mp || !st) return EmptyView();

  // The home data: loaded on entry and again whenever music changed.
  c.task([mp, st, vm, bus = shell::bus(c)]() -> async::Task<void> {
    if (!vm) co_return;
    mp->setVm(vm);
    async::Subscription reloads;
    if (bus)
      reloads = bus->on(musicChanged, [st, vm](const QVariant&) {
        auto t = async::spawn([st, vm]() -> async::Task<void> { co_await st->load(*vm); });
      });
    auto first = st->load(*vm);
    co_await first;
    while (true) {
      const bool ok = co_await async::sleep(3600 * 1000);
      if (!ok) co_return;
    }
  });

  // The full player asks for an artist by leaving its key in the player.
  auto takeArtist = [c, mp] {
    if (auto key = mp->openArtistKey()) {
      mp->openArtistKey = std::nullopt;
      c.set(&State::page, MPage::artist(*key));
    }
  };
  c.onAppear(takeArtist);
  c.onChange<std::optional<QString>>(mp->openArtistKey(), [takeArtist](const auto&, const auto&) { takeArtist(); });

  auto go = [c](MPage p) { c.set(&State::page, p); };
  auto more = [c](const MTrack& t) { c.set(&State::menu, std::optional<MTrack>(t)); };
  auto uploadRequest = [c, st, vm] {
    if (st->banned()) {
      if (vm) vm->say(QStringLiteral("Тебе закрыта загрузка музыки"));
      return;
    }
    c.set(&State::upload, true);
  };

  const MPage page = c->page;
  View shown;
  if (page.kind == MPage::Home) {
    shown = View(MHome{go, more, uploadRequest}).id(QStringLiteral("page:home"));
  } else {
    MPageCalls calls;
    calls.onBack = [go] { go(MPage::home()); };
    calls.onArtist = [go](const QString& k) { go(MPage::artist(k)); };
    calls.onMore = more;
    calls.onAlbum = [go](const QString& id) { go(MPage::album(id)); };
    calls.onUpload = [c] { c.set(&State::upload, true); };
    calls.openUpload = uploadRequest;
    calls.openBulkUpload = [c, uploadRequest] {
      c.set(&State::bulkPick, true);
      uploadRequest();
    };
    // An album named by its id alone: the sheet loads it.
    calls.openAlbumEditor = [c](const QString& id) {
      c.update([id](State& s) {
        s.editAlb = std::nullopt;
        if (!id.isEmpty()) {
          MAlbum a;
          a.id = id;
          s.editAlb = a;
        }
        s.build = true;
      });
    };
    if (page.kind == MPage::Liked) calls.onAlbum = [](const QString&) {};
    if (page.kind == MPage::Mine)
      calls.onBuild = [c] {
        c.update([](State& s) {
          s.editAlb = std::nullopt;
          s.build = true;
        });
      };
    calls.onEdit = [c](const MAlbum& a) {
      c.update([a](State& s) {
        s.editAlb = a;
        s.build = true;
      });
    };
    // One identity per kind of page: another artist or album keeps the page
    // and hands it the new argument.
    shown = libraryPage(page, calls).id(QStringLiteral("page:%1").arg(int(page.kind)));
  }

  return ZStack({Rectangle().fill(P::void_()).ignoresSafeArea(), shown})
      .sheet<MTrack>(c.bind(&State::menu),
                     [c](const MTrack& t) {
                       return trackSheet(t, [c](const QString& key) {
                         c.update([key](State& s) {
                           s.menu = std::nullopt;
                           s.page = MPage::artist(key);
                         });
                       });
                     },
                     trackSheetOpts())
      .fullScreenCover(c.bind(&State::upload),
                       [c] {
                         return uploadSheet(
                             [c] {
                               c.update([](State& s) {
                                 s.upload = false;
                                 s.bulkPick = false;
                               });
                             },
                             c->bulkPick);
                       })
      .fullScreenCover(c.bind(&State::build), [c] {
        return albumSheet(c->editAlb, [c] { c.set(&State::build, false); },
                          [c](const QString& id) {
                            c.update([id](State& s) {
                              s.build = false;
                              if (!id.isEmpty()) s.page = MPage::album(id);
                            });
                          });
      });
}

}  // namespace music
