#include "shell/RemoteImage.h"

#include "async/Task.h"
#include "core/Net.h"
#include "shell/Client.h"
#include "shell/ImgCache.h"
#include "ui/Elements.h"

namespace shell {

namespace {

async::Task<void> load(ui::Ctx<RemoteImage::State> c, core::Net* net, QString path, double maxPx,
                       core::Net::Download kind) {
  if (path.isEmpty()) co_return;  // the id behind it names no picture
  QImage hit = ImgCache::c().object(path);
  if (!hit.isNull()) {
    c.set(&RemoteImage::State::img, hit);
    co_return;
  }
  if (!net) co_return;
  auto fetch = net->bytes(path, kind);
  std::optional<QByteArray> bytes = co_await fetch;
  if (!bytes) co_return;
  bool gone = co_await async::cancelled();
  if (gone) co_return;
  auto decoding = ImgCache::decodeAsync(std::move(*bytes), maxPx);
  QImage img = co_await decoding;
  if (img.isNull()) co_return;  // not a picture, or the view went away
  ImgCache::put(path, img);
  c.set(&RemoteImage::State::img, img);
}

}  // namespace

ui::View RemoteImage::body(ui::Ctx<State>& c) const {
  c.task(path, [c, net = shell::net(c), path = path, maxPx = maxPx, kind = kind]() {
    return load(c, net, path, maxPx, kind);
  });
  QImage shown = c->img;
  // A picture already in the cache shows in the very first drawing, before
  // the load task has had a turn.
  if (shown.isNull()) shown = ImgCache::c().object(path);
  if (shown.isNull()) return ui::Rectangle().fill(QColor(Qt::transparent));
  ui::View img = ui::Image(shown).resizable();
  return fit ? img.scaledToFit() : img.scaledToFill();
}

}  // namespace shell
