#include "chats/ConvScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

#include "async/Clock.h"
#include "async/Task.h"
#include "chats/ConvBars.h"
#include "chats/ConvMenu.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "media/CircleRecorder.h"
#include "media/ConvSearch.h"
#include "media/Pick.h"
#include "media/Viewers.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Keys.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

// Text handed back to the conversation (a send that did not go through)
// goes in front of what is typed now, a line apart.
void takeDraft(ConvScreen::Cx cx, core::ConvState& s) {
  const QString back = s.takeDraft();
  if (back.isEmpty()) return;
  cx.set(&ConvScreen::State::input, core::ConvState::joinDraft(back, cx->input));
}

}  // namespace

bool ConvScreen::back(Cx cx, core::AppVm& vm) const {
  if (cx->menu) {
    cx.set(&State::menu, std::nullopt);
    return true;
  }
  // What lies over the composer goes before the composer's own banner, and
  // none of it touches the typed text.
  if (!cx->mnItems.isEmpty()) {
    mnShow(cx, {});
    cx.set(&State::mnShut, true);
    return true;
  }
  if (cx->stk) {
    cx.set(&State::stk, false);
    return true;
  }
  if (cx->searchOpen) {
    cx.set(&State::searchOpen, false);
    return true;
  }
  if (cx->editing) {
    cx.set(&State::editing, std::nullopt);
    cx.set(&State::input, QString());
    return true;
  }
  if (cx->reply) {
    cx.set(&State::reply, std::nullopt);
    return true;
  }
  cx.set(&State::focus, false);
  vm.close();
  return true;
}

bool ConvScreen::key(Cx cx, core::AppVm& vm, int k, Qt::KeyboardModifiers mods) const {
  if (k == Qt::Key_F && (mods & Qt::ControlModifier)) {
    cx.set(&State::menu, std::nullopt);
    cx.set(&State::searchOpen, true);
    return true;
  }
  return false;
}

// What moves the screen besides the user's taps: a draft handed back, new
// messages, an own send, a jump to a message, typing and mentions.
void ConvScreen::follow(Cx& cx, core::AppVm& vm) const {
  const ConvScreen self = *this;
  auto state = s;

  cx.onAppear([cx, state] { takeDraft(cx, *state); });
  // The list opens at its end; once more after the first rows settled.
  cx.task([cx]() -> async::Task<void> {
    bool slept = co_await async::sleep(250);
    if (slept) cx->scroll.scrollToEnd();
  });
  cx.onChange<QString>(s->draft(), [cx, state](const QString&, const QString& now) {
    if (!now.isEmpty()) takeDraft(cx, *state);
  });
  // Incoming messages move the list only while its end is on screen, or
  // with the conversation's first batch.
  cx.onChange<qint64>(s->scrollTick(), [cx](const qint64&, const qint64& now) {
    if (*cx->atBottom || now <= 1) cx->scroll.scrollToEnd();
  });
  // Every own send glides to the newest message, wherever the reader is.
  cx.onChange<qint64>(cx->forceTick, [cx](const qint64&, const qint64&) { cx->scroll.scrollToEndAnimated(200); });
  cx.onChange<std::optional<Jump>>(cx->jump, [cx](const std::optional<Jump>&, const std::optional<Jump>& now) {
    if (now) cx->scroll.scrollTo(Key(QStringLiteral("m") + QString::number(now->id)), ScrollAnchor::Center);
  });
  cx.onChange<QString>(cx->input, [cx, &vm, self](const QString&, const QString& now) {
    if (!now.isEmpty()) vm.typing();
    self.mnUpdate(cx, vm, now);
  });
  cx.task(cx->input, [cx, &vm, self]() -> async::Task<void> { co_await self.mnSearch(cx, vm); });
}

// What the message menu's entries do to the message `m`.
MenuActions ConvScreen::menuActions(Cx cx, core::AppVm& vm, const core::Msg& m) {
  MenuActions act;
  auto close = [cx] { cx.set(&State::menu, std::nullopt); };
  act.close = close;
  act.react = [cx, &vm, id = m.id](const QString& key) {
    cx.set(&State::menu, std::nullopt);
    vm.react(id, key);
  };
  act.reply = [cx, m] {
    cx.set(&State::reply, m);
    cx.set(&State::editing, std::nullopt);
    cx.set(&State::menu, std::nullopt);
    cx.set(&State::focus, true);
  };
  act.copy = [cx, &vm, text = m.text] {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
    vm.say(QStringLiteral("Скопировано"));
    cx.set(&State::menu, std::nullopt);
  };
  act.forward = [cx, m] {
    cx.set(&State::fwd, m);
    cx.set(&State::menu, std::nullopt);
  };
  act.edit = [cx, m] {
    cx.set(&State::editing, m);
    cx.set(&State::reply, std::nullopt);
    cx.set(&State::input, m.text);
    cx.set(&State::menu, std::nullopt);
    cx.set(&State::focus, true);
  };
  act.pin = [cx, &vm, id = m.id] {
    cx.set(&State::menu, std::nullopt);
    vm.pinGeneral(id);
  };
  act.del = [cx, &vm, id = m.id] {
    cx.set(&State::menu, std::nullopt);
    vm.delete_(id);
  };
  return act;
}

