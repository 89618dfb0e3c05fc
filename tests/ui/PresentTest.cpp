// Sheets, covers, alerts and the tab view: a cover over a sheet over the
// tab view, closed one layer at a time.
#include <QRegularExpression>

#include "ui/Fixture.h"

using namespace uitest;
using Present = uitest::Fixture;

namespace {

// The cover's content has two ways out: the environment's dismiss closes this layer alone, while
// the callback handed in by the presenter can reach further down.
struct Inner {
  // Shell passes a closure that clears its sheet flag and leaves the cover flag alone, so the
  // cover can only go because the sheet under it goes.
  std::function<void()> closeAll;
  View body(Ctx<>& c) const {
    auto env = c;  // closures read the environment after body() returned
    return VStack({Text("Обложка"), Text("Закрыть").onTap([env] { env.env().dismiss(); }), Text("Закрыть всё").onTap(closeAll)});
  }
};

// Three layers hang on one State. The sheet is attached to the tab view and the cover to the
// sheet's own content, so the cover's presenter disappears when the sheet closes.
struct Shell {
  struct State {
    int tab = 0;
    bool sheet = false, cover = false;
    // Adds or drops the middle tab. The tags are fixed numbers, not positions, so Настройки stays
    // 2 whether or not tag 1 is in the list.
    bool marketTab = true;
    int counter = 0;
  };
  View body(Ctx<State>& c) const {
    std::vector<TabItem> tabs;
    // The content closure captures c by value because it may run after body() has returned; the
    // tap handlers inside it do the same.
    tabs.push_back({.tag = 0, .title = "Чаты", .badge = "3", .content = [c] {
                      return VStack({Text("Список чатов"), Text("Открыть лист").onTap([c] { c.set(&State::sheet, true); }),
                                     Text("Без маркета").onTap([c] { c.set(&State::marketTab, false); }),
                                     Text("Счёт " + QString::number(c->counter)).onTap([c] { c.update([](State& s) { ++s.counter; }); })});
                    }});
    if (c->marketTab) tabs.push_back({.tag = 1, .title = "Маркет", .content = [] { return Text("Витрина"); }});
    tabs.push_back({.tag = 2, .title = "Настройки", .content = [] { return Text("Настройки экрана"); }});
    return TabView(c.bind(&State::tab), tabs)
        .sheet(c.bind(&State::sheet),
               [c] {
                 return VStack({Text("Лист"), Text("Открыть обложку").onTap([c] { c.set(&State::cover, true); })})
                     .fullScreenCover(c.bind(&State::cover), [c] { return View(Inner{[c] { c.set(&State::sheet, false); }}); });
               },
               {.detents = {Detent::medium(), Detent::large()}});
  }
};

TEST_F(Present, CoverOverSheetOverTabsClosesOneLayerAtATime) {
  mount(View(Shell{}), {390, 800});
  EXPECT_TRUE(h->find("Список чатов").visible);
  auto badge = h->find("3");
  ASSERT_TRUE(badge) << "the tab's badge";

  ASSERT_TRUE(h->tap("Открыть лист"));
  auto sheetTitle = h->find("Лист");
  ASSERT_TRUE(sheetTitle);
  // The window is 800 high, so its middle is at 400; the bound of 390 leaves ten points of play
  // for where the title sits.
  EXPECT_GT(sheetTitle.frame.top(), 390) << "a medium sheet takes the lower half";
  // The point at y 100 is well above a medium sheet, on the area that dims or covers the tabs, so
  // it is a tap outside the sheet's content.
  EXPECT_TRUE(h->tap(QPointF(195, 100)));
  EXPECT_FALSE(h->find("Лист")) << "and a tap on it closes the sheet";
  ASSERT_TRUE(h->tap("Открыть лист"));

  ASSERT_TRUE(h->tap("Открыть обложку"));
  ASSERT_TRUE(h->find("Обложка").visible);
  // A covered view is still found and still has a frame, so finding it proves nothing about input.
  // The tap goes to a point just inside the opener's left edge, and its result tells whether
  // anything there took it.
  QRectF opener = h->find("Открыть обложку").frame;
  EXPECT_FALSE(h->tap(QPointF(opener.left() + 2, opener.center().y()))) << "the cover hides the sheet from taps";

  EXPECT_TRUE(h->dismiss());  // Esc: the top layer only
  EXPECT_FALSE(h->find("Обложка"));
  EXPECT_TRUE(h->find("Лист"));
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Лист"));
  EXPECT_TRUE(h->find("Список чатов").visible);
  EXPECT_FALSE(h->dismiss()) << "nothing left to close";

  // Closing from inside through the environment.
  h->tap("Открыть лист");
  h->tap("Открыть обложку");
  ASSERT_TRUE(h->tap("Закрыть"));
  EXPECT_FALSE(h->find("Обложка"));
  EXPECT_TRUE(h->find("Лист"));
}

TEST_F(Present, ClosingTheSheetClosesWhatItPresented) {
  mount(View(Shell{}), {390, 800});
  h->tap("Открыть лист");
  h->tap("Открыть обложку");
  ASSERT_TRUE(h->find("Обложка"));
  // One entry for the sheet and one for the cover. The count must fall to zero below, although
  // only the sheet's flag is cleared by the tap.
  EXPECT_EQ(h->tree().presented().size(), 2u);
  // The sheet's flag goes false from below the cover: the cover goes with it.
  ASSERT_TRUE(h->tap("Закрыть всё"));
  EXPECT_TRUE(h->tree().presented().empty());
  EXPECT_FALSE(h->find("Обложка"));
  // The counter lies in the tab under both layers: a tap that lands shows that no leftover layer
  // still blocks input, and the 0 shows that no earlier tap fell through to it.
  EXPECT_TRUE(h->tap("Счёт 0"));
}

TEST_F(Present, SheetSwipesDownToCloseAndUpToItsLargerDetent) {
  mount(View(Shell{}), {390, 800});
  h->tap("Открыть лист");
  // The title's top stands for the sheet's position in all the checks below, since the title moves
  // with the sheet.
  double top = h->find("Лист").frame.top();
  h->drag({195, 450}, {195, 300}, 300, 10);  // up: the large detent
  double larger = h->find("Лист").frame.top();
  // The title starts near the middle of an 800 point window, so rising by more than 300 points can
  // only mean the larger detent, not a sheet left where the finger let go of a short pull.
  EXPECT_LT(larger, top - 300);
  h->drag({195, 300}, {195, 360}, 2000, 10);  // a little, slowly: stays
  EXPECT_NEAR(h->find("Лист").frame.top(), larger, 0.5);
  // Even 400 points down from the large detent ends at medium and does not close the sheet;
  // closing takes a second swipe that starts from medium.
  h->drag({195, 300}, {195, 700}, 300, 10);  // down: back to medium
  EXPECT_NEAR(h->find("Лист").frame.top(), top, 0.5);
  h->drag({195, 450}, {195, 780}, 300, 10);  // down again: closed
  EXPECT_FALSE(h->find("Лист"));
}

TEST_F(Present, TabsSwitchKeepTheirStateAndFollowConditionalTabs) {
  mount(View(Shell{}), {390, 800});
  h->tap("Счёт 0");
  EXPECT_TRUE(h->find("Счёт 1"));
  ASSERT_TRUE(h->tap("Настройки"));
  EXPECT_TRUE(h->find("Настройки экрана").visible);
  EXPECT_FALSE(h->find("Счёт 1").visible);
  EXPECT_FALSE(h->tap(h->find("Счёт 1"))) << "a hidden tab takes no taps";
  h->tap("Чаты");
  EXPECT_TRUE(h->find("Счёт 1").visible) << "a tab keeps its state while another is shown";
  // Маркет is opened before its tab is removed, so Витрина has really been on screen; its absence
  // at the end then shows that the page left together with the tab.
  ASSERT_TRUE(h->tap("Маркет"));
  EXPECT_TRUE(h->find("Витрина").visible);
  h->tap("Чаты");
  h->tap("Без маркета");
  EXPECT_FALSE(h->find("Маркет")) << "a conditional tab leaves the bar";
  EXPECT_FALSE(h->find("Витрина"));
}

// The alert is open from the start. Typing changes name through the binding, and only Сохранить
// copies it to done, so the text behind the alert shows whether that action ran. Отмена has no
// action and leaves done empty.
struct Rename {
  struct State {
    bool shown = true;
    QString name = "Старое";
    QString done;
  };
  View body(Ctx<State>& c) const {
    auto field = c.bind(&State::name);
    return Text(c->done.isEmpty() ? "—" : c->done)
        .alert(c.bind(&State::shown), "Переименовать", "Новое имя чата", {
            {.title = "Отмена", .role = AlertButton::Cancel},
            {.title = "Сохранить", .action = [c] { c.set(&State::done, c->name); }},
        }, &field, "Имя");
  }
};

TEST_F(Present, AlertWithATextFieldTakesTypingAndItsButtons) {
  mount(View(Rename{}), {390, 800});
  ASSERT_TRUE(h->find("Переименовать"));
  // The keys below are sent without tapping the field first, so the alert must have finished
  // appearing and given its field the focus by then.
  h->settle();
  // Selects the old name, so that the typed one replaces Старое and is not added to it.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("Новое");
  ASSERT_TRUE(h->tap("Сохранить"));
  EXPECT_FALSE(h->find("Переименовать"));
  EXPECT_TRUE(h->find("Новое"));
}

// The optional is both the open flag and the item: a value opens the sheet for that key, and an
// empty one means closed. The third text prints it, so the test can see the state as well as the
// sheet.
struct People {
  struct State {
    std::optional<QString> open;
  };
  View body(Ctx<State>& c) const {
    return VStack({Text("Аня").onTap([c] { c.set(&State::open, QString("anya")); }),
                   Text("Боря").onTap([c] { c.set(&State::open, QString("borya")); }),
                   Text(c->open ? *c->open : "никого")})
        .sheet<QString>(c.bind(&State::open), [](const QString& key) { return Text("Профиль " + key); });
  }
};

TEST_F(Present, SheetBoundToAnItemShowsItAndClearsItOnClose) {
  mount(View(People{}), {390, 800});
  h->tap("Аня");
  EXPECT_TRUE(h->find("Профиль anya"));
  h->dismiss();
  EXPECT_FALSE(h->find("Профиль anya"));
  // Nothing in People resets the optional, so this text can only come back if closing the sheet
  // writes an empty value through the binding.
  EXPECT_TRUE(h->find("никого"));
  h->tap("Боря");
  EXPECT_TRUE(h->find("Профиль borya"));
}

// The last text prints both values, so each check of one control also shows that the other value
// did not change.
struct Settings {
  struct State {
    bool sound = false;
    int deleted = 0;
  };
  View body(Ctx<State>& c) const {
    return VStack({Toggle(c.bind(&State::sound), Text("Звук")),
                   Menu(Text("Ещё"), {{.title = "Удалить чат", .action = [c] { c.update([](State& s) { ++s.deleted; }); }, .destructive = true}}),
                   Text(QString("звук %1, удалено %2").arg(c->sound ? "вкл" : "выкл").arg(c->deleted))});
  }
};

TEST_F(Present, ToggleFlipsItsFlagAndMenuOpensOnATap) {
  mount(View(Settings{}), {390, 800});
  // The tap lands on the label, not on the switch, so the label must be part of the toggle's tap
  // area.
  EXPECT_TRUE(h->tap("Звук"));
  EXPECT_TRUE(h->find("звук вкл, удалено 0"));
  h->tap("Звук");
  EXPECT_TRUE(h->find("звук выкл, удалено 0"));
  ASSERT_TRUE(h->tap("Ещё"));
  ASSERT_TRUE(h->tap("Удалить чат"));
  EXPECT_TRUE(h->find("звук выкл, удалено 1"));
  // Choosing an item must also take the menu's layer away, with no separate dismiss.
  EXPECT_TRUE(h->tree().presented().empty());
}

// The open conversation over the tabs: it slides in from the trailing edge
// and a drag from the leading edge closes it, while vertical drags scroll its list.
struct Layered {
  struct State {
    bool open = true;
    // How far the conversation is pulled to the right during an edge drag; 0 at rest.
    double dx = 0;
  };
  View body(Ctx<State>& c) const {
    std::vector<int> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(i);
    View conv = ScrollView(LazyVStack({}, rows, [](int i) { return i; },
                                      [](int i) { return Text("Сообщение " + QString::number(i)).frame({.maxWidth = inf, .height = 40}); }))
                    .background(Rectangle().fill(QColor(Qt::black)))
                    .offset(c->dx, 0)
                    .onDrag({.changed = [c](const DragValue& v) {
                               // Only a drag that began within 24 points of the left edge moves
                               // the page, and never to the left of its place. From x 10, a pull
                               // of 50 gives dx 50 and a pull of -30 gives 0; from x 200, dx is
                               // not touched.
                               if (v.start.x() < 24) c.set(&State::dx, std::max(0.0, v.translation().x()));
                             },
                             .ended = [c](const DragValue& v) {
                               // Both outcomes need the animation: a closed conversation leaves by
                               // its transition, and one that stays slides back from dx to 0.
                               withAnimation(Animation::easeOut(250), [&] {
                                 c.update([&](State& s) {
                                   // The start is tested again here because this runs for every
                                   // ended drag. The test's drag from 10 to 200 moves 190 and
                                   // closes; one from 10 to 100 moves 90 and springs back; one
                                   // from 200 to 350 moves 150 but began too far in.
                                   if (v.start.x() < 24 && v.translation().x() > 100) s.open = false;
                                   // Reset on closing too, so that a conversation opened again
                                   // would not start out shifted.
                                   s.dx = 0;
                                 });
                               });
                             }})
                    .transition(Transition::move(Edge::Trailing))
                    .id("conv");
    return ZStack({Text("Вкладки"), when(c->open, conv)});
  }
};

TEST_F(Present, EdgeSwipeClosesTheConversationWhileVerticalDragsScrollIt) {
  mount(View(Layered{}), {390, 800});
  double top = h->findId(3).frame.top();
  h->drag({200, 600}, {200, 300}, 3000, 20);
  EXPECT_LT(h->findId(50).frame.top(), 2000) << "a vertical drag scrolls the list";
  EXPECT_NE(h->findId(3).frame.top(), top);
  h->drag({200, 400}, {350, 400}, 3000, 20);  // sideways, but not from the edge: nothing
  EXPECT_TRUE(h->findId("conv"));
  h->drag({10, 400}, {200, 400}, 3000, 20);
  // Longer than the 250 of the closing animation. Until that ends, the conversation may still be
  // in the tree while it slides out.
  h->advance(300);
  EXPECT_FALSE(h->findId("conv"));
  EXPECT_TRUE(h->find("Вкладки"));
}

}  // namespace

