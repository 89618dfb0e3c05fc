#include "settings/PrivacyScreen.h"

#include <QJsonObject>
#include <algorithm>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Forms.h"

namespace settings {

using namespace ui;
namespace P = core::P;

namespace {

using Options = std::vector<std::pair<QString, QString>>;

const Options& three() {
  static const Options o{{"all", "Все"}, {"contacts", "Мои контакты"}, {"none", "Никто"}};
  return o;
}
const Options& two() {
  static const Options o{{"all", "Все"}, {"contacts", "Только мои контакты"}};
  return o;
}
const Options& storiesOptions() {
  static const Options o{{"1", "Показывать"}, {"0", "Скрыть"}};
  return o;
}

QString orDefault(const QString& v, const char* d) { return v.isEmpty() ? QString::fromUtf8(d) : v; }

using Cx = Ctx<PrivacyScreen::State>;

// Takes an answer when it is the newest one asked for so far.
void take(Cx c, qint64 seq, const core::Rec& r) {
  if (seq <= c->shown) return;
  c.update([&](PrivacyScreen::State& s) {
    s.doc = PrivacyScreen::parse(r);
    s.loaded = true;
    s.shown = seq;
  });
}

qint64 nextSeq(Cx c) {
  const qint64 n = c->sent + 1;
  c.set(&PrivacyScreen::State::sent, n);
  return n;
}

// Loads the document the service holds; says whether it came. A failed
// first load is shown as one, with another try.
async::Task<bool> fetch(Cx c, core::AppVm& vm, qint64 seq, bool quiet = false) {
  auto failed = std::make_shared<QString>();
  auto t = vm.call(QStringLiteral("/api/mod/privacy"), std::nullopt, [failed](const QString& why) { *failed = why; });
  const std::optional<core::Rec> r = co_await t;
  if (r && PrivacyScreen::readable(*r)) {
    take(c, seq, *r);
    co_return true;
  }
  if (r) *failed = core::unreadableText();
  if (!c.alive() || failed->isEmpty() || quiet) co_return false;
  if (c->loaded)
    vm.say(*failed);
  else
    c.set(&PrivacyScreen::State::failed, *failed);
  co_return false;
}

void reload(Cx c, core::AppVm& vm) {
  const qint64 seq = nextSeq(c);
  c.set(&PrivacyScreen::State::failed, QString());
  auto job = async::spawn([c, &vm, seq]() -> async::Task<void> {
    auto t = fetch(c, vm, seq);
    co_await t;
  });
}

// After a lost answer: the document as it is now, and `holds` says from it
// whether the change went through. When it cannot be had either, the screen
// keeps trying in the background (settleLater), so the marks come to show
// what the service holds without the sheet being opened again.
std::function<async::Task<bool>()> settleBy(Cx c, core::AppVm& vm, std::function<bool(const PrivacyScreen::Doc&)> holds) {
  return [c, &vm, holds]() -> async::Task<bool> {
    const qint64 again = nextSeq(c);
    auto f = fetch(c, vm, again, true);
    const bool got = co_await f;
    if (!c.alive()) co_return false;
    if (!got) {
      c.set(&PrivacyScreen::State::resettle, c->resettle + 1);
      co_return false;
    }
    co_return c->shown == again && holds(c->doc);
  };
}

// Tries to load the document a few times, further apart each time, until it
// comes or the screen goes; quiet, for the user already heard of the lost
// answer.
async::Task<void> settleLater(Cx c, core::AppVm& vm) {
  int waitMs = 1000;
  for (int attempt = 0; attempt < 6; ++attempt) {
    const bool slept = co_await async::sleep(waitMs);
    if (!slept || !c.alive()) co_return;
    auto f = fetch(c, vm, nextSeq(c), true);
    const bool got = co_await f;
    if (got || !c.alive()) co_return;
    waitMs *= 2;
  }
}

// Sends one change once. After any failure the screen shows what the
// service holds, never the old mark beside a setting it already applied.
// Each setting is a slot: going back to an earlier value after another one
// went through is a new request, not the replay of the first.
void save(Cx c, core::AppVm& vm, const QString& key, const QString& value) {
  const qint64 seq = nextSeq(c);
  auto job = async::spawn([c, &vm, seq, key, value]() -> async::Task<void> {
    auto check = settleBy(c, vm, [key, value](const PrivacyScreen::Doc& d) { return PrivacyScreen::valueOf(d, key) == value; });
    auto t = vm.callOnce(QStringLiteral("/api/mod/privacy"), QJsonObject{{key, value}}, nullptr, check,
                         QStringLiteral("privacy\n") + key);
    const core::Once o = co_await t;
    if (o.rec) {
      take(c, seq, *o.rec);
    } else if (!o.lost && !o.busy && c.alive()) {
      // Refused or failed: what the service holds, whatever that is now.
      const qint64 again = nextSeq(c);
      auto f = fetch(c, vm, again);
      co_await f;
    }
  });
}

View group(const QString& title, const Options& opts, const QString& cur, std::function<void(QString)> pick) {
  std::vector<View> rows;
  rows.push_back(Text(title).font(Font::system(13)).foreground(P::muted()).padding(Insets{12, 14, 4, 14}));
  for (const auto& [val, label] : opts) {
    const bool on = val == cur;
    rows.push_back(Button(HStack({Text(label).font(Font::system(17)).foreground(P::text()), Spacer(), RadioDot{on}})
                              .padding(Insets{12, 14, 12, 14})
                              .contentShape(Rectangle()),
                          [on, pick, v = val] {
                            if (!on) pick(v);
                          }));
  }
  return VStack({.spacing = 0, .align = HGuide::Leading}, std::move(rows))
      .frame({.maxWidth = inf, .alignment = align::leading})
      .cardBG(16);
}

}  // namespace

View RadioDot::body() const {
  return ZStack({
      Circle().fill(on ? P::blue() : P::card2()).frame(22, 22),
      when(on, Circle().fill(QColor(Qt::white)).frame(8, 8)),
  });
}

QString PrivacyScreen::valueOf(const Doc& d, const QString& key) {
  if (key == u"seen") return d.seen;
  if (key == u"write") return d.write;
  if (key == u"pf") return d.pf;
  if (key == u"stories") return d.stories;
  return {};
}

bool PrivacyScreen::readable(const core::Rec& r) {
  auto offered = [&r](QStringView key, const Options& opts) {
    const QJsonValue::Type t = r.type(key);
    if (t == QJsonValue::Undefined || t == QJsonValue::Null) return true;  // the default
    if (t == QJsonValue::Object || t == QJsonValue::Array) return false;
    const QString v = r.str(key);
    return v.isEmpty() || std::any_of(opts.begin(), opts.end(), [&v](const auto& o) { return o.first == v; });
  };
  if (!offered(u"seen", three()) || !offered(u"write", two()) || !offered(u"pf", three()) ||
      !offered(u"stories", storiesOptions()))
    return false;
  // A document that tells none of the settings tells nothing: its defaults
  // would be drawn as the user's choices.
  if (!r.has(u"seen") && !r.has(u"write") && !r.has(u"pf") && !r.has(u"stories")) return false;
  // A block list given as anything but a list is no empty one.
  return r.listOrAbsent(u"blk");
}

PrivacyScreen::Doc PrivacyScreen::parse(const core::Rec& r) {
  Doc d;
  d.seen = orDefault(r.str(u"seen"), "all");
  d.write = orDefault(r.str(u"write"), "all");
  d.pf = orDefault(r.str(u"pf"), "all");
  d.stories = orDefault(r.str(u"stories"), "0");
  // Someone without a key could not be unblocked: left out.
  for (const core::Rec& b : r.arr(u"blk"))
    if (b.isStr(u"pub") && !b.str(u"pub").isEmpty()) d.blk.append({b.str(u"pub"), b.str(u"name")});
  return d;
}

View PrivacyScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.task([c, &vm]() -> async::Task<void> {
    reload(c, vm);
    co_return;
  });
  c.task(c->resettle, [c, &vm]() -> async::Task<void> {
    if (c->resettle == 0) co_return;
    auto t = settleLater(c, vm);
    co_await t;
  });
  std::vector<View> col;
  if (!c->loaded && !c->failed.isEmpty()) {
    // A failed load says so and offers another try; it never reads as the
    // default settings.
    col.push_back(shell::loadFailed(c->failed, [c, &vm] { reload(c, vm); }).padding(Top, 40));
  } else if (!c->loaded) {
    col.push_back(Text(QStringLiteral("Загрузка…")).font(Font::system(15)).foreground(P::muted()).padding(Top, 40));
  } else {
    const Doc& d = c->doc;
    auto pick = [c, &vm](const char* key) {
      return [c, &vm, key = QString::fromUtf8(key)](QString v) { save(c, vm, key, v); };
    };
    col.push_back(group(QStringLiteral("Кто видит, когда я был(а) в сети"), three(), d.seen, pick("seen")));
    col.push_back(group(QStringLiteral("Кто может мне писать"), two(), d.write, pick("write")));
    col.push_back(group(QStringLiteral("Кто видит моё фото и «о себе»"), three(), d.pf, pick("pf")));
    col.push_back(group(QStringLiteral("Истории контактов и каналов в чатах"), storiesOptions(), d.stories, pick("stories")));
    col.push_back(Text(QStringLiteral("Контакты — те, кого ты добавил(а) или кому уже писал(а). Команда и администрация "
                                      "видят всё всегда."))
                      .font(Font::system(13))
                      .foreground(P::muted())
                      .frame({.maxWidth = inf, .alignment = align::leading}));
    std::vector<View> blk;
    blk.push_back(Text(QStringLiteral("Чёрный список")).font(Font::system(16, Weight::Bold)).foreground(P::text()).padding(14));
    if (d.blk.isEmpty())
      blk.push_back(Text(QStringLiteral("Пока никого")).font(Font::system(14)).foreground(P::muted()).padding(Insets{0, 14, 14, 14}));
    for (const auto& [pub, name] : d.blk) {
      blk.push_back(HStack({
                               Text(name.isEmpty() ? pub : name).font(Font::system(16)).foreground(P::text()).lineLimit(1),
                               Spacer(8),
                               Button(Text(QStringLiteral("Разблокировать"))
                                          .font(Font::system(14, Weight::Semibold))
                                          .foreground(P::blue())
                                          .padding(Insets{7, 14, 7, 14})
                                          .background(Capsule().fill(P::card2())),
                                      [c, &vm, key = pub] {
                                        // A lost answer is settled by the list the service holds,
                                        // which the screen then shows.
                                        auto gone = settleBy(c, vm, [key](const Doc& d) {
                                          return std::none_of(d.blk.begin(), d.blk.end(),
                                                              [&key](const auto& b) { return b.first == key; });
                                        });
                                        vm.blockUser(key, false, [c, &vm] { reload(c, vm); }, gone);
                                      }),
                           })
                        .padding(Insets{10, 14, 10, 14})
                        .id(pub));
    }
    col.push_back(VStack({.spacing = 0, .align = HGuide::Leading}, std::move(blk))
                      .frame({.maxWidth = inf, .alignment = align::leading})
                      .cardBG(16));
  }
  col.push_back(Spacer().frame({.height = 30}));
  return shell::FullSheet{QStringLiteral("Конфиденциальность"), onClose, View(),
                          ScrollView(VStack({.spacing = 14}, std::move(col)).padding(Horizontal, 14))};
}

}  // namespace settings
