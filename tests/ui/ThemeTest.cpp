// The colours the layer draws itself come from the environment's theme: a
// theme set at the root reaches cards, scroll bars, sheets, covers, alerts,
// menus, inputs, switches and the tab bar.
#include "ui/Fixture.h"
#include "ui/Frame.h"

using namespace uitest;

namespace {

// Every colour opaque and unlike the others and the layer's own, so each
// pixel tells which one painted it.
Theme distinct() {
  Theme t;
  int i = 0;
  for (QColor* c : {&t.window,  &t.text,  &t.secondary, &t.tint,      &t.destructive, &t.onDestructive, &t.card,
                    &t.field,   &t.sheet, &t.grabber,   &t.scrim,     &t.cover,       &t.alert,         &t.menu,
                    &t.separator, &t.tabBar, &t.switchOn, &t.switchOff, &t.knob,      &t.scrollBar}) {
    *c = QColor(10 + 12 * i, 250 - 11 * i, (40 + 97 * i) % 256);
    ++i;
  }
  return t;
}

std::unique_ptr<Harness> mountThemed(View v, Size s, const Theme& th) {
  Harness::Options o = testsupport::window({s, 2});
  o.env.theme = th;
  return std::make_unique<Harness>(testsupport::cornered(v, s), o);
}

// The colour at a point (in points) of a picture drawn at scale 2.
QColor at(const QImage& img, double x, double y) { return img.pixelColor(int(x * 2), int(y * 2)); }

// Whether some pixel inside r (points) has exactly this colour: text is
// antialiased, but the stems of a large glyph cover whole pixels.
bool shows(const QImage& img, QRectF r, const QColor& c) {
  for (int y = int(r.top() * 2); y < int(r.bottom() * 2); ++y)
    for (int x = int(r.left() * 2); x < int(r.right() * 2); ++x)
      if (img.pixelColor(x, y) == c) return true;
  return false;
}

struct Spot {
  QPointF p;
  QColor Theme::* colour;
};

struct Case {
  const char* name;
  Size size;
  std::function<View()> view;
  std::vector<Spot> spots;
  const char* tap = nullptr;  // tapped before looking
};

const Binding<bool> kShown = Binding<bool>::constant(true);

View blank() { return Rectangle().fill(QColor(Qt::transparent)); }

TEST(Theme, TheLayersOwnColoursComeFromTheEnvironment) {
  const Theme th = distinct();
  const std::vector<Case> cases = {
      {"card", {100, 100}, [] { return blank().cardBG(20); }, {{{50, 50}, &Theme::card}}},
      {"scroll bar",
       {100, 100},
       [] { return ScrollView(blank().frame(100, 1000)); },
       {{{96.5, 10}, &Theme::scrollBar}}},
      {"sheet",
       {100, 200},
       [] { return blank().sheet(kShown, [] { return EmptyView(); }, {.detents = {Detent::medium()}}); },
       {{{50, 50}, &Theme::scrim}, {{50, 150}, &Theme::sheet}, {{50, 108.5}, &Theme::grabber}}},
      {"cover", {100, 100}, [] { return blank().fullScreenCover(kShown, [] { return EmptyView(); }); }, {{{50, 50}, &Theme::cover}}},
      {"alert",
       {300, 300},
       [] { return blank().alert(kShown, "Заголовок", "", {}); },
       {{{5, 5}, &Theme::scrim}, {{20, 150}, &Theme::alert}}},
      {"menu",
       {300, 300},
       [] { return Menu(Text("Меню"), {{.title = "Удалить", .destructive = true}, {.title = "Копировать"}}); },
       {{{28, 40}, &Theme::menu}},
       "Меню"},
      {"switch on",
       {100, 100},
       [] { return Toggle(Binding<bool>::constant(true)); },
       {{{6, 15.5}, &Theme::switchOn}, {{35.5, 15.5}, &Theme::knob}}},
      {"switch off",
       {100, 100},
       [] { return Toggle(Binding<bool>::constant(false)); },
       {{{45, 15.5}, &Theme::switchOff}, {{15.5, 15.5}, &Theme::knob}}},
      {"tab bar",
       {200, 200},
       [] {
         return TabView(Binding<int>::constant(0), {{.tag = 0, .title = "Один", .content = [] { return EmptyView(); }},
                                                     {.tag = 1, .title = "Два", .content = [] { return EmptyView(); }}});
       },
       {{{100, 198}, &Theme::tabBar}}},
  };
  for (const Case& c : cases) {
    auto h = mountThemed(c.view(), c.size, th);
    if (c.tap) ASSERT_TRUE(h->tap(c.tap)) << c.name;
    const QImage img = h->image();
    for (const Spot& s : c.spots)
      EXPECT_EQ(colorName(at(img, s.p.x(), s.p.y())), colorName(th.*s.colour))
          << c.name << " at " << s.p.x() << "," << s.p.y();
  }
}

TEST(Theme, TextTheLayerColoursTakesTheTheme) {
  const Theme th = distinct();
  // An input: the hint in the secondary colour, the caret in the tint, what
  // was typed in the text colour.
  const FieldOpts big{.hint = "Ш", .font = Font::system(60), .focused = Binding<bool>::constant(true)};
  auto hint = mountThemed(TextField(Binding<QString>::constant(""), big), {200, 100}, th);
  QImage img = hint->image();
  EXPECT_TRUE(shows(img, {10, 0, 190, 100}, th.secondary)) << "the hint";
  EXPECT_EQ(at(img, 0.5, 30), th.tint) << "the caret";
  auto typed = mountThemed(TextField(Binding<QString>::constant("Ш"), big), {200, 100}, th);
  EXPECT_TRUE(shows(typed->image(), {0, 0, 200, 100}, th.text)) << "typed text";
  // A caller's own colours still win.
  FieldOpts own = big;
  own.tint = QColor(Qt::magenta);
  auto tinted = mountThemed(TextField(Binding<QString>::constant(""), own), {200, 100}, th);
  EXPECT_EQ(at(tinted->image(), 0.5, 30), QColor(Qt::magenta));

  // An alert's buttons and a menu's items.
  auto alert = mountThemed(blank().alert(kShown, "Т", "", {{.title = "ШШ", .role = AlertButton::Destructive}, {.title = "ЖЖ"}}),
                           {300, 300}, th);
  img = alert->image();
  EXPECT_TRUE(shows(img, alert->find("ШШ").frame, th.destructive));
  EXPECT_TRUE(shows(img, alert->find("ЖЖ").frame, th.tint));
}

TEST(Theme, AThemeChangedLaterRepaintsWhatItColours) {
  // A card on its own, a card in a lazy list's row (kept as an image while
  // it paints the same) and a scroll bar, all drawn in theme colours: a
  // frame after the theme changed shows the new colours.
  const Theme th = distinct();
  auto screen = [&](bool changed) {
    std::vector<int> rows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    return HStack({.spacing = 0},
                  {blank().cardBG(10).frame(100, 100),
                   ScrollView(LazyVStack({}, rows, [](int i) { return i; },
                                         [](int) { return blank().cardBG(10).frame(100, 100); }))
                       .frame(100, 200)})
        .frame({.width = 200, .height = 200, .alignment = align::topLeading})
        .environment([th, changed](Env& e) { e.theme = changed ? th : Theme(); });
  };
  Tree t(screen(false));
  t.setSize({200, 200});
  t.update();
  FrameBuffer fb;
  fb.paint(t, 1, Qt::black);
  const Theme own;
  EXPECT_EQ(fb.image().pixelColor(50, 50), own.card);
  EXPECT_EQ(fb.image().pixelColor(150, 50), own.card);
  t.setRoot(screen(true));
  t.update();
  EXPECT_FALSE(fb.paint(t, 1, Qt::black).isEmpty());
  EXPECT_EQ(colorName(fb.image().pixelColor(50, 50)), colorName(th.card)) << "the card";
  EXPECT_EQ(colorName(fb.image().pixelColor(150, 50)), colorName(th.card)) << "the card in a kept row";
  EXPECT_EQ(colorName(fb.image().pixelColor(196, 10)), colorName(th.scrollBar)) << "the scroll bar";
}

}  // namespace
