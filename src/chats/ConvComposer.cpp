// The composer of the conversation screen: the input row with its buttons,
// the reply and edit banner over it, the sticker panel, and sending.
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QFile>

#include "shell/Registry.h"
#include "chats/ConvBars.h"
#include "chats/ConvScreen.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "media/CirclePlayer.h"
#include "media/Pick.h"
#include "media/VoiceBars.h"
#include "media/Players.h"
#include "media/VoicePlayer.h"
#include "platform/TempFiles.h"
#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

bool hasText(const QString& s) { return !s.trimmed().isEmpty(); }

View iconBtn(const QString& icon, QColor color, std::function<void()> tap) {
  return Button(View(shell::Ico{icon, 24, color}).frame(40, 44), std::move(tap));
}

}  // namespace

void ConvScreen::startRec(Cx cx, core::AppVm& vm) const {
  if (media::Players* ps = media::players(cx)) ps->voice.stop();
  // Desktops ask no permission of their own here: a microphone that cannot
  // be opened is the one failure there is.
  auto r = std::make_shared<media::VoiceRecorder>();
  if (!r->start(shell::registry(cx).services)) {
    vm.say(QStringLiteral("Не удалось включить микрофон"));
    return;
  }
  cx.set(&State::rec, r);
}

std::optional<View> ConvScreen::voiceBar(Cx& cx, core::AppVm& vm) const {
  const QString tooShort = QStringLiteral("Слишком коротко");
  if (auto r = cx->rec) {
    auto cancel = [cx, r] {
      r->cancel();
      cx.set(&State::rec, nullptr);
    };
    const QString failed = QStringLiteral("Запись не получилась");
    // The microphone went away (the sound server stopped, say): the
    // recording ends and says so; what came before it is kept as a draft
    // when it is whole and long enough, to be listened to before it goes.
    auto lost = [cx, r, &vm, failed] {
      if (cx->rec != r) return;
      auto d = r->pause();
      cx.set(&State::rec, nullptr);
      vm.say(failed);
      if (!d) return;
      platform::TempFiles::track(d->path);  // still ours until sent or deleted
      cx.set(&State::draft, d);
    };
    auto send = [cx, r, &vm, tooShort, failed, lost] {
      if (cx->rec != r) return;  // sent already (the button and the two-minute mark)
      // A recording cut short by a lost microphone never goes unseen.
      if (r->lost()) return lost();
      auto got = r->finish();
      cx.set(&State::rec, nullptr);
      if (!got) {
        vm.say(r->broken() ? failed : tooShort);
        return;
      }
      vm.sendVoice(got->bytes, got->dur, got->peaks);
      cx.set(&State::forceTick, cx->forceTick + 1);
    };
    auto stop = [cx, r, &vm, tooShort, failed, lost] {
      if (cx->rec != r) return;
      if (r->lost()) return lost();
      auto d = r->pause();
      cx.set(&State::rec, nullptr);
      if (!d) {
        vm.say(r->broken() ? failed : tooShort);
        return;
      }
      platform::TempFiles::track(d->path);  // still ours until sent or deleted
      cx.set(&State::draft, d);
    };
    return View(media::RecBar{r, cancel, send, stop, lost});
  }
  if (auto d = cx->draft) {
    auto del = [cx, path = d->path] {
      platform::TempFiles::remove(path);
      cx.set(&State::draft, std::nullopt);
    };
    auto send = [cx, d = *d, &vm] {
      QFile f(d.path);
      const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
      f.close();
      platform::TempFiles::remove(d.path);
      cx.set(&State::draft, std::nullopt);
      // A draft is long enough by the time it was kept: a file this small
      // was cut short or lost on the way, which the user is told as such.
      if (bytes.size() < 800) {
        vm.say(QStringLiteral("Запись не получилась"));
        return;
      }
      vm.sendVoice(bytes, d.dur, d.peaks);
      cx.set(&State::forceTick, cx->forceTick + 1);
    };
    return View(media::DraftBar{*d, del, send});
  }
  return std::nullopt;
}

void ConvScreen::pickMedia(Cx cx, core::AppVm& vm) const {
  const ConvScreen self = *this;
  media::Picker::pick(shell::registry(cx).services, kMaxPicks, [cx, &vm, self](QStringList paths) { self.sendPicked(cx, vm, std::move(paths)); });
}

