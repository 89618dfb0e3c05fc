// The bottom of the channel screen: the composer of those who may post
// (text, up to four attachments, a price with a teaser) and publishing, or
// the reader's subscribe bar.
#include "async/Task.h"
#include "async/Worker.h"
#include "channels/ChannelScreen.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "media/Pick.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
constexpr int kMaxFiles = 4;

View roundIcon(const QString& icon, QColor tint, QColor fill) {
  return View(shell::Ico{icon, 22, tint}).frame(46, 46).background(Circle().fill(fill));
}
}  // namespace

bool ChannelScreen::canSend(const State& s) { return (!s.input.trimmed().isEmpty() || !s.files.isEmpty()) && !s.sending; }

View ChannelScreen::footer(Cx& c, core::AppVm& vm) const {
  const auto& ch = c->feed.ch;
  if (!ch) return EmptyView();
  if (ch->bool_(u"can")) return composer(c, vm);
  const bool sub = ch->bool_(u"sub");
  const ChannelScreen self = *this;
  return Button(Text(sub ? QStringLiteral("Отписаться") : QStringLiteral("Подписаться"))
                    .font(Font::system(16, Weight::Bold))
                    .foreground(sub ? P::red() : P::blue())
                    .frame({.maxWidth = inf})
                    .padding(13)
                    .cardBG(14),
                [c, &vm, self, sub] { self.act(c, vm, {{"act", sub ? "unsub" : "sub"}}); })
      .padding(10);
}

View ChannelScreen::composer(Cx& c, core::AppVm& vm) const {
  const ChannelScreen self = *this;
  std::vector<View> col;
  if (c->price >= 1) {
    QColor fill = P::orange();
    fill.setAlphaF(0.16);
    col.push_back(Button(HStack({.spacing = 6, .align = VGuide::Center},
                                {
                                    shell::Ico{QStringLiteral("lock"), 16, P::orange()},
                                    Text(QStringLiteral("Платный пост · ") + core::Fmt::n(c->price) +
                                         QStringLiteral(" ЦЮ · убрать"))
                                        .font(Font::system(13, Weight::Semibold))
                                        .foreground(P::orange()),
                                })
                             .padding(Horizontal, 12)
                             .padding(Vertical, 6)
                             .background(Capsule().fill(fill)),
                         [c] {
                           c.update([](State& s) {
                             s.price = 0;
                             s.teaser.clear();
                           });
                         }));
  }
  if (!c->files.isEmpty()) {
    std::vector<View> chips;
    for (int i = 0; i < c->files.size(); ++i)
      chips.push_back(Button(Text((c->files[i].mime.startsWith(u"video") ? QStringLiteral("Видео") : QStringLiteral("Фото")) +
                                  QStringLiteral(" · убрать"))
                                 .font(Font::system(13))
                                 .foreground(P::text())
                                 .padding(Horizontal, 12)
                                 .padding(Vertical, 8)
                                 .background(RoundedRectangle(10).fill(P::card2())),
                             [c, i] {
                               c.update([i](State& s) {
                                 if (i < s.files.size()) s.files.removeAt(i);
                               });
                             })
                          .id(i));
    col.push_back(ScrollView(ScrollOpts{.axis = Axis::H, .indicators = false},
                             HStack({.spacing = 8, .align = VGuide::Center}, std::move(chips)).padding(Horizontal, 12))
                      .fixedSize(false, true));
  }
  const bool ready = canSend(*c);
  std::vector<View> row;
  row.push_back(Button(roundIcon(QStringLiteral("clip"), P::muted(), P::card2()), [c, &vm, self] { self.pickMedia(c, vm); })
                    .id(QStringLiteral("clip")));
  if (c->feed.ch->bool_(u"pay")) {
    QColor fill = P::orange();
    fill.setAlphaF(0.28);
    const bool priced = c->price >= 1;
    row.push_back(Button(roundIcon(QStringLiteral("lock"), priced ? P::orange() : P::muted(), priced ? fill : P::card2()),
                         [c] { c.set(&State::priceSheet, true); })
                      .id(QStringLiteral("lock")));
  }
  row.push_back(View(shell::Field{c.bind(&State::input), QStringLiteral("Новый пост"), true}).frame({.maxWidth = inf}));
  row.push_back(Button(roundIcon(QStringLiteral("send"), QColor(Qt::white), ready ? P::blue() : P::card2()),
                       [c, &vm, self] { self.send(c, vm); })
                    .id(QStringLiteral("send"))
                    .disabled(!ready));
  col.push_back(HStack({.spacing = 8, .align = VGuide::Bottom}, std::move(row)).padding(Insets{8, 12, 8, 12}));
  return VStack({.spacing = 6}, std::move(col));
}