namespace {

// The label's opacity as the dump shows it (1 when it carries none).
double labelOpacity(Harness& h) {
  const QString dump = h.dumpTree();
  const qsizetype at = dump.indexOf("Opacity ");
  // Skips the eight characters of "Opacity " and reads up to the next space or line end, so
  // "Opacity 0.5 " gives 0.5. It takes the first such entry of the whole dump, so a mounted view
  // must have no other opacity ahead of the label's.
  return at < 0 ? 1.0 : dump.mid(at + 8).section(QRegularExpression("[ \n]"), 0, 0).toDouble();
}

TEST_F(Present, AHeldButtonDimsAndFadesBackWhenLetGo) {
  int taps = 0;
  mount(VStack({Button(Text("Готово").padding(10), [&] { ++taps; }), Spacer()}), {300, 300});
  const QPointF at = h->find("Готово").frame.center();
  EXPECT_EQ(labelOpacity(*h), 1.0);
  // Press and release are sent separately, since a whole tap would leave no moment at which to
  // look at the held button.
  h->input().press(at);
  h->settle();
  EXPECT_DOUBLE_EQ(labelOpacity(*h), kButtonPressedOpacity) << qPrintable(h->dumpTree());
  h->input().release(at);
  h->settle();
  EXPECT_EQ(taps, 1);
  // Stops partway through the fade: the strict bounds below fail if the label jumps back at once
  // or has not begun to change. The further 300 then lets the fade end.
  h->advance(80);
  const double mid = labelOpacity(*h);
  EXPECT_GT(mid, kButtonPressedOpacity);
  EXPECT_LT(mid, 1.0) << "fading back";
  h->advance(300);
  EXPECT_EQ(labelOpacity(*h), 1.0);

  // A press that wanders off is no tap, and the button stops showing it.
  h->input().press(at);
  h->settle();
  h->input().move(at + QPointF(60, 0));
  h->settle();
  h->advance(300);
  EXPECT_EQ(labelOpacity(*h), 1.0);
  h->input().release(at + QPointF(60, 0));
  // Still 1 from the first press: a release away from the button must not run its action.
  EXPECT_EQ(taps, 1);
}

// A conversation over a list with a reply banner and a sheet: Esc takes one
// step back at a time, the innermost step first.
struct Stepper {
  // Shared by the test and the handlers. Each handler writes its name before it answers, so the
  // log gives the order in which they were asked, including one that declines.
  std::shared_ptr<QStringList> log;
  struct State {
    bool conv = true, banner = true, sheet = false;
  };
  View body(Ctx<State>& c) const {
    auto log = this->log;
    View list = Text("Список").onBack([log] {
      log->append("список");
      return false;  // nothing to go back to: the next handler is asked
    });
    // The banner's handler sits inside the view that carries the conversation's own, which is what
    // makes it the inner step. It clears only the banner, so the next Esc reaches the
    // conversation.
    View conv = VStack({Text("Беседа"), when(c->banner, Text("Ответ").onBack([c, log] {
                                                     log->append("ответ");
                                                     c.set(&State::banner, false);
                                                     return true;
                                                   }))})
                    .onBack([c, log] {
                      log->append("беседа");
                      c.set(&State::conv, false);
                      return true;
                    })
                    .sheet(c.bind(&State::sheet), [] { return Text("Лист"); });
    // A page kept mounted but hidden (as the tab view keeps its tabs) is not asked.
    View hidden = Text("Скрыто").onBack([log] {
                    // Answering true here would swallow Esc, and the entry would show in the log
                    // that the test compares at the end.
                    log->append("скрыто");
                    return true;
                  })
                      .allowsHitTesting(false);
    // The list and the conversation are never mounted together, so the list's handler can be asked
    // only after the conversation has closed. The sheet hangs on the conversation and needs it
    // open.
    return ZStack({hidden, c->conv ? conv : list, Text("Открыть лист").onTap([c] { c.set(&State::sheet, true); })});
  }
};

}  // namespace

