/*
 * Draws the first-run introduction and the one-time hints on tabs, both from fixed tables of texts
 * and icons. IntroView pages through the slides and, on finishing or skipping, clears the view
 * model's intro flag and stores that it was done. TabHint stays empty while that flag is set, so
 * the two don't appear together. Afterwards it looks up the current tab and shows a card until its
 * key is among the seen ones.
 */
#include "shell/Onboarding.h"

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Tabs.h"
#include "shell/SvgView.h"

namespace shell {

using namespace ui;
namespace P = core::P;

const QColor& nxSilver() {
  static const QColor c(230, 232, 238);
  return c;
}

// The order here is the order of the pages. IntroView takes its page count, dots and last-page
// test from the size, so a slide can be added or removed here alone.
const std::vector<IntroSlide>& introSlides() {
  static const std::vector<IntroSlide> s = {
      {"bubble", "Добро пожаловать в Kelvo",
       "Мессенджер, в котором личные чаты, группы и каналы живут рядом с подарками, музыкой и своей валютой ЦЮ."},
      {"group", "Чаты, группы и каналы",
       "Пиши друзьям, собирай группы по интересам и читай каналы. Общий чат открыт для всех, личные переписки "
       "видишь только ты и собеседник."},
      {"gift", "Подарки и ЦЮ",
       "ЦЮ это внутренняя валюта. Дари подарки, улучшай их до уникальных, носи в профиле, продавай и покупай на "
       "маркете."},
      {"music", "Музыка рядом",
       "Слушай треки, не выходя из мессенджера. Плеер остаётся на экране, пока ты листаешь чаты."},
      {"lock", "Ты решаешь сам",
       "Кто видит твой профиль и кто может тебе писать, настраивается в разделе «Конфиденциальность». Всё это "
       "можно открыть снова в настройках."},
  };
  return s;
}

// Keyed by tab number; a tab without an entry gets no hint. The first string of each entry is the
// key remembered as seen, so changing it makes the hint appear again for people who dismissed it.
const std::map<int, NxHint>& nxHints() {
  static const std::map<int, NxHint> h = {
      {core::tabs::market, {"market", "bag", "Маркет", "Здесь продаются подарки других людей. Выставляй свои и покупай чужие за ЦЮ."}},
      {core::tabs::settings, {"settings", "gift", "Подарки и ЦЮ", "Кошелёк ЦЮ, приватность и твои подарки собраны в настройках и профиле."}},
      {core::tabs::channels, {"channels", "panel", "Лента", "Подписывайся на каналы, читай ленту и заводи свой."}},
      {core::tabs::music, {"music", "music", "Музыка", "Слушай музыку прямо здесь, не выходя из мессенджера."}},
  };
  return h;
}

namespace {

// One spacer above and two below keep the content higher than the middle of the page.
View slide(const IntroSlide& s) {
  return VStack({.spacing = 0},
                {
                    Spacer(),
                    ZStack({
                        Circle().fill(RadialGradient{{{0, core::colorArgb(0xFF2A2C33)}, {1, core::colorArgb(0xFF0B0B0D)}},
                                                     UnitPoint::center(), 0, 90}),
                        Circle().stroke(withAlpha(Qt::white, 0.16), 1),
                        Ico{s.icon, 58, nxSilver()},
                    })
                        .frame(150, 150),
                    Text(s.title)
                        .font(Font::system(26, Weight::Bold))
                        .foreground(P::text())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Top, 36),
                    Text(s.text)
                        .font(Font::system(16))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .lineSpacing(3)
                        .padding(Top, 12),
                    Spacer(),
                    Spacer(),
                })
      .padding(Horizontal, 32);
}

}  // namespace