void ConvScreen::sendPicked(Cx cx, core::AppVm& vm, QStringList paths) const {
  if (paths.isEmpty()) return;
  // The conversation is taken now: preparing takes a while, and the user
  // may open another conversation meanwhile.
  const core::Conv at = c;
  // Decoding photos and re-encoding videos take seconds: one item after
  // another on a pool thread; texts and the send come back to this thread.
  QPointer<QCoreApplication> app(QCoreApplication::instance());
  auto say = [app, &vm](const QString& t) {
    QMetaObject::invokeMethod(app, [&vm, t] { vm.say(t); }, Qt::QueuedConnection);
  };
  QFuture<QList<core::Outgoing>> job =
      QtConcurrent::run([paths, say] { return media::MediaPrep::prepare(paths, say); });
  job.then(app, [cx, &vm, at](const QList<core::Outgoing>& items) {
    if (items.isEmpty()) return;  // nothing went: the caption stays typed
    vm.sendMedia(items, cx->input.trimmed(), at);
    cx.set(&State::input, QString());
  });
}

void ConvScreen::sendInput(Cx cx, core::AppVm& vm, bool fromEnter) const {
  const QString in = cx->input;
  if (hasText(in)) {
    if (cx->editing) {
      // The banner and the text stay until the service took the edit.
      vm.edit(cx->editing->id, in, [cx] {
        cx.set(&State::editing, std::nullopt);
        cx.set(&State::input, QString());
      });
      return;
    }
    const qint64 reply = cx->reply ? cx->reply->id : 0;
    // Without a failure closure the view model hands a failed text back to
    // this conversation's draft, even once this screen is gone.
    vm.send(in, reply,
            [cx] {
              cx.set(&State::input, QString());
              cx.set(&State::reply, std::nullopt);
              cx.set(&State::forceTick, cx->forceTick + 1);
            },
            nullptr);
    cx.set(&State::stk, false);
    return;
  }
  // Enter on an empty field does nothing; the button would start recording.
  if (fromEnter || cx->editing || botChat(vm)) return;
  startRec(cx, vm);
}

View ConvScreen::replyBar(Cx& cx, const core::Msg& m) const {
  const bool edit = cx->editing.has_value();
  const QString preview = m.text.isEmpty() ? core::Fmt::last(m.kind, QString()) : m.text;
  return HStack({.spacing = 8},
                {
                    shell::Ico{edit ? "edit" : "reply", 18, P::blue()},
                    VStack({.spacing = 0, .align = HGuide::Leading},
                           {
                               Text(edit ? QStringLiteral("Изменить сообщение") : QStringLiteral("Ответ · ") + m.by)
                                   .font(Font::system(12, Weight::Bold))
                                   .foreground(P::blue())
                                   .lineLimit(1),
                               Text(preview).font(Font::system(13)).foreground(P::muted()).lineLimit(1),
                           }),
                    Spacer(),
                    Button(View(shell::Ico{"close", 16, P::muted()}).frame(30, 30),
                           [cx] {
                             if (cx->editing) {
                               cx.set(&State::editing, std::nullopt);
                               cx.set(&State::input, QString());
                             }
                             cx.set(&State::reply, std::nullopt);
                           }),
                })
      .padding(10)
      .background(RoundedRectangle(14).fill(P::card()))
      .padding(Insets{4, 12, 4, 12});
}

View ConvScreen::stickerPanel(Cx& cx, core::AppVm& vm) const {
  const auto& all = shell::registry(cx).assets.stickers;
  std::vector<View> cells;
  for (const auto& st : all) {
    cells.push_back(Button(View(shell::StickerView{st.svg, 64}),
                           [cx, &vm, id = st.id] {
                             vm.sendSticker(id);
                             cx.set(&State::stk, false);
                             cx.set(&State::forceTick, cx->forceTick + 1);
                           })
                        .frame({.maxWidth = inf})
                        .id(st.id));
  }
  // Four equal columns; every sticker laid out, no scrolling of its own.
  std::vector<View> rows;
  for (std::size_t i = 0; i < cells.size(); i += 4) {
    std::vector<View> row;
    for (std::size_t j = i; j < i + 4; ++j)
      row.push_back(j < cells.size() ? cells[j] : View(Spacer(0)).frame({.maxWidth = inf}));
    rows.push_back(HStack({.spacing = 0}, std::move(row)));
  }
  return VStack({.spacing = 8}, std::move(rows))
      .padding(10)
      .background(RoundedRectangle(16).fill(P::card()))
      .padding(Insets{4, 12, 4, 12});
}

