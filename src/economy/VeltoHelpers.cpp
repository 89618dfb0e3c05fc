// What the subscription and top-up pages share: their silver-on-ink look,
// the notes and buttons, and the payment screenshot from pick to upload.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "async/Clock.h"
#include "async/Worker.h"
#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "platform/Picker.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "media/PhotoRead.h"

namespace economy {

using namespace ui;
namespace P = core::P;
using core::colorArgb;

const QColor& vxInk() {
  static const QColor c(14, 15, 18);
  return c;
}
const QColor& vxSilver() {
  static const QColor c(230, 232, 238);
  return c;
}
const QColor& vxGrey() {
  static const QColor c(154, 160, 172);
  return c;
}

std::optional<QByteArray> shotJpeg(const QByteArray& bytes) {
  // Upright, as the photo is shown, and decoded straight at the size sent:
  // a large phone screenshot or photo is taken, an image bomb is not.
  const QImage img = media::decodePhoto(bytes, {.longSide = 1600});
  if (img.isNull()) return std::nullopt;
  QImage out(img.size(), QImage::Format_RGB32);
  out.fill(Qt::white);  // transparent parts of a picture come out white
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, out.width(), out.height()), img);
  }
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpeg");
  writer.setQuality(85);
  if (!writer.write(out)) return std::nullopt;
  return jpeg;
}

View bigBtn(const QString& text, bool primary, bool enabled, std::function<void()> action) {
  View face = Text(text)
                  .font(Font::system(16, Weight::Heavy))
                  .foreground(primary ? vxInk() : P::text())
                  .frame({.maxWidth = inf, .height = 50})
                  .background(primary ? View(RoundedRectangle(15).fill(LinearGradient{
                                            .stops = {{0, colorArgb(0xFFF3F4F8)}, {1, colorArgb(0xFFB7BDCA)}}}))
                                      : View(RoundedRectangle(15).fill(withAlpha(Qt::white, 0.09))))
                  .opacity(enabled ? 1 : 0.5);
  return Button(face, std::move(action)).disabled(!enabled);
}

View vxBtn(const QString& text, bool primary, std::function<void()> action) {
  return bigBtn(text, primary, true, std::move(action));
}

View vxNote(const QString& text, bool bad) {
  return Text(text)
      .font(Font::system(14))
      .lineSpacing(2)
      .foreground(bad ? colorArgb(0xFFFFB3B8) : colorArgb(0xFFDFE2EA))
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(14)
      .background(RoundedRectangle(14).fill(bad ? colorArgb(0x24FF5F6B) : withAlpha(Qt::white, 0.07)))
      .padding(Top, 12);
}

View shotPickerFace(bool busy) {
  return Text(busy ? "Отправляю…" : "Приложить скриншот оплаты")
      .font(Font::system(16.5, Weight::Heavy))
      .foreground(P::text())
      .frame({.maxWidth = inf, .height = 50})
      .background(RoundedRectangle(15).fill(withAlpha(Qt::white, 0.09)))
      .opacity(busy ? 0.5 : 1);
}

void openWeb(const std::function<void(const QUrl&)>& open, const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!open || !url.isValid() || url.host().isEmpty()) return;
  if (url.scheme() != u"https" && url.scheme() != u"http") return;  // web pages only
  open(url);
}

async::Task<Picked> pickShot(std::shared_ptr<platform::Picker> picker) {
  auto chosen = std::make_shared<std::optional<QStringList>>();
  const platform::Picker::Request r{.images = true, .videos = false, .max = 1, .title = QStringLiteral("Скриншот оплаты")};
  if (!picker || !picker->pick(r, [chosen](QStringList files) { *chosen = std::move(files); }))
    co_return Picked{false, std::nullopt, QStringLiteral("Не удалось открыть выбор файла")};
  while (!chosen->has_value()) {
    if (!co_await async::sleep(50)) co_return Picked{};  // the page went away meanwhile
  }
  if ((*chosen)->isEmpty()) co_return Picked{};
  // Read off the main thread and no further than a picked photo may take: a
  // bigger file is refused by its size, before a byte of it is read.
  auto reading = async::offMain<std::optional<QByteArray>>([path = (*chosen)->first()] { return media::readPicked(path); });
  std::optional<std::optional<QByteArray>> bytes = co_await reading;
  if (!bytes) co_return Picked{};  // the page went away meanwhile
  co_return Picked{true, std::move(*bytes), QString()};
}

async::Task<void> sendShot(core::AppVm* vm, std::shared_ptr<platform::Picker> picker, std::function<QString()> query,
                           std::function<void(bool)> busy, std::function<void()> sent,
                           std::function<void(const core::Rec&)> reloaded) {
  auto pickTask = pickShot(std::move(picker));
  Picked picked = co_await pickTask;
  if (!picked.failure.isEmpty()) vm->say(picked.failure);
  if (!picked.chosen) co_return;
  const QString unreadable = QStringLiteral("Не удалось прочитать картинку");
  if (!picked.bytes || picked.bytes->isEmpty()) {
    vm->say(unreadable);
    co_return;
  }
  // Decoding and encoding a large photo happen off the main thread.
  QFuture<std::optional<QByteArray>> job = QtConcurrent::run([bytes = *picked.bytes] { return shotJpeg(bytes); });
  while (!job.isFinished()) {
    bool ok = co_await async::sleep(5);
    if (!ok) co_return;
  }
  std::optional<QByteArray> jpeg = job.result();
  if (!jpeg) {
    vm->say(unreadable);
    co_return;
  }
  // After a lost answer the page shows the payment's state as the service
  // has it: a screenshot on its way to the staff shows as pending.
  auto reload = [vm, reloaded]() -> async::Task<bool> {
    auto t = vm->call(QStringLiteral("/api/mod/velto"), std::nullopt, [](const QString&) {});
    std::optional<core::Rec> d = co_await t;
    if (!d) co_return false;
    if (reloaded) reloaded(*d);
    co_return d->obj(u"pay").value_or(core::Rec()).str(u"status") == u"pending";
  };
  busy(true);
  auto up = vm->veltoPay(*jpeg, query(), reload);
  const core::Once o = co_await up;
  busy(false);
  if (o.ok()) sent();
}

std::vector<View> payBlock(core::AppVm& vm, const std::function<void(const QUrl&)>& open, PayBlock b) {
  std::vector<View> out;
  out.push_back(Text(b.steps)
                    .font(Font::system(14))
                    .foreground(colorArgb(0xFFCFD3DC))
                    .lineSpacing(3)
                    .frame({.maxWidth = inf, .alignment = align::leading})
                    .padding(Top, 12));
  out.push_back(vxBtn(b.payLabel, true, [open, link = b.link] { openWeb(open, link); }).padding(Top, 12));
  out.push_back(vxBtn("Скопировать ID " + b.pub, false,
                      [&vm, pub = b.pub] {
                        copyText(pub);
                        vm.say(QStringLiteral("ID скопирован"));
                      })
                    .padding(Top, 10));
  out.push_back(Button(shotPickerFace(b.busy), b.attach).disabled(b.busy).padding(Top, 10));
  return out;
}

}  // namespace economy