TEST_F(Present, EscGoesBackOneStepInnermostFirstAfterTheTopLayer) {
  auto log = std::make_shared<QStringList>();
  mount(View(Stepper{log}), {390, 800});
  ASSERT_TRUE(h->tap("Открыть лист"));
  ASSERT_TRUE(h->find("Лист"));
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Лист")) << "the sheet closes before any view goes back";
  EXPECT_TRUE(log->isEmpty());

  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Ответ"));
  EXPECT_TRUE(h->find("Беседа")) << "the banner inside the conversation goes first";
  // The back key must take the same path as Esc: with the banner gone, the conversation is now the
  // innermost step.
  EXPECT_TRUE(h->key(Qt::Key_Back));
  EXPECT_TRUE(h->find("Список"));
  EXPECT_FALSE(h->dismiss()) << "a handler that declines leaves Esc unhandled";
  // The whole list is compared, so an extra call, another order or an entry from the hidden page
  // would all fail.
  EXPECT_EQ(*log, (QStringList{"ответ", "беседа", "список"}));
}

namespace {

// A screen that presents a cover holding a form and, over the form, a
// dialog laid as an ordinary view (as confirmations are); a notice lies
// above everything, as the toast does.
struct Noticed {
  std::shared_ptr<QString> notice;
  struct State {
    bool cover = false, dialog = false;
    QString text;
    int taps = 0;
  };
  View body(Ctx<State>& c) const {
    auto notice = this->notice;
    return VStack({Text("Под обложкой " + QString::number(c->taps)).onTap([c] { c.update([](State& s) { ++s.taps; }); }),
                   Text("Открыть").onTap([c] { c.set(&State::cover, true); })})
        .fullScreenCover(c.bind(&State::cover),
                         [c] {
                           // The dialog is a sibling after the form in the stack, so it lies over
                           // the form but adds no presented layer. Esc can find it only through
                           // its back handler, which must be asked before the cover is closed.
                           return ZStack({VStack({Text("Обложка"), TextField(c.bind(&State::text), {.hint = "Поле"}),
                                                  Text("Ввод: " + c->text),
                                                  Text("Спросить").onTap([c] { c.set(&State::dialog, true); })}),
                                          when(c->dialog, Text("Удалить?")
                                                              .padding(40)
                                                              .background(Rectangle().fill(QColor(Qt::darkGray)))
                                                              .onBack([c] {
                                                                c.set(&State::dialog, false);
                                                                return true;
                                                              }))});
                         })
        .aboveAll([notice](bool covered) {
          // The suffix shows which value of covered the layer was built with, so the test can tell
          // a notice over the bare screen from one over a cover. An empty notice adds no text.
          return VStack({Spacer(), when(!notice->isEmpty(), Text(*notice + (covered ? " над обложкой" : " внизу")).id("notice"))});
        });
  }
};

}  // namespace

