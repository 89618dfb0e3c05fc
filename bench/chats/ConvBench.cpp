// What users feel of an open conversation of 600 messages of mixed kinds
// (texts short and long with entities, replies, forwards, reactions, bot
// keyboards, link previews, reminders, stickers, photos, voice notes, round
// videos, cards, gifts, transfers, service lines): the first frame of the
// screen, a frame after a new message arrived, and scrolling by one screen
// per frame. Frame figures are build + layout + paint at 390 x 844 points, 2x.
//
//   build-*/bin/bench_chats --benchmark_filter=Conversation
#include <QJsonArray>
#include <QJsonObject>

#include "BenchWorld.h"
#include "async/Clock.h"
#include "chats/ConvScreen.h"
#include "core/Palette.h"
#include "ui/Frame.h"
#include "ui/Input.h"

namespace {

using namespace benchframes;
constexpr qint64 kNow = 1'760'000'000;

const QString kWords[] = {"привет", "как", "дела", "сегодня", "вечером", "созвонимся", "музыка", "подарок",
                          "канал", "новости", "🙂", "отлично", "посмотри", "это", "ссылку", "завтра"};
const QString kPeople[] = {"aN8xK2pQr5Lm", "mK4tR7vB2nHs", "oL7vB1nM4qWe", "pL1kJ4hG7fDs", "me"};
const QString kNames[] = {"Анна Кузнецова", "Михаил Орлов", "Ольга Соколова", "Полина Егорова", "Дмитрий Волков"};

QString sentence(int seed, int words) {
  QString s;
  for (int i = 0; i < words; ++i) s += (i ? " " : "") + kWords[(seed * 7 + i * 13) % 16];
  return s;
}

// Message i of the conversation: mostly texts, every kind now and then.
QJsonObject message(int i) {
  const int who = (i / 3) % 5;  // runs of three by one author
  QJsonObject o{{"id", i + 1},
                {"ts", kNow - (600 - i) * 97},
                {"kind", "text"},
                {"by", kNames[who]},
                {"apub", kPeople[who]},
                {"avatar", who % 2 ? "1" : ""},
                {"mine", who == 4}};
  const QString text = sentence(i, 2 + (i * 5) % 23);
  o.insert("text", text);
  switch (i % 20) {
    case 1: o.insert("rep", QJsonObject{{"id", std::max(1, i - 4)}, {"by", kNames[(who + 1) % 5]}, {"text", sentence(i + 1, 6)}}); break;
    case 2: o.insert("rx", QJsonObject{{"heart", QJsonObject{{"n", 3}, {"me", true}}}, {"fire", QJsonObject{{"n", 1}}}}); break;
    case 3: o.insert("kind", "sticker"); o.insert("sticker", "love"); o.insert("text", ""); break;
    case 4: o.insert("kind", "media");
            o.insert("att", QJsonObject{{"id", QStringLiteral("a%1").arg(i)}, {"t", "photo"}, {"w", 1600}, {"h", 1067}, {"th", true}});
            break;
    case 5: o.insert("ents", QJsonArray{QJsonObject{{"t", "b"}, {"o", 0}, {"l", 3}}, QJsonObject{{"t", "c"}, {"o", 4}, {"l", 4}}}); break;
    case 6: o.insert("kind", "voice"); o.insert("text", "");
            o.insert("voice", QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"dur", 9}, {"pk", "3579bdfhjlnprtvxzxvtrpnljhfdb97531357bdf"}});
            break;
    case 7: o.insert("fwd", QJsonObject{{"by", kNames[(who + 2) % 5]}}); break;
    case 8: o.insert("kind", "video"); o.insert("text", ""); o.insert("video", QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"dur", 12}}); break;
    case 9: o.insert("text", "Смотри https://example.org/" + QString::number(i));
            o.insert("preview", QJsonObject{{"url", "https://example.org/" + QString::number(i)}, {"site", "example.org"},
                                            {"title", "Страница " + QString::number(i)}, {"desc", sentence(i, 12)}});
            break;
    case 10: o.insert("kind", "remind"); o.insert("text", "Созвон в 15:00"); break;
    case 11: o.insert("kb", QJsonArray{QJsonArray{QJsonObject{{"t", "Обновить"}, {"d", "r"}}, QJsonObject{{"t", "Неделя"}, {"d", "w"}}},
                                       QJsonArray{QJsonObject{{"t", "Карта"}, {"u", "https://example.org/map"}}}});
             break;
    case 12: o.insert("kind", "ustk"); o.insert("text", ""); o.insert("stk", QJsonObject{{"id", "bear_ok"}}); break;
    case 13: o.insert("kind", "card"); o.insert("card", QJsonObject{{"pub", kPeople[(who + 1) % 4]}}); break;
    case 14: o.insert("kind", "gift"); o.insert("text", ""); o.insert("gift", QJsonObject{{"name", "Роза"}, {"gid", "rose"}}); break;
    case 15: o.insert("kind", "tsyu"); o.insert("text", ""); o.insert("amt", 150); o.insert("cur", "ЦЮ"); break;
    case 16: o.insert("kind", "system"); o.insert("text", "Анна Кузнецова добавил(а) Михаила Орлова"); o.insert("apub", ""); break;
    case 17: o.insert("tome", true); o.insert("text", "@dima_volkov " + text); break;
    case 18: o.insert("edited", true); break;
    default: break;
  }
  return o;
}

