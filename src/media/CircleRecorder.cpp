/*
 * Draws the round video recorder and carries out its stops. The body shows a denied, preview or
 * camera part by the state, and its task asks for permission, starts the camera and then keeps the
 * clock. The buttons and that clock end a recording through the camera's finish, whose callback
 * brings an optional file path and the seconds; busy is set beforehand so that a second stop
 * cannot begin. Whoever receives a path has to remove the file, be it a callback, the end of a
 * preview or the screen going away. The two views at the end redraw by storing a frame serial in
 * their state.
 */
#include "media/CircleRecorder.h"

#include <QFile>
#include <QNetworkRequest>
#include <QUrl>

#include "async/Clock.h"
#include "async/Task.h"
#include "core/Palette.h"
#include "media/VideoPicture.h"
#include "platform/TempFiles.h"
#include "shell/SvgView.h"
#include "shell/Registry.h"

namespace media {

using namespace ui;
namespace P = core::P;

namespace {

// With a picture of 280 points the ring is 294 wide, which leaves 7 points on each side of the
// picture for the 4-point stroke.
constexpr double kRing = CircleRecorder::kSize + 14;
const QColor kFlashOn = QColor::fromRgba(0xFFFFC83D);

// A movie's bytes; a file that cannot be read has none.
QByteArray readMovie(const QString& path) {
  QFile f(path);
  // An empty result is below kMinBytes, so both callers treat an unreadable movie like one that is
  // too short: they cancel instead of sending.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What is drawn in black on the white screen and in white otherwise.
QColor ink(bool white) { return white ? QColor(Qt::black) : QColor(Qt::white); }

// A round button's face: `content` centred on a disc of `d` points.
View disc(View content, double d, bool white) {
  // The disc is the ink colour at 14 percent, so one face serves both the white screen and the
  // dark one.
  return content.frame(d, d).background(Circle().fill(withAlpha(ink(white), 0.14)));
}

}  // namespace

Shape CrossShape() {
  return Path(
      [](const QRectF& r) {
        // Two open lines enclose no area, so the shape has to be stroked to be seen. They reach
        // the corners of the given rectangle, so the frame sets the size.
        QPainterPath p;
        p.moveTo(r.topLeft());
        p.lineTo(r.bottomRight());
        p.moveTo(r.topRight());
        p.lineTo(r.bottomLeft());
        return p;
      },
      QStringLiteral("CrossShape"));
}

QString CircleRecorder::clock(int secs) {
  // A negative count becomes 0:00. For example 75 gives 75 / 60 = 1 and 75 % 60 = 15, shown as
  // 1:15, and 5 is padded to 0:05.
  secs = std::max(secs, 0);
  return QStringLiteral("%1:%2").arg(secs / 60).arg(secs % 60, 2, 10, QChar(u'0'));
}

// ---- Stops and their completions ------------------------------------------------

void CircleRecorder::record(Cx c) const {
  // One button starts and stops, so the camera's own recording flag decides which is meant; a
  // press while a stop is pending does nothing.
  if (c->busy) return;
  if (c->cam->recording())
    stopToPreview(c);
  else
    c->cam->begin();
}

void CircleRecorder::stopToPreview(Cx c) const {
  // The clock task calls this as well as the button, so the conditions are checked here and not
  // left to the caller.
  if (c->busy || !c->cam->recording()) return;
  c.set(&State::busy, true);
  // The completion may come after this call has returned, so it holds its own copy of onCancel and
  // does not depend on this recorder value.
  auto cancel = onCancel;
  c->cam->finish(true, [c, cancel](std::optional<QString> file, int secs) {
    c->cam->stopSession();
    // The screen went meanwhile: nobody will look at this movie.
    if (!c.alive()) {
      if (file) platform::TempFiles::remove(*file);
      return;
    }
    c.set(&State::busy, false);
    // Without a file there is no preview to show and the session is already stopped, so the
    // recorder leaves through onCancel.
    if (!file) {
      if (cancel) cancel();
      return;
    }
    // The length is stored before the path, because it is the path that switches the body to the
    // preview, which then reads the length.
    c.set(&State::pvDur, secs);
    c.set(&State::pv, *file);
  });
}

// Leaves the screen, sending the running recording or throwing it away. With no recording there is
// nothing to wait for, so onCancel is called at once, even when send is true.
void CircleRecorder::close(Cx c, bool send) const {
  if (c->busy) return;
  c.set(&State::busy, true);
  auto cancel = onCancel;
  auto sendFn = onSend;
  if (!c->cam->recording()) {
    c->cam->stopSession();
    if (cancel) cancel();
    return;
  }
  c->cam->finish(send, [c, send, cancel, sendFn](std::optional<QString> file, int secs) {
    c->cam->stopSession();
    QByteArray bytes;
    if (file) {
      if (send) bytes = readMovie(*file);
      // The file goes as soon as its bytes are in memory, or straight away on a cancel, so the
      // presenter has no file to clean up.
      platform::TempFiles::remove(*file);
    }
    // busy stays set: the presenter closes the screen.
    if (send && bytes.size() >= kMinBytes) {
      if (sendFn) sendFn(bytes, secs);
    } else if (cancel) {
      // Reached by a plain cancel, and also by a send whose movie is missing, unreadable or too
      // small.
      cancel();
    }
  });
}

void CircleRecorder::discard(Cx c) const {
  // The path is cleared right after the removal, so that onDisappear finds no preview left to
  // remove.
  if (c->pv) platform::TempFiles::remove(*c->pv);
  c.set(&State::pv, std::nullopt);
  if (onCancel) onCancel();
}

void CircleRecorder::sendPreview(Cx c) const {
  // The first press clears the path, so a second one stops here and the movie is not sent twice.
  if (!c->pv) return;
  const QByteArray bytes = readMovie(*c->pv);
  platform::TempFiles::remove(*c->pv);
  c.set(&State::pv, std::nullopt);
  // The limit itself passes: 2001 bytes are sent, 2000 end in onCancel.
  if (bytes.size() >= kMinBytes) {
    if (onSend) onSend(bytes, c->pvDur);
  } else if (onCancel) {
    onCancel();
  }
}

// ---- The screen --------------------------------------------------------------------

View CircleRecorder::body(Cx& c) const {
  CircleCam& cam = *c->cam;
  // The body runs again with each redraw, so the camera is attached just the first time.
  if (!cam.attached()) cam.attach(shell::registry(c).services.camera());
  // The time, the flash and the recording flag live in the camera and not in State, so the screen
  // has to observe it to follow them.
  c.observe(cam);
  // The task and the button actions run after this call has returned, so they hold a copy of the
  // recorder together with its callbacks.
  const CircleRecorder self = *this;

  c.onAppear([c] {
    // A movie the camera ended at its limit before the automatic stop reached
    // it is still the user's recording: it goes to the preview.
    c->cam->onKept = [c](const QString& file, int secs) {
      c->cam->stopSession();
      if (!c.alive()) {
        platform::TempFiles::remove(file);
        return;
      }
      c.set(&State::busy, false);
      c.set(&State::pvDur, secs);
      c.set(&State::pv, file);
    };
  });
  c.onDisappear([c] {
    // From here on a movie that the camera ends by itself is no longer handed to this screen.
    c->cam->onKept = nullptr;
    c->cam->stopSession();
    // Both discard and sendPreview clear the path, so one still found here belongs to a preview
    // that was left without either choice.
    if (c->pv) platform::TempFiles::remove(*c->pv);
    c.set(&State::pv, std::nullopt);
  });
  // Permission, the camera's start and its warm-up, then the clock of the
  // recording ten times a second (read from the start time, so late ticks
  // never add up), with the automatic stop just before the camera's limit.
  c.task([c, self]() -> async::Task<void> {
    auto cam = c->cam;
    // A refusal ends the task before the camera is started: ready stays false and the body shows
    // the denied text.
    if (!cam->ask()) {
      c.set(&State::denied, true);
      co_return;
    }
    cam->start();
    // The record button is disabled until ready is set, so these 350 ms pass before it can begin a
    // recording.
    co_await async::sleep(350);
    if (co_await async::cancelled()) co_return;
    c.set(&State::ready, true);
    for (;;) {
      if (co_await async::cancelled()) co_return;
      co_await async::sleep(100);
      if (!cam->recording()) continue;
      // A start 12340 ms ago gives 12.34 s. The cap at 60 keeps the ring's fraction, sec / 60,
      // from passing 1.
      cam->sec = std::min(60.0, double(async::clock().nowMs() - cam->t0()) / 1000.0);
      // The stop falls on the first tick at or after 59.8 s. While it is pending, busy keeps the
      // following ticks from asking again.
      if (cam->sec() >= 59.8 && !c->busy) self.stopToPreview(c);
    }
  });

  // A preview turns the light off, which is why the preview's texts can be plain white without
  // asking for the ink colour.
  const bool white = cam.flash() && cam.isFront() && !c->pv;
  std::vector<View> column{Spacer()};
  if (c->denied) {
    column.push_back(deniedArea(c));
  } else if (c->pv) {
    column.push_back(previewArea(c));
  } else {
    column.push_back(cameraArea(c, white));
  }
  column.push_back(Spacer());
  column.push_back(controls(c, white).padding(Edge::Bottom, 34));

  return ZStack({
      Rectangle().fill(white ? QColor(Qt::white) : withAlpha(Qt::black, 0.92)).ignoresSafeArea(),
      VStack({.spacing = 26}, std::move(column)),
  });
}

View CircleRecorder::cameraArea(Cx& c, bool white) const {
  const CircleCam& cam = *c->cam;
  // Until the camera is ready, or once it has failed, a disc of the same size stands in, so the
  // ring and the texts below keep their places.
  View picture = c->ready && !cam.failed()
                     ? View(CamPreview{c->cam}).frame(kSize, kSize).clipShape(Circle())
                     : ZStack({
                           Circle().fill(P::card2()).frame(kSize, kSize),
                           when(cam.failed(),
                                Text(QStringLiteral("Камера недоступна")).font(Font::system(14)).foreground(P::muted())),
                       });
  // The blue arc lies over a faint full ring and covers a sixtieth of it per second: 15 s draw a
  // quarter.
  View circle = ZStack({
      picture,
      Circle().stroke(withAlpha(ink(white), 0.18), 4).frame(kRing, kRing),
      Circle()
          .trim(0, cam.sec() / 60)
          .stroke(P::blue(), StrokeStyle{.width = 4, .cap = Qt::RoundCap})
          .rotationEffect(-90)
          .frame(kRing, kRing),
  });
  // The fraction is cut off, so 9.9 s still reads 0:09. Outside a recording the timer is
  // transparent rather than left out, so the hint does not move.
  View timer = Text(clock(int(cam.sec())))
                   .font(Font::system(20, Weight::Semibold))
                   .foreground(ink(white))
                   .opacity(cam.recording() ? 1 : 0);
  // A movie without sound says so while it runs; one whose sound went away
  // says it failed (when too short to keep, the camera is live again).
  const QString said = cam.soundCut()                     ? QStringLiteral("Запись не получилась")
                       : cam.recording() && cam.noSound() ? QStringLiteral("Не удалось включить микрофон")
                       : cam.recording() ? QStringLiteral("Стоп — посмотреть, стрелка — сразу отправить")
                                         : QStringLiteral("Нажми на красную кнопку, чтобы начать");
  View hint = Text(said)
                  .font(Font::system(14))
                  .foreground(white ? withAlpha(Qt::black, 0.6) : P::muted())
                  .multilineTextAlignment(HGuide::Center)
                  .padding(Edge::Horizontal, 24);
  return VStack({.spacing = 26}, {circle, timer, hint});
}

// The path is read without a test, so this may be called only while pv is set, as body does.
View CircleRecorder::previewArea(const Cx& c) const {
  View circle = ZStack({
      View(LoopVideo{*c->pv}).frame(kSize, kSize).clipShape(Circle()),
      Circle().stroke(P::blue(), 4).frame(kRing, kRing),
  });
  return VStack({.spacing = 26},
                {
                    circle,
                    Text(clock(c->pvDur)).font(Font::system(20, Weight::Semibold)).foreground(QColor(Qt::white)),
                    // Kept up to where its sound went: whole, and the user's to judge.
                    Text(c->cam->soundCut() ? QStringLiteral("Запись не получилась")
                                            : QStringLiteral("Посмотри и отправь или удали"))
                        .font(Font::system(14))
                        .foreground(P::muted()),
                });
}

View CircleRecorder::deniedArea(const Cx&) const {
  // A desktop has no settings page of its own for one program; the text
  // points to the system's settings instead of the phone's.
  return VStack({.spacing = 12},
                {
                    shell::Ico{"vcirc", 44, P::muted()},
                    Text(QStringLiteral("Нет доступа к камере или микрофону"))
                        .font(Font::system(17, Weight::Bold))
                        .foreground(QColor(Qt::white)),
                    Text(QStringLiteral("Разреши доступ к камере и микрофону в настройках системы, чтобы записывать "
                                        "видеокружки."))
                        .font(Font::system(14))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Edge::Horizontal, 32),
                });
}

// The state is tested in the same order as in body, denied, then preview, then camera, so the
// buttons always match the part drawn above them.
View CircleRecorder::controls(Cx& c, bool white) const {
  const CircleRecorder self = *this;
  if (c->denied)
    return Button(Text(QStringLiteral("Закрыть"))
                      .font(Font::system(16, Weight::Semibold))
                      .foreground(QColor(Qt::white))
                      .frame(100, 52)
                      .background(Capsule().fill(withAlpha(Qt::white, 0.14))),
                  onCancel);
  if (c->pv)
    return HStack({.spacing = 60},
                  {
                      Button(View(shell::Ico{"trash", 26, P::red()})
                                 .frame(60, 60)
                                 .background(Circle().fill(withAlpha(Qt::white, 0.14))),
                             [c, self] { self.discard(c); })
                          .id("circle.delete"),
                      Button(View(shell::Ico{"sendf", 28, QColor(Qt::white)})
                                 .frame(72, 72)
                                 .background(Circle().fill(P::blue())),
                             [c, self] { self.sendPreview(c); })
                          .id("circle.send"),
                  });
  const CircleCam& cam = *c->cam;
  // Flash and swap act on the camera alone, so they hold the shared pointer and need neither the
  // recorder nor the context.
  auto camPtr = c->cam;
  // The inner mark changes from a disc to a square while recording, but the 78-point ring around
  // it stays, so the button keeps its size.
  View recFace = ZStack({
      Circle().stroke(ink(white), 4).frame(78, 78),
      cam.recording() ? View(RoundedRectangle(6).fill(P::red()).frame(30, 30))
                      : View(Circle().fill(P::red()).frame(62, 62)),
  });
  // The fifth button is transparent and disabled outside a recording instead of being left out, so
  // the record button stays in the middle of the row.
  return HStack({.spacing = 16},
                {
                    Button(disc(CrossShape()
                                    .stroke(ink(white), StrokeStyle{.width = 2.4, .cap = Qt::RoundCap})
                                    .frame(16, 16),
                                52, white),
                           [c, self] { self.close(c, false); })
                        .id("circle.cancel"),
                    Button(disc(shell::Ico{"bolt", 24, cam.flash() ? kFlashOn : ink(white)}, 52, white),
                           [camPtr] { camPtr->setFlash(!camPtr->flash()); })
                        .id("circle.flash"),
                    Button(recFace, [c, self] { self.record(c); }).id("circle.record").disabled(!c->ready || cam.failed()),
                    Button(disc(shell::Ico{"swap", 24, ink(white)}, 52, white), [camPtr] { camPtr->flip(); })
                        .id("circle.swap"),
                    Button(View(shell::Ico{"sendf", 22, QColor(Qt::white)})
                               .frame(52, 52)
                               .background(Circle().fill(P::blue())),
                           [c, self] { self.close(c, true); })
                        .id("circle.now")
                        .opacity(cam.recording() ? 1 : 0)
                        .disabled(!cam.recording()),
                });
}

// ---- The two pictures -------------------------------------------------------------

View CamPreview::body(Ctx<State>& c) const {
  auto cam = this->cam;
  c.onAppear([c, cam] {
    platform::Camera* raw = &cam->camera();
    // The camera is shared with the recorder and can outlive this picture, which gives way to a
    // preview. The connection is therefore kept in the state, for onDisappear to cut.
    auto conn = std::make_shared<QMetaObject::Connection>(
        QObject::connect(raw, &platform::Camera::frameReady, raw, [c, raw] { c.set(&State::serial, raw->frameSerial()); }));
    c.set(&State::conn, conn);
  });
  c.onDisappear([c] {
    if (c->conn) QObject::disconnect(*c->conn);
  });
  platform::Camera* raw = &cam->camera();
  // The key joins the camera's address and the frame serial, so a new serial makes a new key; the
  // frame itself is fetched through the callback.
  return FramePicture(QStringLiteral("cam%1/%2").arg(quintptr(raw)).arg(c->serial), [cam] { return cam->camera().frame(); },
                      true);
}

View LoopVideo::body(Ctx<State>& c) const {
  c.onAppear([c, path = path] {
    std::shared_ptr<platform::VideoPlayer> p = shell::registry(c).services.videoPlayer();
    platform::VideoPlayer* raw = p.get();
    // A frame counts only while the state holds this very player, so a late one from a player no
    // longer shown changes nothing.
    watchPlayer(*raw, [c, raw](bool frame) {
      if (frame && c.alive() && c->player.get() == raw) c.set(&State::serial, raw->frameSerial());
    });
    p->setMuted(false);
    p->setLooping(true);
    p->open(QNetworkRequest(QUrl::fromLocalFile(path)));
    p->play();
    c.set(&State::player, p);
  });
  c.onDisappear([c] { releasePlayer(c->player); });
  // The player is made in onAppear, so the first pass has nothing to draw; storing the player
  // brings the next one.
  if (!c->player) return EmptyView();
  return VideoPicture{c->player, c->serial, true};
}

}  // namespace media
