// Text laid out on the main thread and drawn on the paint thread, a thread of
// the global pool. The pool ends its threads when it likes (over its limit,
// on waitForDone), and a thread's font engines and FreeType faces end with
// it: Qt keeps both per thread. Whatever the main thread keeps (text
// layouts, the inputs' layouts) must therefore never come to depend on the
// thread that painted it, or the next frame after that thread ended draws
// with a closed face.
#include <QDir>
#include <QThreadPool>
#include <thread>

#include "Fixture.h"
#include "ui/Font.h"
#include "ui/Frame.h"

namespace ui {
void dropTextLayouts();                // Text.cpp
void setTextDrawsLayouts(bool on);     // Text.cpp
}

namespace uitest {
namespace {

// Texts of every kind the layer draws: one script and several, coloured and
// styled runs, emoji, tabular figures, cut and wrapped lines, an input with
// the caret and one with a hint.
View texts(int round, Binding<QString> field, Binding<bool> focused) {
  const QString n = QString::number(round);
  auto coloured = Text("Анна ").foreground(QColor(0xE5, 0x39, 0x35)).weight(Weight::Semibold) +
                  Text("пишет в группу " + n).foreground(QColor(0x1E, 0x88, 0xE5)) + Text(" ok 👍🏽");
  FieldOpts plain;
  plain.hint = "Сообщение " + n;
  FieldOpts multi;
  multi.multiline = true;
  multi.focused = focused;
  return VStack({.spacing = 4, .align = HGuide::Leading},
                {
                    Text("Привет " + n),
                    Text("Привет, world " + n + " — 12:45"),
                    coloured,
                    Text(QString::fromUtf8("Семья 👨‍👩‍👧 и ❤️ ") + n).font(Font::system(15)),
                    Text("Счёт " + n + "0 519").monospacedDigit(),
                    Text("Очень длинная строка, которая не помещается в одну линию и обрезается " + n).lineLimit(1),
                    Text("Текст в несколько строк: слова переносятся по ширине окна, раунд " + n).frame({.width = 150}),
                    (Text("ссылка ").underline() + Text("зачёркнуто").strikethrough() + Text(" фон").highlight(QColor(255, 235, 59)))
                        .font(Font::system(13)),
                    TextField(field, multi).frame({.width = 200}),
                    TextField(Binding<QString>::constant(QString()), plain).frame({.width = 200}),
                })
      .padding(8);
}

// A focused text field's state, bound for the screen of texts, and the
// window both tests paint it in.
struct TypedField {
  explicit TypedField(QString text) : typed(std::move(text)) {}
  TypedField(const TypedField&) = delete;
  QString typed;
  bool focused = true;
  Binding<QString> field{[this] { return typed; }, [this](QString v) { typed = std::move(v); }};
  Binding<bool> focus{[this] { return focused; }, [this](bool v) { focused = v; }};
  static Harness::Options options() { return testsupport::window({{320, 480}, 2}); }
};

// Pictures of the texts taken over many rounds, each painted on the pool
// after the pool's threads ended, must equal the same texts painted on the
// main thread. Each round lays the texts out afresh on the main thread (new
// texts, forgotten layouts, another size) before the pool paints them.
TEST(PaintThreadText, SurvivesThePoolEndingItsThreads) {
  TypedField f("Черновик draft 1");
  Harness h(texts(0, f.field, f.focus), f.options());
  for (int round = 0; round < 24; ++round) {
    f.typed = QStringLiteral("Черновик draft %1\nвторая строка").arg(round);
    h.setRoot(texts(round, f.field, f.focus));
    if (round % 3 == 1) dropTextLayouts();  // the texts' layouts made again, at the next use
    if (round % 4 == 2) h.resize({300 + double(round), 480});
    const QImage painted = h.image();  // painted on a pool thread
    // The pool ends every thread it has (as it may at any time); the main
    // thread then lays the same texts out again and reads them.
    settleThreadPool();
    EXPECT_TRUE(h.find("Привет " + QString::number(round))) << round;
    EXPECT_FALSE(h.dumpTree().isEmpty());
    const QImage again = h.image();  // on a thread the pool starts afresh
    settleThreadPool();
    setPaintOn(PaintOn::Caller);
    const QImage here = h.image();
    setPaintOn(PaintOn::Pool);
    ASSERT_EQ(differingPixels(painted, here), 0) << "round " << round << ": the pool drew otherwise than the main thread";
    ASSERT_EQ(differingPixels(again, here), 0) << "round " << round << ": drawn otherwise after the pool's threads ended";
  }
}

// At start-up a thread beside the main one settles the font database's
// shared lists (every face, the fallback families) and ends. Texts laid out
// afterwards, drawn on the pool and on the main thread, come out exactly as
// the main thread draws them: nothing that thread made is left in use.
TEST(PaintThreadText, FontListsSettledOnAThreadThatEndedDrawTheSame) {
  std::thread([] { fonts::settleFallbacks(); }).join();
  TypedField f("Черновик");
  Harness h(texts(0, f.field, f.focus), f.options());
  const QImage painted = h.image();  // on a pool thread
  ui::settleThreadPool();
  setPaintOn(PaintOn::Caller);
  const QImage here = h.image();
  setPaintOn(PaintOn::Pool);
  EXPECT_TRUE(h.find("Привет 0"));
  EXPECT_EQ(differingPixels(painted, here), 0);
}

// The paint thread draws the glyph runs the main thread took from a text's
// layout, and the backgrounds and lines Qt drew for it: the picture must be
// the one Qt draws of the layout itself, pixel for pixel, at any scale,
// alignment and position.
TEST(PaintThreadText, GlyphRunsDrawWhatQtDrawsOfTheLayout) {
  const QColor yellow(255, 235, 59), blue(0x1E, 0x88, 0xE5);
  const LinearGradient gradient{{{0, QColor(Qt::red)}, {1, QColor(Qt::blue)}}};
  struct Case {
    const char* name;
    View text;
  };
  const Case cases[] = {
      {"plain", Text("Привет, world 12:45")},
      {"coloured runs", Text("Анна ").foreground(QColor(0xE5, 0x39, 0x35)).weight(Weight::Semibold) +
                            Text("пишет в группу").foreground(blue) + Text(" ok 👍🏽")},
      {"emoji", Text(QString::fromUtf8("Семья 👨‍👩‍👧 и ❤️ 🇷🇺 конец")).font(Font::system(15))},
      {"tabular figures", Text("Счёт 10 519 и 111").monospacedDigit()},
      {"cut", (Text("Красный длинный ").foreground(QColor(Qt::red)) + Text("синий очень длинный текст").foreground(blue))
                  .lineLimit(1)
                  .frame({.width = 140})},
      {"scaled down", Text("Уменьшается до минимума масштаба").minimumScaleFactor(0.5).lineLimit(1).frame({.width = 120})},
      {"centred", Text("Текст в несколько строк: по центру, слова переносятся")
                      .multilineTextAlignment(HGuide::Center)
                      .frame({.width = 111.3})},
      {"trailing", Text("Текст в несколько строк: справа, слова переносятся")
                       .multilineTextAlignment(HGuide::Trailing)
                       .frame({.width = 150})},
      {"line spacing", Text("строка\nвторая строка\nтретья").lineSpacing(6)},
      {"gradient", Text("Градиентный текст").font(Font::system(22, Weight::Bold)).foreground(gradient)},
      {"gradient lines", (Text("Градиент ").underline() + Text("зачёркнут").strikethrough())
                             .font(Font::system(20))
                             .foreground(gradient)},
      {"underline, strike, background", (Text("ссылка ").underline() + Text("зачёркнуто").strikethrough() +
                                         Text(" фон").highlight(yellow) + Text(" обычный"))
                                            .font(Font::system(13))},
      {"spaced underline", Text("Разрядка букв").kerning(1.5).underline()},
      {"background over lines", (Text("начало ") + Text("выделено на две строки текста тут").highlight(yellow) +
                                 Text(" конец"))
                                    .frame({.width = 120})},
      {"backgrounds side by side", Text("один").highlight(QColor(255, 0, 0)) + Text("два").highlight(QColor(0, 255, 0)) +
                                       Text(" три").highlight(QColor(0, 0, 255))},
      {"link over lines", (Text("Начало и ") + Text("ссылка которая переносится на следующую строку").underline().foreground(blue) +
                           Text(" конец."))
                              .frame({.width = 140})},
      {"trailing background", (Text("справа ") + Text("с фоном и подчёркнутый").highlight(yellow).underline())
                                  .multilineTextAlignment(HGuide::Trailing)
                                  .frame({.width = 130})},
      {"italic", Text("курсив подчёркнут fj").italic().underline().highlight(QColor(220, 220, 220))},
      {"right to left", (Text(QString::fromUtf8("Слово ")) + Text(QString::fromUtf8("שלום עולם")).highlight(yellow).underline() +
                         Text(QString::fromUtf8(" and مرحبا بالعالم")))
                            .frame({.width = 150})},
      {"monospaced", Text("int main() { return 0; }").font(Font::system(14, Weight::Regular, Design::Monospaced)).underline()},
      {"long word", Text("Оченьоченьдлинноесловобезпробеловкотороепереноситсягдепридётся").underline().frame({.width = 120})},
      {"cut underline", (Text("Обрезается ") + Text("подчёркнутая длинная часть текста").underline()).lineLimit(1).frame({.width = 140})},
  };
  setPaintOn(PaintOn::Caller);  // Qt's own drawing of a layout belongs to the thread that made it
  for (double scale : {1.0, 1.5, 2.0, 3.0}) {
    for (const Case& c : cases) {
      const testsupport::Window w{{260, 120}, scale};
      auto picture = [&](bool layouts) {
        setTextDrawsLayouts(layouts);
        QImage img = testsupport::harnessIn(c.text.padding(7.3), w)->image();
        setTextDrawsLayouts(false);
        return img;
      };
      const QImage runs = picture(false), qt = picture(true);
      const int differ = differingPixels(runs, qt);
      EXPECT_EQ(differ, 0) << c.name << " at " << scale << "x";
      if (differ) {
        QDir().mkpath(KELVO_TEST_OUT);
        runs.save(QStringLiteral(KELVO_TEST_OUT "/glyph-runs-%1-%2-got.png").arg(c.name).arg(scale));
        qt.save(QStringLiteral(KELVO_TEST_OUT "/glyph-runs-%1-%2-want.png").arg(c.name).arg(scale));
      }
    }
  }
  setPaintOn(PaintOn::Pool);
}

}  // namespace
}  // namespace uitest