// A signed-in view model with a group conversation of 600 messages open.
struct World : chatsbench::VmWorld {
  core::Conv conv = core::Conv::grp("gBench");
  std::shared_ptr<core::ConvState> s;

  World() : VmWorld("me", "Дмитрий Волков") {
    vm->cur = conv;
    s = vm->st(conv);
    QList<core::Rec> items;
    for (int i = 0; i < 600; ++i) items << core::Rec(message(i));
    s->merge(items);
    s->scrollTick = 1;
  }
  ui::View screen() {
    return ui::ZStack({ui::Rectangle().fill(core::P::chatBg()), chats::ConvScreen{conv, s}});
  }
};

std::unique_ptr<ui::Tree> mounted(World& w, benchframes::Canvas& img) { return chatsbench::mounted(w.screen(), w.env(), img); }

// The timed work of one frame, kept out of line so that a profiler can
// count it apart from the set-up (valgrind --toggle-collect='*timedStep*').
template <class F>
[[gnu::noinline]] void timedStep(F&& f) {
  f();
}

// Clip layers made per timed frame (each is cleared, painted and masked).
struct LayersPerFrame {
  benchmark::State& st;
  quint64 before = ui::clipLayersMade();
  ~LayersPerFrame() {
    if (st.iterations() > 0)
      st.counters["clip_layers"] = double(ui::clipLayersMade() - before) / double(st.iterations());
  }
};

// Opening the conversation: the screen built, the list laid out from its
// end (rows measured as they come into view) and painted.
void BM_Conversation600_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  timeScreenFirstFrames(st, img, [&] {
    std::unique_ptr<ui::Tree> t;
    timedStep([&] { t = std::make_unique<ui::Tree>(w.screen(), w.env()); });
    return t;
  });
}
BENCHMARK(BM_Conversation600_FirstFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// A message arrives while the list is at its end: the state changes, the
// screen rebuilds its rows, the list stays at the end and is painted.
void BM_Conversation600_NewMessage(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  auto tree = mounted(w, img);
  int n = 600;
  LayersPerFrame layers{st};
  timeFrames(st, [&] {
    timedStep([&] {
      ++n;
      w.s->merge({core::Rec(message(n))});
      w.s->bumpScroll();
      frame(*tree, img);
      async::drain();
      frame(*tree, img);
    });
  });
}
BENCHMARK(BM_Conversation600_NewMessage)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The wheel moves the list `screens` per frame, up to the start and back
// (up first: the list opens at its end).
void scrolling(benchmark::State& st, double screens) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  auto tree = mounted(w, img);
  LayersPerFrame layers{st};
  wheelScreens(st, *tree, img, {195, 422}, 1, screens);
}