namespace {

// The input row. Kept whole while what it shows is the same: a message
// arriving builds the screen again, not the composer; a typed character
// builds it again (the text, the hint and the buttons follow the text).
// Its actions and bindings are made by the same screen each time, out of
// the same state and view model, so they take no part in the comparison.
struct ConvComposerBar {
  bool gift = false;  // the gift button (a direct chat, not a bot's)
  bool clip = false;  // the attachment button (not a bot's chat)
  bool bot = false;
  QString input;
  QString hint;
  bool stk = false;
  bool editing = false;
  bool focus = false;
  ui::Binding<QString> text;
  FieldOpts fo;
  std::function<void()> onGift, onSticker, onCircle, onClip, onSend;

  friend bool operator==(const ConvComposerBar& a, const ConvComposerBar& b) {
    return a.gift == b.gift && a.clip == b.clip && a.bot == b.bot && a.input == b.input && a.hint == b.hint &&
           a.stk == b.stk && a.editing == b.editing && a.focus == b.focus;
  }

  View body() const {
    const bool typed = hasText(input);
    const View field = ZStack(align::topLeading,
                              {
                                  when(input.isEmpty(), Text(hint).font(Font::system(17)).foreground(P::muted()).lineLimit(1)),
                                  TextField(text, fo),
                              })
                           .padding(Vertical, 11)
                           .frame({.maxWidth = inf});

    std::vector<View> box{field};
    if (gift) box.push_back(iconBtn("gift", P::muted(), onGift));
    box.push_back(iconBtn("smile", stk ? P::blue() : P::muted(), onSticker));
    if (!typed && !bot && !editing) box.push_back(iconBtn("vcirc", P::muted(), onCircle));

    std::vector<View> row;
    if (clip)
      row.push_back(Button(View(shell::Ico{"clip", 22, P::muted()}).frame(46, 46).background(Circle().fill(P::pill())), onClip));
    row.push_back(HStack({.spacing = 0, .align = VGuide::Bottom}, std::move(box))
                      .padding(Insets{0, 16, 0, 6})
                      .frame({.minHeight = 46})
                      .background(RoundedRectangle(24).fill(P::pill())));
    const QString mainIcon = typed || bot ? QStringLiteral("sendf") : QStringLiteral("mic");
    row.push_back(Button(View(shell::Ico{mainIcon, 22, typed ? QColor(Qt::white) : P::muted()})
                             .frame(46, 46)
                             .background(Circle().fill(typed ? P::blue() : P::pill())),
                         onSend));
    return HStack({.spacing = 8, .align = VGuide::Bottom}, std::move(row)).padding(Insets{8, 10, 8, 10});
  }
};

}  // namespace

View ConvScreen::composer(Cx& cx, core::AppVm& vm, const std::optional<core::Rk>& rk) const {
  const bool bot = botChat(vm);
  const ConvScreen self = *this;

  ConvComposerBar bar;
  bar.gift = c.t == u'd' && !bot;
  bar.clip = !bot;
  bar.bot = bot;
  bar.input = cx->input;
  bar.hint = rk && !rk->ph.isEmpty() ? rk->ph : QStringLiteral("Сообщение");
  bar.stk = cx->stk;
  bar.editing = cx->editing.has_value();
  bar.focus = cx->focus;
  bar.text = cx.bind(&State::input);

  FieldOpts& fo = bar.fo;
  fo.multiline = true;
  fo.maxLines = 6;
  fo.font = Font::system(17);
  fo.color = P::text();
  fo.tint = P::blue();
  fo.focused = cx.bind(&State::focus);
  fo.enterSubmits = true;
  fo.onSubmit = [cx, &vm, self] { self.sendInput(cx, vm, true); };
  fo.keysFirst = [cx, self](int k, Qt::KeyboardModifiers mods) { return self.mnKey(cx, k, mods); };

  bar.onGift = [cx] {
    cx.set(&State::shopGid, QString());
    cx.set(&State::shopOn, true);
  };
  bar.onSticker = [cx] { cx.set(&State::stk, !cx->stk); };
  bar.onCircle = [cx] {
    // The recorder takes the microphone: no note or circle keeps playing.
    if (media::Players* ps = media::players(cx)) {
      ps->voice.stop();
      ps->circle.sound = QString();
    }
    cx.set(&State::focus, false);
    cx.set(&State::circleOn, true);
  };
  bar.onClip = [cx, &vm, self] { self.pickMedia(cx, vm); };
  bar.onSend = [cx, &vm, self] { self.sendInput(cx, vm, false); };
  return bar;
}

}  // namespace chats
