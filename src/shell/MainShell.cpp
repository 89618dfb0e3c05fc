/*
 * Assembles the signed-in window as one stack: tabs at the bottom, then the music overlay, the tab
 * hint and the open conversation, with the full-screen covers attached to the whole. The view
 * model decides the selected tab, the conversation, the market and the profile, while local state
 * holds only the two new-chat sheets and which conversation has finished sliding in. The screens
 * themselves come from the registry, so this code places them without knowing their types. Tab
 * icons are rendered once from SVG into a process-wide table and tinted each time they are
 * painted.
 */
#include "shell/MainShell.h"

#include <QPainter>

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "shell/Assets.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/Onboarding.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"
#include "ui/Release.h"

namespace shell {

using namespace ui;
namespace P = core::P;

namespace TabIcon {
namespace {
// A function-local static, built on first use. It has no lock, so image() and cache() must be
// called from one thread.
QHash<QString, QImage>& table() {
  static QHash<QString, QImage> t;
  return t;
}
}  // namespace

// Hands out the live table, not a copy: later image() calls show up in it.
const QHash<QString, QImage>& cache() { return table(); }

// Looks in the table first, then renders the named SVG from the assets. The key is the name alone,
// so once an icon is stored, a different SVG under the same name is not picked up.
QImage image(const Assets& assets, const QString& name) {
  auto it = table().constFind(name);
  if (it != table().constEnd()) return *it;
  auto src = assets.icons.constFind(name);
  if (src == assets.icons.constEnd()) return {};  // not cached: the next request looks again
  QString svg = *src;
  // Black is fully opaque, so the shapes get full coverage in the alpha channel, the only part
  // TabLabel uses.
  svg.replace(QStringLiteral("currentColor"), QStringLiteral("#000000"));
  QImage img;
  if (auto doc = parseSvg(svg)) {
    // 26 points at 3 pixels each make 78. The painter is scaled by the same 3, so drawing below is
    // in points; changing one number means changing the others.
    img = QImage(78, 78, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(3, 3);
    SVGDraw::draw(*doc, p, QSizeF(26, 26));
  }
  // An SVG that fails to parse is stored too, as a null image, so it is not parsed again on every
  // request; TabLabel then paints nothing.
  table().insert(name, img);
  return img;
}
}  // namespace TabIcon

View TabLabel::body(Ctx<>& c) const {
  QImage img = TabIcon::image(registry(c).assets, icon);
  // A foreground that is not a plain colour, such as a gradient, falls back to white.
  ui::Style fg = c.env().foreground;
  QColor col = fg.isColor() ? fg.color() : QColor(Qt::white);
  // The image is a template: only its coverage counts, painted in the tint.
  const QString key = QStringLiteral("tab %1 %2").arg(img.cacheKey()).arg(col.rgba());
  return Canvas(key, [img, col](QPainter& p, Size s) {
           if (img.isNull()) return;
           QImage tinted(img.size(), QImage::Format_ARGB32_Premultiplied);
           tinted.fill(Qt::transparent);
           {
             // The inner block ends this painter before the tinted image is drawn. SourceIn keeps
             // the icon's alpha and replaces its colour with the tint.
             QPainter q(&tinted);
             q.drawImage(0, 0, img);
             q.setCompositionMode(QPainter::CompositionMode_SourceIn);
             q.fillRect(tinted.rect(), col);
           }
           p.setRenderHint(QPainter::SmoothPixmapTransform);
           p.drawImage(QRectF(0, 0, s.w, s.h), tinted);
         })
      .frame(26, 26);
}

// Mute keys carry a prefix, "p:" for groups and "d:" for direct chats, so equal ids of the two
// kinds don't clash. With 4 unread in the general chat, 7 in a muted group and 2 in an open
// thread, the badge is 6.
qint64 chatBadge(const core::AppVm& vm) {
  qint64 n = vm.generalUnread();
  const auto mutes = vm.mutes();
  for (const auto& g : vm.groups())
    if (!mutes.contains(QStringLiteral("p:") + g.id)) n += g.unread;
  for (const auto& t : vm.threads())
    if (!mutes.contains(QStringLiteral("d:") + t.peer.pub)) n += t.unread;
  return n;
}

// All bounds are strict: a drag from x = 27 moved by (81, 79) closes, one from x = 28 or moved by
// exactly 80 does not.
bool swipeCloses(QPointF start, QPointF tr) { return start.x() < 28 && tr.x() > 80 && std::abs(tr.y()) < 80; }

View MainShell::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The callbacks below keep a reference to these screens, so the registry must outlive the views
  // built here.
  const auto& sc = registry(c).screens;

