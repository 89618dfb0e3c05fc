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

async::Task<void> letGo(ui::Ctx<RemoteImage::State> c) {
  if (!c->img.isNull()) c.set(&RemoteImage::State::img, QImage());
  co_return;
}

}  // namespace

QImage RemoteImage::shown(ui::Ctx<State>& c, const QString& path, double maxPx, core::Net::Download kind) {
  // In a hidden tab the picture is let go: the cache keeps it while it has
  // room, and shown again it comes from there or is fetched again.
  const bool hidden = c.env().hidden;
  c.task(std::make_pair(path, hidden), [c, net = shell::net(c), path, maxPx, kind, hidden]() {
    return hidden ? letGo(c) : load(c, net, path, maxPx, kind);
  });
  if (hidden) return {};
  // A picture already in the cache shows in the very first drawing, before
  // the load task has had a turn.
  return c->img.isNull() ? ImgCache::c().object(path) : c->img;
}

ui::View RemoteImage::body(ui::Ctx<State>& c) const {
  const QImage shown = RemoteImage::shown(c, path, maxPx, kind);
  if (shown.isNull()) return ui::Rectangle().fill(QColor(Qt::transparent));
  ui::View img = ui::Image(shown).resizable();
  return fit ? img.scaledToFit() : img.scaledToFill();
}

}  // namespace shell