TEST_F(Present, ALayerAboveAllStaysOnTopOnceAndTakesNoInput) {
  auto notice = std::make_shared<QString>("Сохранено");
  mount(View(Noticed{notice}), {390, 800});
  EXPECT_TRUE(h->find("Сохранено внизу"));
  // Taps reach what lies under it.
  ASSERT_TRUE(h->tap("Под обложкой 0"));
  EXPECT_TRUE(h->find("Под обложкой 1"));

  ASSERT_TRUE(h->tap("Открыть"));
  h->settle();
  // Exactly one: the notice must move above the new layer, not be drawn once for the screen and
  // again for the cover.
  EXPECT_EQ(h->findAll("Сохранено над обложкой").size(), 1u) << qPrintable(h->dumpTree());
  EXPECT_FALSE(h->find("Сохранено внизу"));
  const QString dump = h->dumpTree();
  // The dump's order is read as paint order, so a later position means drawn on top.
  EXPECT_GT(dump.indexOf("Сохранено над обложкой"), dump.indexOf("Обложка")) << "painted under the cover";
  // The cover is still the top layer: its field takes Tab and typing.
  EXPECT_TRUE(h->key(Qt::Key_Tab));
  h->type("да");
  EXPECT_TRUE(h->find("Ввод: да"));
  // A layer presented after the notice still lies under it.
  presentMenu(h->tree(), {{.title = "Пункт"}}, {10, 10});
  h->settle();
  const QString withMenu = h->dumpTree();
  EXPECT_GT(withMenu.indexOf("Сохранено над обложкой"), withMenu.indexOf("Пункт"));
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Пункт"));
  EXPECT_TRUE(h->find("Обложка")) << "Esc closes the menu, not the notice";
}