  const qint64 badge = chatBadge(vm);
  auto tabItem = [](int tag, const QString& title, const QString& icon, std::function<View()> content, QString badge = {}) {
    return TabItem{tag, title, View(TabLabel{title, icon}), std::move(badge), std::move(content)};
  };
  std::vector<TabItem> tabs;
  tabs.push_back(tabItem(
      core::tabs::chats, "Чаты", "bubble",
      [c, &sc] {
        return sc.chats([c] { c.set(&State::newChat, true); }, [c] { c.set(&State::newGroup, true); });
      },
      badge > 0 ? core::Fmt::n(badge) : QString()));
  if (vm.me() && vm.me()->vorra) tabs.push_back(tabItem(core::tabs::vorra, "Vorra", "vorra", sc.vorra));
  tabs.push_back(tabItem(core::tabs::channels, "Лента", "panel", sc.channels));
  tabs.push_back(tabItem(core::tabs::music, "Музыка", "music", sc.music));
  tabs.push_back(tabItem(core::tabs::settings, "Настройки", "user", sc.settings));

  Binding<int> sel([&vm] { return vm.tab(); }, [&vm](int t) { vm.tab = t; });
  Binding<bool> market([&vm] { return vm.marketOpen(); }, [&vm](bool v) { vm.marketOpen = v; });
  // Dismissing clears both the key and the loaded profile, so the next person's page doesn't start
  // with the previous one's data.
  Binding<bool> profile([&vm] { return vm.profilePub().has_value(); },
                        [&vm](bool v) {
                          if (v) return;  // showing is asked through profilePub alone
                          vm.profilePub = std::nullopt;
                          vm.profile = std::nullopt;
                        });

  // The open conversation covers the tabs once it has slid in: they then
  // paint nothing under it and give back their row images and layers.
  const QString convKey = vm.cur() ? QString(vm.cur()->t) + ":" + vm.cur()->id : QString();
  // Keyed by the conversation: it waits 220 + 100 = 320 ms, a little past the slide, and only then
  // marks the tabs as covered. Marking earlier would blank them while they are still visible
  // beside the moving layer.
  c.task(convKey, [c, convKey]() -> async::Task<void> {
    if (convKey.isEmpty()) co_return;
    const bool slid = co_await async::sleep(qint64(kSlideMs) + 100);
    if (slid) c.set(&State::covering, convKey);
  });
  // Closed, nothing covers them: the same conversation opened again slides
  // in over the tabs before it covers them.
  if (convKey.isEmpty() && !c->covering.isEmpty()) c.update([](State& s) { s.covering.clear(); });
  // Comparing keys, not just testing for a value, keeps the tabs painted when one conversation
  // replaces another, until the new one's own wait is over.
  const bool covered = !convKey.isEmpty() && c->covering == convKey;

  // Stays an empty view when no conversation is open, so the stack keeps the same four places.
  View conv;
  if (auto cur = vm.cur()) {
    const core::Conv cv = *cur;
    conv = sc.conv(cv, vm.st(cv))
               .frame({.maxWidth = inf, .maxHeight = inf})
               .background(Rectangle().fill(P::chatBg()).ignoresSafeArea())
               .onDrag(DragOpts{.minDistance = 20,
                                .ended =
                                    [&vm](const DragValue& v) {
                                      if (swipeCloses(v.start, v.translation())) vm.close();
                                    }})
               .transition(Transition::move(Edge::Trailing))
               .id(convKey);
  }

  return ZStack({
                    releasedWhenCovered(TabView(sel, std::move(tabs), TabOpts{.tint = P::blue()}), covered),
                    sc.musicOverlay(),
                    TabHint{},
                    conv,
                })
      .animation(Animation::easeOut(kSlideMs), vm.cur())
      .fullScreenCover(market, [&sc, &vm] {
        return View(FullSheet{"Маркет", [&vm] { vm.marketOpen = false; }, View(), sc.market(true)});
      })
      .fullScreenCover(c.bind(&State::newChat), [c, &sc] { return sc.newChat([c] { c.set(&State::newChat, false); }); })
      .fullScreenCover(c.bind(&State::newGroup), [c, &sc] { return sc.newGroup([c] { c.set(&State::newGroup, false); }); })
      .fullScreenCover(profile, [&sc] { return sc.profile(); });
}

}  // namespace shell
