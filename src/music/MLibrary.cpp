// The library pages and sheets of the music tab as far as they go today:
// each page shows where it leads with its way back, the track sheet leads
// to the artist, and the album row shows the albums. The full pages
// (search, lists, artist and album pages, uploads, the album builder)
// replace these, keeping the signatures the tab calls.
#include <QCoreApplication>

#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MusicScreen.h"
#include "shell/Common.h"
#include "shell/Forms.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace {

QString pageTitle(const MPage& p) {
  switch (p.kind) {
    case MPage::Search: return QStringLiteral("Поиск");
    case MPage::Liked: return QStringLiteral("Любимое");
    case MPage::Mine: return QStringLiteral("Мои треки");
    case MPage::Artist: return p.arg;
    case MPage::Album: return QStringLiteral("Альбом");
    case MPage::Home: break;
  }
  return QStringLiteral("Музыка");
}

}  // namespace

View libraryPage(const MPage& page, const MPageCalls& calls) {
  auto back = calls.onBack;
  View header = HStack({.spacing = 10},
                       {
                           shell::RoundBtn{"back", 42, P::text(), back},
                           Text(pageTitle(page)).font(Font::system(24, Weight::Black)).foreground(P::text()).lineLimit(1),
                           Spacer(),
                       })
                    .padding(Insets{12, 16, 8, 16});
  return VStack({.spacing = 0}, {header, Spacer()}).onBack([back] {
                 back();
                 return true;
               });

}

View trackSheet(const MTrack& t, std::function<void(const QString& key)> onArtist) {
  const QString key = t.key;
  View row = HStack({.spacing = 12},
                    {
                        MIc{MI::note(), 22, P::text()},
                        Text("К исполнителю").font(Font::system(16, Weight::Semibold)).foreground(P::text()),
                        Spacer(),
                    })
                 .padding(Insets{14, 16, 14, 16})
                 .background(RoundedRectangle(16).fill(P::card2()))
                 .contentShape(RoundedRectangle(16))
                 .onTap([onArtist, key] { onArtist(key); });
  return VStack({.spacing = 12, .align = HGuide::Leading},
                {
                    HStack({.spacing = 12},
                           {
                               View(MCover{t.id, t.cv}).frame(56, 56).clipShape(RoundedRectangle(12)),
                               VStack({.spacing = 2, .align = HGuide::Leading},
                                      {
                                          Text(t.title).font(Font::system(17, Weight::Bold)).foreground(P::text()).lineLimit(1),
                                          Text(t.artist).font(Font::system(14)).foreground(P::muted()).lineLimit(1),
                                      }),
                               Spacer(),
                           }),
                    when(!key.isEmpty(), row),
                    Spacer(),
                })
      .padding(Insets{24, 18, 30, 18})
      .frame({.maxWidth = inf, .maxHeight = inf})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

View albumRow(const QList<MAlbum>& albums, std::function<void(const QString&)> onTap) {
  std::vector<View> cards;
  for (const MAlbum& a : albums) {
    const QString id = a.id;
    View card = VStack({.spacing = 4, .align = HGuide::Leading},
                       {
                           View(MCover{a.cvt, a.cv}).frame(140, 140).clipShape(RoundedRectangle(18)),
                           Text(a.title).font(Font::system(14.5, Weight::Bold)).foreground(P::text()).lineLimit(1),
                           Text(a.artist).font(Font::system(12.5)).foreground(P::muted()).lineLimit(1),
                       })
                    .frame({.width = 140, .alignment = align::leading});
    cards.push_back(Button(card, [onTap, id] { onTap(id); }).id(id));
  }
  return ScrollView({.axis = Axis::H, .indicators = false}, HStack({.spacing = 12, .align = VGuide::Top}, std::move(cards)).padding(Edge::Bottom, 14));
}

}  // namespace music