TEST_F(Present, EscClosesADialogLaidOverACoverBeforeTheCover) {
  // An empty notice shows nothing, so only the cover and its dialog take part here.
  auto notice = std::make_shared<QString>();
  mount(View(Noticed{notice}), {390, 800});
  ASSERT_TRUE(h->tap("Открыть"));
  ASSERT_TRUE(h->tap("Спросить"));
  ASSERT_TRUE(h->find("Удалить?"));
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Удалить?"));
  EXPECT_TRUE(h->find("Обложка")) << "Esc closed the whole cover under the dialog";
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Обложка"));
  EXPECT_FALSE(h->dismiss());
}

namespace {

// A sheet reaches the window's bottom edge, under the home indicator's safe
// area, with its background: nothing of the screen behind shows below it.
TEST_F(Present, ASheetFillsTheBottomSafeArea) {
  struct Host {
    struct State {
      bool open = true;
    };
    View body(Ctx<State>& c) const {
      // Presented from inside the safe area, as screens present their sheets.
      return ZStack({Rectangle().fill(QColor(Qt::red)).ignoresSafeArea(), VStack({Text("Экран").sheet(c.bind(&State::open), [] {
        return VStack({Text("Лист"), Spacer()})
            .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
            .background(Rectangle().fill(QColor(0x2C, 0x2C, 0x2E)).ignoresSafeArea());
      }, {.detents = {Detent::fixed(380)}}), Spacer()})});
    }
  };
  // Mounted with a phone's window settings instead of a bare size, since the test needs a bottom
  // safe area for the sheet to fill.
  mountWith(View(Host{}), testsupport::phone());
  h->settle();
  const QImage img = h->image();
  // Both sides and the middle are sampled, two pixel rows above the bottom. The screen behind is
  // red, so a strip the sheet leaves open there would differ from its grey.
  for (int x : {4, img.width() / 2, img.width() - 4}) {
    const QColor bottom = img.pixelColor(x, img.height() - 2);
    EXPECT_EQ(bottom, QColor(0x2C, 0x2C, 0x2E)) << "at the window's bottom edge, x " << x << ": " << qPrintable(bottom.name());
  }
  // Confirms that the sheet itself is up, so the colour was not read from a window without one.
  EXPECT_TRUE(shows("Лист"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/sheet-bottom-safe-area.png");
}

}  // namespace
