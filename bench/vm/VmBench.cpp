// What a poll of the open conversation costs: the merge alone, and a whole
// poll round (reply bytes → JSON → models → merge → state) through the view
// model against a scripted transport.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "async/Clock.h"
#include "async/Executor.h"
#include "core/AppVm.h"
#include "core/ConvState.h"
#include "core/FakeTransport.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"

namespace {

// Every field is fixed or computed from `id`, so two calls with the same id build equal objects;
// the benchmarks of repeated messages rely on this. `ts` grows by one with each id, which keeps
// time order and id order the same.
QJsonObject message(qint64 id) {
  return QJsonObject{
      {"id", id},
      {"ts", 1'760'000'000 + id},
      {"kind", "text"},
      {"text", QString("Сообщение номер %1, немного текста для веса").arg(id)},
      {"by", "Анна Кузнецова"},
      {"apub", "aN8xK2pQr5Lm"},
      {"avatar", "1"},
      {"rx", QJsonObject{{"heart", QJsonObject{{"n", 2}, {"me", false}}}}},
  };
}

// Both ends are included: recs(601, 650) gives 50 records, and a `from` above `to` gives an empty
// list.
QList<core::Rec> recs(qint64 from, qint64 to) {
  QList<core::Rec> out;
  for (qint64 i = from; i <= to; ++i) out << core::Rec(message(i));
  return out;
}

// The history goes through merge() itself, so the benchmarks start from a list in the form that
// merge leaves behind.
QList<core::Msg> held600() {
  core::ConvState s;
  s.merge(recs(1, 600));
  return s.msgs();
}

void BM_MergeNew50(benchmark::State& state) {
  const QList<core::Msg> base = held600();
  const QList<core::Rec> fresh = recs(601, 650);
  core::ConvState s;
  for (auto _ : state) {
    state.PauseTiming();
    // Put back before each run, untimed: otherwise from the second run on ids 601 to 650 would
    // already be held, and the merge would no longer be of new messages.
    s.msgs.set(base);
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.merge(fresh));
  }
}
BENCHMARK(BM_MergeNew50)->Unit(benchmark::kMicrosecond);

void BM_MergeUnchanged50(benchmark::State& state) {
  core::ConvState s;
  s.msgs.set(held600());
  // The last fifty of the 600 held, rebuilt with the same content.
  const QList<core::Rec> again = recs(551, 600);
  for (auto _ : state) benchmark::DoNotOptimize(s.merge(again));
}
BENCHMARK(BM_MergeUnchanged50)->Unit(benchmark::kMicrosecond);

// A signed-in view model whose transport answers the conversation poll with
// the given bytes.
struct PollRig {
  async::VirtualClock clock;
  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  core::Net net;
  platform::MemSettings settings;
  platform::TokenVault vault{std::make_shared<platform::MemSecretStore>()};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;
  QByteArray reply;
  const core::Conv conv = core::Conv::dm("p1");

  PollRig() {
    async::setClock(&clock);
    net.configure({"h0", "h1", "h2", "h3"}, fake);
    net.setToken("tok");
    // `reply` is read at each request, not when the handler is set, so a benchmark can fill it
    // after the rig is built.
    fake->onRequest([this](const core::HttpRequest&) { return core::HttpResponse::answer(200, reply); });
    vm = std::make_unique<core::AppVm>(prefs, net);
    vm->authed.set(true);
  }
  ~PollRig() {
    // The view model goes first, while the prefs and net it was given still exist; the executor is
    // then drained, and the clock is uninstalled before the member it points to is destroyed.
    vm.reset();
    async::drain();
    async::setClock(nullptr);
  }
  void poll() {
    auto t = vm->pollConv(conv);
    while (!t.done()) async::drain();
    fake->clear();
  }
};

QByteArray pollReply(qint64 from, qint64 to, qint64 seq) {
  QJsonArray items;
  for (qint64 i = from; i <= to; ++i) items.append(message(i));
  return QJsonDocument(QJsonObject{{"items", items}, {"seq", seq}, {"typing", QJsonArray{}}, {"peer_read", 600}})
      .toJson(QJsonDocument::Compact);
}

void BM_PollRoundNew50(benchmark::State& state) {
  PollRig rig;
  const QList<core::Msg> base = held600();
  rig.reply = pollReply(601, 650, 650);
  auto s = rig.vm->st(rig.conv);
  for (auto _ : state) {
    state.PauseTiming();
    s->msgs.set(base);
    // Reset along with the messages, so each round starts at 600 and the reply's 650 is ahead of
    // it.
    s->seq = 600;
    s->loaded = true;
    state.ResumeTiming();
    rig.poll();
  }
  state.counters["held"] = double(s->msgs().size());
}
BENCHMARK(BM_PollRoundNew50)->Unit(benchmark::kMicrosecond);

void BM_PollRoundNothingNew(benchmark::State& state) {
  PollRig rig;
  // With `from` above `to` the loop in pollReply adds nothing: the items are empty and seq equals
  // the one held.
  rig.reply = pollReply(1, 0, 600);
  auto s = rig.vm->st(rig.conv);
  s->msgs.set(held600());
  s->seq = 600;
  s->loaded = true;
  for (auto _ : state) rig.poll();
}
BENCHMARK(BM_PollRoundNothingNew)->Unit(benchmark::kMicrosecond);

void BM_PollRoundRepeats50(benchmark::State& state) {
  PollRig rig;
  rig.reply = pollReply(551, 600, 600);
  auto s = rig.vm->st(rig.conv);
  s->msgs.set(held600());
  s->seq = 600;
  s->loaded = true;
  for (auto _ : state) rig.poll();
}
BENCHMARK(BM_PollRoundRepeats50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