// The screen's keys, back, dropped files and full-screen covers around `screen`.
View ConvScreen::around(Cx& cx, core::AppVm& vm, View screen) const {
  const ConvScreen self = *this;
  const bool bot = botChat(vm);
  const auto peerNow = peer(vm);
  const core::Conv conv = c;
  const QString shopName = peerNow ? peerNow->name : QStringLiteral("собеседника");
  return onKey(screen, [cx, &vm, self](int k, Qt::KeyboardModifiers mods) { return self.key(cx, vm, k, mods); })
      .onBack([cx, &vm, self] { return self.back(cx, vm); })
      .onDropFiles(
          [cx, &vm, self, bot](QStringList paths) {
            // Dropped files go where the attachment button's would, by its
            // rules; a file of another kind is told, not ignored.
            if (bot) return;
            const QStringList ok = media::Picker::dropped(paths, [&vm](const QString& t) { vm.say(t); });
            if (!ok.isEmpty()) self.sendPicked(cx, vm, ok.mid(0, kMaxPicks));
          },
          [bot](const QString&) { return !bot; })
      .fullScreenCover<std::pair<qint64, QString>>(cx.bind(&State::giftOpen),
                                                   [cx, &vm](const std::pair<qint64, QString>& g) {
                                                     auto close = [cx] { cx.set(&State::giftOpen, std::nullopt); };
                                                     return shell::registry(cx).screens.giftById(
                                                         g.first, close, [close, &vm, to = g.second] {
                                                           close();
                                                           if (!to.isEmpty()) vm.openProfile(to);
                                                         });
                                                   })
      .fullScreenCover<QString>(cx.bind(&State::viewer),
                                [cx](const QString& p) {
                                  return media::viewerFor(media::ViewerItem{p},
                                                          [cx] { cx.set(&State::viewer, std::nullopt); });
                                })
      .fullScreenCover(cx.bind(&State::circleOn),
                       [cx, &vm] {
                         return View(media::CircleRecorder{[cx] { cx.set(&State::circleOn, false); },
                                                           [cx, &vm](QByteArray data, int secs) {
                                                             cx.set(&State::circleOn, false);
                                                             vm.sendCircle(std::move(data), secs);
                                                             cx.set(&State::forceTick, cx->forceTick + 1);
                                                           }});
                       })
      .fullScreenCover(cx.bind(&State::groupInfo),
                       [cx, conv] {
                         return shell::registry(cx).screens.groupInfo(conv.id, [cx] { cx.set(&State::groupInfo, false); });
                       })
      .fullScreenCover(cx.bind(&State::shopOn),
                       [cx, conv, shopName] {
                         auto close = [cx] { cx.set(&State::shopOn, false); };
                         const auto& shop = shell::registry(cx).screens.giftShop;
                         if (!shop) return View(shell::FullSheet{QStringLiteral("Подарок для ") + shopName, close, View(), View()});
                         return shop(conv.id, shopName, cx->shopGid, close, [] {});
                       })
      .fullScreenCover<core::Msg>(cx.bind(&State::fwd), [cx, conv](const core::Msg& m) {
        return View(media::ForwardSheet{conv, m, [cx] { cx.set(&State::fwd, std::nullopt); }});
      });
}

// ---- The mention list

void ConvScreen::mnShow(Cx cx, QList<core::Person> items) {
  cx.set(&State::mnSel, 0);
  if (items.isEmpty() && cx->mnItems.isEmpty()) return;
  cx.set(&State::mnItems, std::move(items));
}