View IntroView::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const int page = c->page;
  // Five slides give last = 4, so pages 0 to 3 offer "Далее" and page 4 offers "Начать".
  const int last = int(introSlides().size()) - 1;
  const bool onLast = page >= last;
  // The two writes do different jobs: the flag changes what is on screen now, the preference
  // records it for later runs. The skip button, the final button and the back handler share this
  // one closure, so every way out records the same thing.
  auto finish = [&vm] {
    vm.intro = false;
    vm.prefs().setIntroDone(true);
  };
  std::vector<View> pages;
  for (const auto& s : introSlides()) pages.push_back(slide(s));
  std::vector<View> dots;
  // The current page's dot is a 22-point capsule in silver, the others are 7-point circles. The
  // row is animated on the page number, so the width moves along when the page changes by a swipe
  // as well as by the button.
  for (int i = 0; i <= last; ++i)
    dots.push_back(Capsule().fill(i == page ? QColor(nxSilver()) : withAlpha(Qt::white, 0.2)).frame(i == page ? 22 : 7, 7));
  // On the last page the skip button is made transparent instead of being removed, and disabled as
  // well, since an invisible button would otherwise still take clicks.
  return ZStack({
      Rectangle()
          .fill(LinearGradient{{{0, core::colorArgb(0xFF17181D)}, {1, Qt::black}}, {0.5, 0}, {0.5, 0.6}})
          .ignoresSafeArea(),
      VStack({.spacing = 0},
             {
                 HStack({
                            Spacer(),
                            PlainButton(Text("Пропустить").font(Font::system(15, Weight::Medium)).foreground(P::muted()).padding(8),
                                        finish)
                                .opacity(onLast ? 0 : 1)
                                .disabled(onLast),
                        })
                     .frame({.height = 44})
                     .padding(Horizontal, 20),
                 Pager(c.bind(&State::page), std::move(pages)),
                 HStack({.spacing = 7}, std::move(dots)).animation(Animation::easeOut(200), page),
                 PlainButton(Text(onLast ? "Начать" : "Далее")
                                 .font(Font::system(17, Weight::Bold))
                                 .foreground(QColor(Qt::black))
                                 .frame({.maxWidth = inf, .height = 54})
                                 .background(Capsule().fill(nxSilver())),
                             [c, onLast, finish] {
                               // onLast is captured from this body run, and the page grows only
                               // when it is false, so the button can't step past the final slide.
                               // The increment runs inside withAnimation so that the pager moves
                               // to the new page instead of jumping.
                               if (onLast)
                                 finish();
                               else
                                 withAnimation(Animation::easeInOut(), [&] { c.update([](State& s) { ++s.page; }); });
                             })
                     .defaultAction()
                     .padding(Insets{24, 28, 16, 28}),
             }),
  })
      // It covers the whole window: the keys stay in it (Tab walks its own
      // buttons, Return goes on), and Esc skips it as "Пропустить" does.
      .onBack([finish] {
        // Returning true reports the key as handled, so it goes no further than this screen.
        finish();
        return true;
      })
      .focusScope();
}

// Gives an empty view unless a hint is due, which lets the shell keep it in its stack at all
// times.
View TabHint::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  // An open conversation lies over the tabs, so a hint about the tab beneath would be out of
  // place. It comes back when the conversation closes, because nothing has been marked as seen.
  if (vm.intro() || vm.cur()) return View();
  auto it = nxHints().find(vm.tab());
  // The lookup is checked against end() first; only then may the entry's key be read.
  if (it == nxHints().end() || vm.hintsSeen().contains(it->second.key)) return View();
  // The button's closure below takes its own copy of the key, so it doesn't depend on this local
  // when tapped after the body has returned. The card disappears once hintsSeen contains that key.
  const NxHint h = it->second;
  return VStack({.spacing = 0},
                {
                    Spacer(),
                    HStack({.spacing = 12},
                           {
                               ZStack({Circle().fill(core::colorArgb(0xFF3A3C44)), Ico{h.icon, 20, nxSilver()}}).frame(38, 38),
                               VStack({.spacing = 2, .align = HGuide::Leading},
                                      {
                                          Text(h.title).font(Font::system(15, Weight::Bold)).foreground(P::text()),
                                          Text(h.text)
                                              .font(Font::system(13))
                                              .foreground(P::muted())
                                              .fixedSize(false, true),
                                      })
                                   .layoutPriority(1),
                               Spacer(4),
                               PlainButton(Text("Понятно").font(Font::system(14, Weight::Bold)).foreground(nxSilver()).fixedSize().padding(6),
                                           [&vm, key = h.key] { vm.seeHint(key); }),
                           })
                        .padding(14)
                        .background(RoundedRectangle(18).fill(P::card2()))
                        .overlay(RoundedRectangle(18).stroke(withAlpha(Qt::white, 0.16), 0.5).allowsHitTesting(false))
                        .padding(Insets{0, 14, 60, 14})
                        .transition(Transition::move(Edge::Bottom) + Transition::opacity()),
                });
}

}  // namespace shell
