#include "chats/ConvScreen.h"

#include <QClipboard>
#include <QGuiApplication>

#include "chats/MessageRow.h"
#include "chats/RichText.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Least.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

std::function<void(const core::Msg&)>& giftOpener() {
  static std::function<void(const core::Msg&)> f;
  return f;
}

// The message menu: the offered reactions and copying the text.
struct MsgMenu {
  core::Msg m;
  std::function<void(const QString&)> react;
  std::function<void()> close;
  View body() const {
    std::vector<View> rx;
    for (const auto& r : shell::Assets::reactions()) {
      const QString key = r.id;
      rx.push_back(Button(Text(RxGlyph::glyph(key)).font(Font::system(24)).frame(40, 40),
                          [react = react, close = close, key] {
                            if (close) close();
                            if (react) react(key);
                          })
                       .id(key));
    }
    const QString text = m.text;
    auto copy = [close = close, text] {
      if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
      if (close) close();
    };
    return VStack({.spacing = 12, .align = HGuide::Leading},
                  {
                      ScrollView({.axis = Axis::H, .indicators = false}, HStack({.spacing = 6}, std::move(rx)))
                          .frame({.height = 44}),
                      when(!text.isEmpty(), Button(HStack({.spacing = 12},
                                                          {
                                                              shell::Ico{QStringLiteral("copy"), 20, P::text()},
                                                              Text(QStringLiteral("Копировать")).font(Font::system(16)).foreground(P::text()),
                                                              Spacer(),
                                                          })
                                                       .padding(14)
                                                       .background(RoundedRectangle(14).fill(P::card())),
                                                   copy)),
                      Spacer(0),
                  })
        .padding(Insets{20, 16, 16, 16});
  }
};

// A picture of the conversation, full screen. Videos wait for the media
// part of the app; until then their cover shows the play mark.
struct MediaViewer {
  QString path;
  std::function<void()> close;
  View body() const {
    const bool video = path.startsWith(u"video:");
    View content = video ? View(shell::Ico{QStringLiteral("play"), 64, QColor(Qt::white)})
                         : View(shell::RemoteImage{path, true, 2048}).frame({.maxWidth = inf, .maxHeight = inf});
    return ZStack(align::topLeading,
                  {
                      Rectangle().fill(QColor(Qt::black)),
                      content,
                      View(shell::RoundBtn{QStringLiteral("close"), 38, QColor(Qt::white), close}).padding(12),
                  })
        .ignoresSafeArea();
  }
};

}  // namespace

void ConvScreen::openGift(const core::Msg& m) {
  if (auto& f = giftOpener()) f(m);
}

void ConvScreen::setGiftOpener(std::function<void(const core::Msg&)> fn) { giftOpener() = std::move(fn); }

QList<ConvScreen::Grouping> ConvScreen::grouping(const QList<core::Msg>& msgs, bool isDm) {
  QList<Grouping> out(msgs.size());
  if (isDm) return out;
  auto sameRun = [&](qsizetype a, qsizetype b) {
    const core::Msg& x = msgs[a];
    const core::Msg& y = msgs[b];
    return x.kind != u"system" && y.kind != u"system" && x.mine == y.mine && x.apub == y.apub && x.by == y.by;
  };
  for (qsizetype i = 0; i < msgs.size(); ++i) {
    if (msgs[i].mine || msgs[i].kind == u"system") continue;
    out[i].showName = i == 0 || !sameRun(i - 1, i);
    out[i].showAvatar = i + 1 == msgs.size() || !sameRun(i, i + 1);
  }
  return out;
}

View ConvScreen::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  cx.observe(*s);
  cx.onAppear([&vm] {
    // openMention starts its own task on the main thread.
    shell::MentionRouter::setOpen([&vm](const QString& h) { vm.openMention(h); });
  });
  // A new tick scrolls to the end when the list was there already, and
  // always on the first load.
  cx.onChange<qint64>(s->scrollTick(), [cx](const qint64&, const qint64& now) {
    if (*cx->atEnd || now <= 1) cx->scroll.scrollToEnd();
  });

  const bool isDm = c.t == u'd';
  const QList<core::Msg> msgs = s->display();
  const QList<Grouping> groups = grouping(msgs, isDm);
  const qint64 peerRead = s->peerRead();
  auto openURL = cx.env().openURL;

  // Row callbacks, shared by every row.
  auto onLong = [cx](const core::Msg& m) {
    if (m.id >= 1) cx.set(&State::menu, m);
  };
  auto onAvatar = [&vm](const core::Msg& m) {
    if (!m.apub.isEmpty()) vm.openProfile(m.apub);
  };
  auto onImage = [cx](const QString& path) { cx.set(&State::viewer, path); };
  auto onReact = [&vm](const core::Msg& m, const QString& key) { vm.react(m.id, key); };
  auto onReplyJump = [cx](qint64 id) { cx->scroll.scrollTo(id, ScrollAnchor::Center); };
  auto onGiftOpen = [](const core::Msg& m) { openGift(m); };
  auto onKb = [&vm, openURL](const core::Msg& m, int row, int col) {
    async::spawn([&vm, m, row, col, openURL]() -> async::Task<void> {
      auto t = vm.pressKb(m, row, col);
      const std::optional<QString> url = co_await t;
      // A bot may answer a press with an address: only web and mail
      // addresses leave the app.
      if (url) openLink(openURL, *url);
    });
  };

  auto items = std::make_shared<QList<core::Msg>>(msgs);
  auto flags = std::make_shared<QList<Grouping>>(groups);
  LazyRows rows{
      int(items->size()),
      [items](int i) { return Key((*items)[i].id); },
      [=](int i) {
        const core::Msg& m = (*items)[i];
        const Grouping g = (*flags)[i];
        return View(MessageRow{m, isDm, g.showName, g.showAvatar, peerRead, onLong, onAvatar, onImage, onReact,
                               onReplyJump, onGiftOpen, onKb});
      },
  };

  auto closeMenu = [cx] { cx.set(&State::menu, std::nullopt); };
  auto closeViewer = [cx] { cx.set(&State::viewer, std::nullopt); };

  return VStack({.spacing = 0},
                {
                    shell::least::convHeader(vm, shell::least::convTitle(c, *s, vm)),
                    ScrollView({.ctl = cx->scroll,
                                .anchorBottom = true,
                                .onAtBottom = [end = std::weak_ptr<bool>(cx->atEnd)](bool b) {
                                  if (auto e = end.lock()) *e = b;
                                }},
                               LazyStack({.spacing = 0, .estimate = 56}, rows).padding(Vertical, 6)),
                    shell::least::sendLine(vm, cx.bind(&State::draft)),
                })
      .frame({.maxWidth = inf, .maxHeight = inf})
      .onBack([&vm] {
        vm.close();
        return true;
      })
      .sheet<core::Msg>(
          cx.bind(&State::menu),
          [&vm, closeMenu](const core::Msg& m) {
            return View(MsgMenu{m, [&vm, id = m.id](const QString& key) { vm.react(id, key); }, closeMenu});
          },
          {.detents = {Detent::fixed(200)}})
      .fullScreenCover<QString>(cx.bind(&State::viewer),
                                [closeViewer](const QString& p) { return View(MediaViewer{p, closeViewer}); });
}

}  // namespace chats