void ChannelScreen::pickMedia(Cx c, core::AppVm& vm) const {
  media::Picker::pick(shell::registry(c).services, kMaxFiles, [c, &vm](QStringList paths) {
    if (paths.isEmpty()) return;
    // Decoding photos and re-encoding videos take seconds: off the main thread.
    auto t = async::spawn([c, &vm, paths = paths.mid(0, kMaxFiles)]() -> async::Task<void> {
      auto say = media::MediaPrep::sayOnMain([&vm](const QString& e) { vm.say(e); });
      auto job = async::offMain<QList<core::Outgoing>>([paths, say] { return media::MediaPrep::prepare(paths, say); });
      const std::optional<QList<core::Outgoing>> got = co_await job;
      if (!got || !c.alive()) co_return;
      c.update([&](State& s) {
        s.files.append(*got);
        if (s.files.size() > kMaxFiles) s.files.resize(kMaxFiles);
      });
    });
  });
}

void ChannelScreen::send(Cx c, core::AppVm& vm) const {
  if (!canSend(*c)) return;
  const QString text = c->input.trimmed();
  const QList<core::Outgoing> copy = c->files;
  c.set(&State::sending, true);
  const QString path = base(c, cid) + QStringLiteral("/post");
  const QString chPath = base(c, cid);
  const QString chId = id(c, cid);
  const QJsonObject body{{"text", text}, {"media", int(copy.size())}, {"price", c->price}, {"teaser", c->teaser}};
  qint64 newest = 0;
  for (const auto& p : c->feed.posts) newest = std::max(newest, p.i64(u"id"));
  auto t = async::spawn([c, &vm, path, chPath, chId, body, copy, text, newest]() -> async::Task<void> {
    // After a lost answer the posts are loaded afresh; a post newer than
    // those shown before with this text is the one just published.
    auto found = std::make_shared<qint64>(0);
    auto recheck = [c, &vm, chPath, text, newest, found]() -> async::Task<bool> {
      auto call = vm.call(chPath + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
      std::optional<core::Rec> r = co_await call;
      if (!r) co_return false;
      c.update([&](State& s) { s.feed.applyPoll(*r); });
      for (const auto& p : r->arr(u"posts"))
        if (p.i64(u"id") > newest && p.str(u"text") == text) {
          *found = p.i64(u"id");
          co_return true;
        }
      co_return false;
    };
    // Sent once: publishing again after a lost answer makes no second post.
    auto call = vm.callOnce(path, body, [&vm](const QString& e) { vm.say(e); }, recheck);
    core::Once o = co_await call;
    if (!o.ok()) {
      // Whatever kept the answer away, the composer keeps what was typed
      // and may send again.
      c.set(&State::sending, false);
      co_return;
    }
    c.update([](State& s) {
      s.input.clear();
      s.teaser.clear();
      s.files.clear();
      s.price = 0;
    });
    const qint64 post = o.rec ? o.rec->i64(u"id") : *found;
    if (!copy.isEmpty()) {
      auto up = vm.uploadChannel(chId, post, copy);
      co_await up;
    }
    c.set(&State::sending, false);
    reload(c);
  });
}

}  // namespace channels
