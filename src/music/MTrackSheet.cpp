// The half-height sheet of one track's actions: to its artist; for one's
// own track editing title and artists, a new cover and deletion; for other
// tracks a complaint to the moderators. Every action asks the server from
// here, confirms with a toast and closes the sheet when it went through.
#include <QFile>

#include "async/Bus.h"
#include "async/Task.h"
#include "async/Worker.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "media/SquareJpeg.h"
#include "music/MLib.h"
#include "music/MusicPlayer.h"
#include "music/MusicScreen.h"
#include "platform/Picker.h"
#include "platform/Services.h"
#include "shell/Forms.h"
#include "shell/Registry.h"

namespace music {

using namespace ui;
namespace P = core::P;

namespace {

const QString kUnreadable = QStringLiteral("Не удалось прочитать фото");

QString trimSpaces(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.mid(a, b - a);
}

// Reads and squares the picked picture off the main thread, then sends it.
// Several picks in a row run as independent uploads.
async::Task<void> replaceCover(core::AppVm* vm, MusicPlayer* mp, QString id, QString path, std::function<void()> close) {
  if (!vm) co_return;
  auto job = async::offMain<std::optional<QByteArray>>([path]() -> std::optional<QByteArray> {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = f.readAll();
    if (data.isEmpty()) return std::nullopt;
    return media::squareJpeg(data);
  });
  const std::optional<std::optional<QByteArray>> jpeg = co_await job;
  if (!jpeg) co_return;  // the sheet went away first
  if (!*jpeg) {
    vm->say(kUnreadable);
    co_return;
  }
  // The id is a path part: one that cannot be one is not sent at all.
  const QString part = core::pathPart(id);
  if (part.isEmpty()) {
    vm->say(QStringLiteral("Не получилось загрузить обложку"));
    co_return;
  }
  // Sent once: the same cover picked again after a lost answer is the same
  // upload.
  const QString to = QStringLiteral("/api/mod/music/cover/") + part;
  auto up = vm->uploadOnce(to, **jpeg, QStringLiteral("image/jpeg"), QStringLiteral("Не получилось загрузить обложку"),
                           [vm](const QString& why) { vm->say(why); }, nullptr, nullptr, to);
  const core::Once once = co_await up;
  if (!once.ok()) co_return;
  if (const auto t = once.rec ? once.rec->obj(u"track") : std::nullopt; t && mp && MTrack::readable(*t))
    mp->apply(MTrack(*t));
  vm->say(QStringLiteral("Обложка обновлена"));
  if (close) close();
}

}  // namespace

View MTrackSheet::body(Ctx<State>& c) const {
  auto* vm = c.env().object<core::AppVm>();
  auto* mp = c.env().object<MusicPlayer>();
  const auto dismiss = c.env().dismiss;
  auto close = [dismiss] {
    if (dismiss) dismiss();
  };
  const MTrack t = this->t;
  const auto onArtist = this->onArtist;

  // Sends one track action once (AppVm::callOnce): a retry after a lost
  // answer carries the same request id, so a track is deleted, or reported,
  // once. Nothing on screen can show whether it went through; the same
  // request is asked again with its id, which the service answers from its
  // memory when it acted. `ok` runs on an answer (a refusal is the view
  // model's toast), and busy ends whatever happened.
  auto send = [c, vm](QJsonObject body, std::function<void(const core::Rec&)> ok) {
    if (!vm || c->busy) return;
    c.set(&State::busy, true);
    async::spawn([c, vm, body, ok]() -> async::Task<void> {
      const QString path = QStringLiteral("/api/mod/music/act");
      auto settled = std::make_shared<core::Rec>();
      auto call = vm->callOnce(path, body, nullptr, vm->askAgain(path, body, [settled](const core::Rec& r) { *settled = r; }));
      const core::Once o = co_await call;
      if (o.ok()) ok(o.rec ? *o.rec : *settled);
      c.set(&State::busy, false);
    });
  };

  auto row = [](const QString& text, QColor color, std::function<void()> action) {
    return View(Button(Text(text)
                           .font(Font::system(16, Weight::Semibold))
                           .foreground(color)
                           .frame({.maxWidth = inf})
                           .padding(14)
                           .background(RoundedRectangle(14).fill(P::card2())),
                       std::move(action)))
        .hoverFill(RoundedRectangle(14))
        .id(text);
  };

  std::vector<View> col;
  col.push_back(VStack({.spacing = 2},
                       {
                           Text(t.title).font(Font::system(19, Weight::Bold)).foreground(P::text()).lineLimit(1),
                           Text(t.artist).font(Font::system(14)).foreground(P::muted()).lineLimit(1),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Edge::Top, 18));

  const int mode = c->mode;
  const QString tid = t.id;
  if (mode == 0) {
    col.push_back(row(QStringLiteral("К исполнителю"), P::text(), [onArtist, t, mp, close] {
      if (onArtist) onArtist(t.key);
      if (mp) mp->showFull.set(false);
      close();
    }));
    if (t.mine) {
      col.push_back(row(QStringLiteral("Изменить название и исполнителя"), P::text(), [c, t] {
        c.update([&t](State& s) {
          s.title = t.title;
          s.artist = t.artist;
          s.mode = 1;
        });
      }));
      col.push_back(row(QStringLiteral("Заменить обложку"), P::text(), [c, vm, mp, t, close] {
        const auto& picker = shell::registry(c).services.picker;
        if (!picker) return;
        platform::Picker::Request r;
        r.images = true;
        r.max = 1;
        r.title = QStringLiteral("Заменить обложку");
        picker->pick(r, [vm, mp, id = t.id, close](QStringList paths) {
          if (paths.isEmpty()) return;
          async::spawn([vm, mp, id, path = paths.first(), close]() -> async::Task<void> {
            co_await replaceCover(vm, mp, id, path, close);
          });
        });
      }));
      col.push_back(row(QStringLiteral("Удалить трек"), P::red(), [c] { c.set(&State::mode, 3); }));
    } else {
      col.push_back(row(QStringLiteral("Пожаловаться"), P::text(), [c] { c.set(&State::mode, 2); }));
    }
  } else if (mode == 1) {
    const bool can = !c->busy && !trimSpaces(c->title).isEmpty() && !trimSpaces(c->artist).isEmpty();
    auto save = [c, send, mp, vm, close, tid] {
      send(QJsonObject{{"act", "edit"}, {"id", tid}, {"title", c->title}, {"artist", c->artist}},
           [mp, vm, close](const core::Rec& doc) {
             const auto tr = doc.obj(u"track");
             if (!tr) return;
             // A track the answer holds only in part leaves the one playing as it is.
             if (mp && MTrack::readable(*tr)) mp->apply(MTrack(*tr));
             if (vm) vm->say(QStringLiteral("Сохранено"));
             close();
           });
    };
    // Return in either field saves, as the button would.
    auto submit = [can, save] {
      if (can) save();
    };
    col.push_back(shell::Field{.text = c.bind(&State::title), .hint = QStringLiteral("Название"), .onSubmit = submit});
    col.push_back(shell::Field{
        .text = c.bind(&State::artist), .hint = QStringLiteral("Исполнитель (несколько — через запятую)"), .onSubmit = submit});
    col.push_back(View(shell::PrimaryBtn{c->busy ? QStringLiteral("Сохраняю…") : QStringLiteral("Сохранить"), can, P::blue(), save}).defaultAction());
  } else if (mode == 2) {
    col.push_back(shell::Field{.text = c.bind(&State::why),
                               .hint = QStringLiteral("Что не так? Чужой трек, нарушение прав…"),
                               .multiline = true});
    col.push_back(View(shell::PrimaryBtn{c->busy ? QStringLiteral("Отправляю…") : QStringLiteral("Отправить жалобу"), !c->busy,
                                    P::blue(), [c, send, vm, close, tid] {
                                      send(QJsonObject{{"act", "report"}, {"id", tid}, {"why", c->why}},
                                           [vm, close](const core::Rec&) {
                                             if (vm) vm->say(QStringLiteral("Спасибо, жалоба отправлена модераторам"));
                                             close();
                                           });
                                    }}).defaultAction());
  } else {
    col.push_back(Text("Удалить трек навсегда? Это нельзя отменить.")
                      .font(Font::system(15))
                      .foreground(P::muted())
                      .multilineTextAlignment(HGuide::Center)
                      .frame({.maxWidth = inf}));
    col.push_back(View(shell::PrimaryBtn{c->busy ? QStringLiteral("Удаляю…") : QStringLiteral("Удалить"), !c->busy, P::red(),
                                    [send, mp, vm, close, tid] {
                                      const QString id = tid;
                                      send(QJsonObject{{"act", "del"}, {"id", id}}, [mp, vm, id, close](const core::Rec&) {
                                        if (mp) mp->drop(id);
                                        if (vm) vm->say(QStringLiteral("Трек удалён"));
                                        close();
                                      });
                                    }}).defaultAction());
  }
  if (mode != 0)
    col.push_back(Button(Text("Назад").font(Font::system(15, Weight::Semibold)).foreground(P::muted()).padding(8),
                         [c] { c.set(&State::mode, 0); }));
  col.push_back(Spacer());

  return VStack({.spacing = 12}, std::move(col))
      .padding(Edge::Horizontal, 16)
      .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(Rectangle().fill(P::card()).ignoresSafeArea());
}

View trackSheet(const MTrack& t, std::function<void(const QString& key)> onArtist) {
  return MTrackSheet{t, std::move(onArtist)};
}

SheetOpts trackSheetOpts() { return {.detents = {Detent::medium()}}; }

}  // namespace music