bool ConvScreen::mnKey(Cx cx, int key, Qt::KeyboardModifiers mods) const {
  const auto n = int(cx->mnItems.size());
  if (n == 0 || (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  const int sel = std::clamp(cx->mnSel, 0, n - 1);
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (mods & Qt::ShiftModifier) return false;
      cx.set(&State::mnSel, (sel + (key == Qt::Key_Down ? 1 : n - 1)) % n);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      // Shift+Return still breaks the line; Return never sends while the
      // suggestions are open.
      if (mods & Qt::ShiftModifier) return false;
      cx.set(&State::input, mnInsert(cx->input, cx->mnItems[sel]));
      mnShow(cx, {});
      return true;
    default:
      return false;
  }
}

void ConvScreen::mnUpdate(Cx cx, core::AppVm& vm, const QString& input) const {
  // A change of the text brings back what Esc closed.
  if (cx->mnShut) cx.set(&State::mnShut, false);
  const auto frag = botChat(vm) ? std::nullopt : mnFrag(input);
  if (!frag) {
    mnShow(cx, {});
    return;
  }
  // A bare "@" offers the conversation's own people at once; a fragment
  // waits for the server (mnSearch), keeping what is shown meanwhile.
  if (frag->isEmpty()) mnShow(cx, mnLocal(c, s->info(), vm.people()));
}

async::Task<void> ConvScreen::mnSearch(Cx cx, core::AppVm& vm) const {
  const auto frag = botChat(vm) ? std::nullopt : mnFrag(cx->input);
  if (!frag || frag->isEmpty()) co_return;
  const QString q = *frag;
  bool slept = co_await async::sleep(150);
  if (!slept) co_return;
  bool gone = co_await async::cancelled();
  if (gone) co_return;
  auto t = vm.searchPeople(q, 6);
  QList<core::Person> found = co_await t;
  gone = co_await async::cancelled();
  if (gone || cx->mnShut) co_return;
  mnShow(cx, found);
}

View ConvScreen::body(Cx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  cx.observe(*s);
  const ConvScreen self = *this;
  follow(cx, vm);

  const auto rows = cx->rows->rows(*s);
  const auto pin = s->pin();
  const bool bot = botChat(vm);
  const auto rk = rkState(s->msgs(), s->pend());

  // The bars above and below the list come and go; the list and the
  // composer are known by name, so they stay the same views meanwhile (the
  // composer made anew would take the keyboard back from the search field).
  std::vector<View> stack;
  stack.push_back(header(cx, vm));
  if (c.t == u'g' && pin) stack.push_back(pinBanner(*pin, vm));
  if (cx->searchOpen)
    stack.push_back(View(media::SearchPanel{c, [cx, &vm, self](qint64 id) { self.pick(cx, vm, id); },
                                            [cx] { cx.set(&State::searchOpen, false); }})
                        .padding(Bottom, 4));
  if (c.t == u'd' && !bot && s->intro()) {
    // The first-contact card: the settings part's (reports and blocking).
    const auto& plaque = shell::registry(cx).screens.introPlaque;
    if (plaque) stack.push_back(plaque(c.id, *s->intro()));
  }
  // Made only when it shows (the usual list has rows). A history that could
  // not be loaded says so, with another try; it never reads as an empty one.
  // (The failure lies over the empty list, which would take its taps.) What
  // was sent meanwhile is no history either: the failure stays above it
  // until the history loads.
  View failed;
  if (!s->loaded && !s->failed().isEmpty())
    failed = shell::loadFailed(s->failed(), [&vm, c = c, s = s] {
      s->failed.set(QString());
      vm.open(c);
    });
  if (!rows->isEmpty() && !s->loaded && !s->failed().isEmpty()) {
    stack.push_back(failed.padding(Insets{10, 16, 10, 16}).id(QStringLiteral("conv.failed")));
    failed = View();
  }
  stack.push_back(ZStack({
                             rows->isEmpty() && s->loaded ? emptyState(vm, shell::registry(cx).assets) : View(),
                             messages(cx, vm, rows),
                             failed,
                         })
                      .frame({.maxWidth = inf, .maxHeight = inf})
                      .id("messages"));
  if (cx->editing)
    stack.push_back(replyBar(cx, *cx->editing));
  else if (cx->reply)
    stack.push_back(replyBar(cx, *cx->reply));
  if (cx->stk) stack.push_back(stickerPanel(cx, vm));
  if (!cx->mnItems.isEmpty())
    stack.push_back(MentionList{cx->mnItems,
                                [cx](const core::Person& p) {
                                  cx.set(&State::input, mnInsert(cx->input, p));
                                  mnShow(cx, {});
                                },
                                cx->mnSel});
  // A recording takes the keyboard's place with its bar; the keyboard
  // comes back when the recording ends (a draft keeps it).
  if (rk && !cx->rec)
    stack.push_back(RkPanel{*rk, [cx, &vm](const QString& title) {
                              vm.send(title, 0, [cx] { cx.set(&State::forceTick, cx->forceTick + 1); },
                                      [](const QString&) {});
                            }});
  if (vm.uploading() >= 1)
    stack.push_back(Text(QStringLiteral("Отправка файла…"))
                        .font(Font::system(12))
                        .foreground(P::muted())
                        .frame({.maxWidth = inf, .alignment = align::leading})
                        .padding(Horizontal, 18));
  if (auto bar = voiceBar(cx, vm))
    stack.push_back(std::move(*bar));
  else
    stack.push_back(composer(cx, vm, rk).id("composer"));

  View screen = VStack({.spacing = 0}, std::move(stack)).frame({.maxWidth = inf, .maxHeight = inf});
  if (cx->menu) {
    const core::Msg m = *cx->menu;
    const MenuActions act = menuActions(cx, vm, m);
    screen = ZStack({screen, View(MenuView{m, c, mayDelete(m, c, vm.me(), s->info()), act})
                                 .transition(Transition::opacity())});
  }

  return around(cx, vm, screen);
}

}  // namespace chats
