/*
 * Lets the user pick or drop one photo or video, add a caption and publish it as a story, their
 * own or a channel's. Chooser and drop both end in take, which prepares the file on a pool thread
 * and puts the result into the state; the caption field and publish button appear only once an
 * item is there. State is touched on the application's thread alone: the worker's messages and its
 * result are both sent back there.
 */
#include "stories/StoryComposer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "media/Pick.h"
#include "platform/Picker.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "stories/StoryDoc.h"
#include "ui/Ui.h"

namespace stories {

using namespace ui;
namespace P = core::P;

namespace {
using S = StoryComposer::State;
using Cx = Ctx<S>;

// Turns picked files into the story's item on a pool thread (photos are
// decoded and scaled, videos re-encoded by ffmpeg); what cannot be read is
// told as a toast and the earlier item stays.
void take(Cx c, core::AppVm& vm, QStringList paths) {
  if (paths.isEmpty()) return;
  // A story holds one item: of three dropped files, only the first is prepared.
  paths = paths.mid(0, 1);
  quint64 seq = 0;
  // Numbers this pick so that the latest one wins. If a long video is pick 1 and a photo chosen
  // meanwhile is pick 2, the video's result finds picks at 2 and is dropped, even when it comes
  // last.
  c.update([&](S& s) { seq = ++s.picks; });
  QPointer<QCoreApplication> app(QCoreApplication::instance());
  auto say = [app, &vm](const QString& t) {
    // Called from the pool thread, so the toast is queued to the application's thread rather than
    // shown directly.
    QMetaObject::invokeMethod(app, [&vm, t] { vm.say(t); }, Qt::QueuedConnection);
  };
  QFuture<QList<core::Outgoing>> job = QtConcurrent::run([paths, say] { return media::MediaPrep::prepare(paths, say); });
  // Passing app as the context makes the continuation run on its thread, where the state may be
  // changed. The sheet may be gone by then, hence the alive() check before picks is read.
  job.then(app, [c, seq](const QList<core::Outgoing>& items) {
    if (items.isEmpty() || !c.alive() || c->picks != seq) return;
    c.update([&](S& s) {
      s.item = items.first();
      // Fresh ids come in the same update as the item, so those made for an earlier file are never
      // used with this one.
      s.made = std::make_shared<core::NewIds>();
    });
  });
}
}  // namespace

// Counts graphemes, not UTF-16 units, so a cut never splits an emoji or a letter with its accents.
QString StoryComposer::capped(const QString& cap) { return core::firstGraphemes(cap, kMaxCap); }

QString StoryComposer::query(const core::Outgoing& item, const QString& cap, const std::optional<QString>& channel) {
  // The caption is trimmed and then encoded, so an & in it cannot start another parameter. A
  // caption " Hi " on a 1080 by 1920 item with a dur of 5 gives
  // "?st=1&cap=Hi&w=1080&h=1920&dur=5"; cst follows only for a channel.
  QString q = QStringLiteral("?st=1&cap=") + enc(cap.trimmed()) + QStringLiteral("&w=") + QString::number(item.w) +
              QStringLiteral("&h=") + QString::number(item.h) + QStringLiteral("&dur=") + QString::number(item.dur);
  if (channel) q += QStringLiteral("&cst=") + enc(*channel);
  return q;
}

View StoryComposer::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // Copies for the closures below, which run after body has returned and so must not lean on this
  // view value.
  const auto channel = channelId;
  const auto done = onDone;

  // The registry outlives the tree; its file chooser is the desktop's or a test's.
  const platform::Services* services = &shell::registry(c).services;
  auto pick = [c, &vm, services] {
    media::Picker::pick(*services, 1, [c, &vm](QStringList paths) { take(c, vm, std::move(paths)); });
  };

  auto publish = [c, vm = &vm, channel, done] { StoryComposer::publish(c, vm, channel, done); };

  std::vector<View> col;
  if (c->item) {
    const bool video = c->item->mime.startsWith(u"video");
    col.push_back(VStack({.spacing = 6},
                         {
                             shell::Ico{video ? QStringLiteral("play") : QStringLiteral("cam"), 34, P::blue()},
                             Text((video ? QStringLiteral("Видео") : QStringLiteral("Фото")) + QStringLiteral(" выбрано"))
                                 .font(Font::system(16, Weight::Semibold))
                                 .foreground(P::text()),
                             Text(QStringLiteral("История исчезнет через 24 часа")).font(Font::system(13)).foreground(P::muted()),
                         })
                      .frame({.maxWidth = inf})
                      .padding(Edge::Vertical, 22)
                      .cardBG(16)
                      .id(QStringLiteral("preview")));
  }
  col.push_back(Button(Text(c->item ? QStringLiteral("Выбрать другое") : QStringLiteral("Выбрать фото или видео"))
                           .font(Font::system(16, Weight::Semibold))
                           .foreground(P::blue())
                           .frame({.maxWidth = inf})
                           .padding(14)
                           .cardBG(14),
                       pick)
                    .id(QStringLiteral("pick")));
  if (c->item) {
    // Each edit passes through capped before it reaches the state, so an overlong paste is cut to
    // its first kMaxCap graphemes rather than refused.
    col.push_back(shell::Field{c.bind(&S::cap).filtered([](const QString&, const QString& next) -> std::optional<QString> {
                                 return capped(next);
                               }),
                               QStringLiteral("Подпись (необязательно)"), true});
    // While busy the label changes and the enabling flag is false, so a second tap does not
    // publish the story twice.
    col.push_back(shell::PrimaryBtn{c->busy ? QStringLiteral("Загрузка…") : QStringLiteral("Опубликовать"), !c->busy,
                                    P::blue(), publish});
  }

  View content = ScrollView(VStack({.spacing = 14}, std::move(col)).padding(Edge::Horizontal, 14))
                     .onDropFiles([c, &vm](QStringList paths) {
                       // Every file is taken in, so that a wrong one is told rather than ignored.
                       take(c, vm, media::Picker::dropped(paths, [&vm](const QString& t) { vm.say(t); }));
                     });
  return shell::FullSheet{channelId ? QStringLiteral("История канала") : QStringLiteral("Новая история"), onClose, View(),
                          content};
}

}  // namespace stories