void BM_Conversation600_ScreenPerFrame(benchmark::State& st) { scrolling(st, 1); }
BENCHMARK(BM_Conversation600_ScreenPerFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_Conversation600_QuarterScreen(benchmark::State& st) { scrolling(st, 0.25); }
BENCHMARK(BM_Conversation600_QuarterScreen)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The conversation shown and left alone for 20 s.
void BM_Conversation600_Idle20s(benchmark::State& st) {
  chatsbench::ensureApp();
  World w;
  chatsbench::idleWindow(st, [&w] { return w.screen(); }, w.env());
}
BENCHMARK(BM_Conversation600_Idle20s)->Unit(benchmark::kSecond)->Iterations(1);

// The composer focused by a click, as a user starts typing.
std::unique_ptr<ui::Input> typingInto(ui::Tree& t, Canvas& img) {
  auto in = std::make_unique<ui::Input>(t);
  const QPointF field(160, kWin.h - 31);  // the composer's field, above the bottom edge
  in->press(field);
  in->release(field);
  frame(t, img);
  return in;
}

// The conversation drawn once, with the composer focused by a click.
struct Typing {
  async::ScopedVirtualClock vc;
  World w;
  Canvas img;
  std::unique_ptr<ui::Tree> tree;
  std::unique_ptr<ui::Input> in;
  explicit Typing(benchmark::State& st) : img(canvas(st)) {
    tree = mounted(w, img);
    in = typingInto(*tree, img);
    ready = typesIntoTheComposer(st);
  }
  void type(const QString& text) {
    for (QChar ch : text) in->key(Qt::Key_A, {}, QString(ch));
  }
  // Empties the composer and draws it so.
  void clear() {
    in->key(Qt::Key_A, Qt::ControlModifier, QString());
    in->key(Qt::Key_Backspace, {}, QString());
    frame(*tree, img);
  }
  bool ready = false;

 private:
  // Checked once: a letter typed lands in the composer and is drawn there
  // (a focus elsewhere types nothing, and the frame timed is an idle one).
  bool typesIntoTheComposer(benchmark::State& st) {
    const QImage before = lastImage()->copy();
    type(QStringLiteral("Ж"));
    frame(*tree, img);
    const ui::Node* field = tree->focused();
    const bool typed = field && field->elem && field->elem->text() == QStringLiteral("Ж");
    // The field's row at the bottom of the window changed with it.
    const int rowTop = int((kWin.h - 60) * kScale);
    const QRect row(0, rowTop, before.width(), before.height() - rowTop);
    const bool drawn = lastImage()->copy(row) != before.copy(row);
    in->key(Qt::Key_Backspace, {}, QString());
    frame(*tree, img);
    if (typed && drawn) return true;
    st.SkipWithError(typed ? "the typed letter was not drawn" : "the composer did not take the typed letter");
    return false;
  }
};

// One character typed per timed frame into the composer with the
// conversation open (`nth` gives the n-th): the field, the typing signal,
// the mention check and the frame. The field is emptied every 40
// characters, off the clock.
template <class Nth>
void typingFrames(benchmark::State& st, Nth nth) {
  chatsbench::ensureApp();
  Typing t(st);
  if (!t.ready) return;
  int n = 0;
  timeFrames(
      st,
      [&] {
        const QString ch = nth(++n);
        t.in->key(ch == u" " ? Qt::Key_Space : Qt::Key_A, {}, ch);
        frame(*t.tree, t.img);
      },
      [&] {
        async::drain();
        if (n % 40 == 0) t.clear();
      });
}

// The first letters of the words, an emoji among them, and a space now and
// then.
void BM_Conversation600_TypeCharacter(benchmark::State& st) {
  typingFrames(st, [](int n) {
    if (n % 7 == 0) return QStringLiteral(" ");
    const QString& word = kWords[n % 16];
    // One key gives one character: the whole emoji, never half of it.
    return word.left(word.at(0).isHighSurrogate() ? 2 : 1);
  });
}
BENCHMARK(BM_Conversation600_TypeCharacter)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The same letter again and again.
void BM_Conversation600_TypedCharacter(benchmark::State& st) {
  typingFrames(st, [](int) { return QStringLiteral("а"); });
}
BENCHMARK(BM_Conversation600_TypedCharacter)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One own send: Enter, the pending copy in the list and the frame that
// starts the glide to it; the answer and the glide run off the clock.
void BM_Conversation600_OwnSend(benchmark::State& st) {
  chatsbench::ensureApp();
  Typing t(st);
  if (!t.ready) return;
  t.type(QStringLiteral("привет"));
  timeFrames(
      st,
      [&] {
        timedStep([&] {
          t.in->key(Qt::Key_Return, {}, QStringLiteral("\r"));
          frame(*t.tree, t.img);
        });
      },
      [&] {
        async::drain();
        for (int i = 0; i < 20; ++i) {
          t.vc->advance(16);
          async::drain();
          frame(*t.tree, t.img);
        }
        t.type(QStringLiteral("привет"));
      });
}
BENCHMARK(BM_Conversation600_OwnSend)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
