// The chat list with 20 000 conversations and a conversation with 20 000
// messages (a server gone wrong, or a hostile one) at 390 x 844 points, 2x:
// opened to the answer's rows painted, with the process's memory beside it,
// and scrolled half a screen per frame.
//
//   build/bin/bench_chats --benchmark_filter=20000
#include "chats/ChatList.h"
#include "chats/ConvScreen.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "support/BigStandin.h"

namespace {

const QString kChatsPath = QStringLiteral("^/api/mod/dm$");

// The list is the view model's: each open starts from none, as on sign-in,
// and the threads come with the answer read while the screen shows.
ui::View chatList(benchbig::GrownWorld& w) {
  w.vm->tab.set(core::tabs::chats);
  w.vm->threads.set({});
  w.vm->close();  // reads the conversations again
  return chats::ChatsScreen{[] {}, [] {}, nullptr};
}

// The answer's threads are in the view model (the groups' small answer
// shows rows before them).
bool threadsTaken(benchbig::GrownWorld& w) { return w.vm->threads().size() >= benchbig::kItems; }

void BM_ChatList20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kChatsPath, chatList, QStringLiteral("ChatRow"), threadsTaken);
}
BENCHMARK(BM_ChatList20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChatList20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kChatsPath, chatList, QStringLiteral("ChatRow"), -1, threadsTaken);
}
BENCHMARK(BM_ChatList20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The stand-in's conversation with Анна Кузнецова.
const QString kConvPath = QStringLiteral("^/api/mod/dm/aN8xK2pQr5Lm$");
const core::Conv kConv = core::Conv::dm(QStringLiteral("aN8xK2pQr5Lm"));

// Opened as from the list: a conversation not read before, its history
// asked for by the view model.
ui::View conversation(benchbig::GrownWorld& w) {
  w.vm->convs.erase(kConv.key());
  w.vm->open(kConv);
  return ui::ZStack({ui::Rectangle().fill(core::P::chatBg()), chats::ConvScreen{kConv, w.vm->st(kConv)}});
}

void BM_Conversation20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kConvPath, conversation, QStringLiteral("MessageRow"));
}
BENCHMARK(BM_Conversation20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Up through the history, from the newest message where it opens.
void BM_Conversation20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kConvPath, conversation, QStringLiteral("MessageRow"), 1);
}
BENCHMARK(BM_Conversation20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
