#include "gifts/Gift3D.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "async/Clock.h"
#include "async/Worker.h"
#include "gifts/Filter.h"
#include "gifts/Pictures.h"
#include "shell/App.h"
#include "shell/Registry.h"
#include "ui/Impl.h"
#include "ui/Node.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;

namespace {

// A frame is a PNG of at most 1024 px square; the pixels ask for no more.
constexpr int kMinPx = 64, kMaxPx = 1024;

int pixelsFor(double side, double ratio) { return std::clamp(int(std::lround(side * ratio)), kMinPx, kMaxPx); }

// A frame as the page's pixels: "raw:" and the side in pixels, a comma, and
// the Base64 of its premultiplied RGBA rows, bottom row first (as the GL
// buffer holds them). Null for anything else or a body of the wrong size.
QImage decodeRawFrame(const QString& s) {
  if (!s.startsWith(u"raw:")) return {};
  const qsizetype comma = s.indexOf(u',');
  if (comma < 0) return {};
  bool ok = false;
  const int px = QStringView(s).mid(4, comma - 4).toInt(&ok);
  if (!ok || px < 16 || px > kMaxPx) return {};
  const qsizetype bytes = qsizetype(px) * px * 4;
  if (s.size() - comma - 1 > (bytes + 2) / 3 * 4 + 4) return {};
  const auto decoded =
      QByteArray::fromBase64Encoding(QStringView(s).mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != bytes) return {};
  const QImage rows(reinterpret_cast<const uchar*>(decoded.decoded.constData()), px, px, px * 4,
                    QImage::Format_RGBA8888_Premultiplied);
  return rows.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// ---- LiveModel ----------------------------------------------------------------------------------

LiveModel::LiveModel(std::unique_ptr<platform::WebView> web, const GiftStore& store, QUrl base) {
  if (!web) {
    noPage_ = true;
    return;
  }
  unseen_ = QGuiApplication::platformName() == u"offscreen";
  lastChange_ = async::clock().nowMs();
  coord_ = std::make_unique<Gift3DCoord>(std::move(web), store, std::move(base));
  std::weak_ptr<bool> alive = alive_;
  coord_->onWorking = [this, alive] {
    if (alive.expired()) return;
    working_ = true;
    pull();
  };
}

LiveModel::~LiveModel() { *alive_ = false; }

void LiveModel::update(const QString& gid, const QString& filter, std::function<void()> onFail) {
  if (noPage_) {
    // No page on this machine (no engine, or it will not run here): the
    // still picture stays, as for a page without the live model.
    noPage_ = false;
    std::weak_ptr<bool> alive = alive_;
    async::clock().schedule(0, [alive, onFail] {
      if (!alive.expired() && onFail) onFail();
    });
    return;
  }
  if (!coord_) return;
  const QString before = coord_->js();
  coord_->update(gid, filter, std::move(onFail));
  filter_ = filter;
  if (coord_->js() == before) return;
  lastChange_ = async::clock().nowMs();
  // Another gift or filter: the still picture until its first frame, asked
  // for now rather than after the frame in flight.
  if (!frame_.isNull()) {
    frame_ = QImage();
    ++serial_;
    changed.fire();
  }
  empties_ = 0;
  gaveUp_ = false;
  if (working_ && !inFlight_) pull();
}

QString LiveModel::frameJs() const {
  return QStringLiteral("(typeof g3frame==='function')?g3frame(%1,%2,%3,%4,'raw'):''")
      .arg(px_)
      .arg(yaw_, 0, 'f', 1)
      .arg(pitch_, 0, 'f', 1)
      .arg(zoom_, 0, 'f', 3);
}

void LiveModel::pull() {
  armed_ = false;
  if (!coord_ || !coord_->web() || !working_ || inFlight_ || gaveUp_) return;
  if (px_ == 0) px_ = pixelsFor(190, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
  inFlight_ = true;
  ++asked_;
  lastAsk_ = async::clock().nowMs();
  const QString js = coord_->js();
  std::weak_ptr<bool> alive = alive_;
  coord_->web()->run(frameJs(), [this, alive, js](const QVariant& v) {
    if (auto a = alive.lock(); a && *a) answered(js, v);
  });
}

void LiveModel::answered(const QString& js, const QVariant& v) {
  const bool image = v.typeId() == QMetaType::QString &&
                     (v.toString().startsWith(u"raw:") || v.toString().startsWith(u"data:image"));
  if (!image) {
    inFlight_ = false;
    // The pack or the model is not there yet: ask again a little later, and
    // give up after a while (the still picture stays).
    missed();
    return;
  }
  // Decoding and the colour filter run off the main thread; a rainbow turns
  // with the wall clock, like the still picture's.
  const QString filter = filter_;
  const bool rainbow = filter == u"rainbow";
  const double hue = rainbow ? GiftArt::rainbowAngle(async::clock().wallMs()) : 0;
  const bool css = !filter.isEmpty() && filter != u"none" && !filter.startsWith(u"v:");
  auto out = std::make_shared<QImage>();
  std::weak_ptr<bool> alive = alive_;
  async::detail::runOnPool(
      [v, out, css, filter, hue] {
        const QString s = v.toString();
        QImage img = s.startsWith(u"raw:") ? decodeRawFrame(s) : decodeDataUrl(v);
        if (!img.isNull() && css)
          if (const auto m = GiftFilter::matrix(filter, hue)) img = GiftFilter::applyMatrix(img, *m);
        *out = std::move(img);
      },
      [this, alive, out, js] {
        auto a = alive.lock();
        if (!a || !*a) return;
        inFlight_ = false;
        // A frame of the gift shown before the last change is dropped.
        if (out->isNull() || !coord_ || coord_->js() != js) {
          if (coord_ && coord_->js() != js) pull();
          else missed();
          return;
        }
        empties_ = 0;
        frame_ = std::move(*out);
        ++serial_;
        // The next request waits for this frame to be painted.
        changed.fire();
      });
}

void LiveModel::missed() {
  if (++empties_ >= kEmptyTries) {
    gaveUp_ = true;
    return;
  }
  arm(kRetryMs);
}

void LiveModel::arm(qint64 ms) {
  if (armed_) return;
  armed_ = true;
  std::weak_ptr<bool> alive = alive_;
  async::clock().schedule(ms, [this, alive] {
    if (auto a = alive.lock(); a && *a) pull();
  });
}

void LiveModel::painted(bool onTop, double pixelRatio, double side) {
  if (side > 0 && pixelRatio > 0) px_ = pixelsFor(side, pixelRatio);
  if (!working_ || inFlight_ || armed_ || gaveUp_) return;
  // Under a sheet, a menu or a dialog the model waits; the paint that
  // uncovers it starts it again.
  if (!onTop) return;
  const qint64 now = async::clock().nowMs();
  const bool turned = turning();
  // Where no one can see it, a model at rest has shown itself by now.
  if (!turned && unseen_ && now - lastChange_ > kUnseenRestMs) return;
  arm(std::max<qint64>(0, lastAsk_ + (turned ? kFrameMs : kRestFrameMs) - now));
}

bool LiveModel::turning() const { return async::clock().nowMs() - lastTurn_ < kTurningMs; }

// A turn or a zoom: the next frame comes at the turning pace, also when the
// model had stopped at rest.
void LiveModel::moved() {
  const qint64 now = async::clock().nowMs();
  lastTurn_ = lastChange_ = now;
  if (working_ && !inFlight_ && !armed_ && !gaveUp_) arm(std::max<qint64>(0, lastAsk_ + kFrameMs - now));
}

void LiveModel::turn(double dx, double dy) {
  yaw_ = std::fmod(yaw_ + dx * 0.6, 360.0);
  pitch_ = std::clamp(pitch_ + dy * 0.6, -60.0, 60.0);
  moved();
}

void LiveModel::dragged(qint64 startMs, QPointF total) {
  if (startMs != dragStart_) {
    dragStart_ = startMs;
    dragWas_ = {};
  }
  turn(total.x() - dragWas_.x(), total.y() - dragWas_.y());
  dragWas_ = total;
}

void LiveModel::pinched(double total, bool end) {
  if (total > 0 && std::isfinite(total)) zoom(total / magWas_);
  magWas_ = end ? 1 : total;
}

void LiveModel::zoom(double k) {
  if (!(k > 0) || !std::isfinite(k)) return;
  zoom_ = std::clamp(zoom_ * k, 0.6, 2.0);
  moved();
}

// ---- the picture ----------------------------------------------------------------------------------

namespace {

// Whether n lies in the window's top layer (the root view with nothing
// presented, else the topmost sheet, cover, alert or menu).
bool inTopLayer(Node& n) {
  Node* top = ui::topLayer(*n.tree);
  if (!top) return true;
  for (Node* p = &n; p; p = p->parent)
    if (p == top) return true;
  return false;
}

// The newest frame, filling its square; tells the model whenever it painted.
class LiveFrameElem final : public Elem {
 public:
  LiveFrameElem(std::shared_ptr<LiveModel> m, quint64 s, bool c) : live(std::move(m)), serial(s), covered(c) {}
  const char* name() const override { return "LiveFrame"; }
  bool sameAs(const Elem& o) const override {
    const auto& e = static_cast<const LiveFrameElem&>(o);
    return e.live == live && e.serial == serial && e.covered == covered;
  }
  Size measure(Node&, Proposal p) const override { return p.orElse({10, 10}); }
  void paint(Node& n, PaintCtx& c) const override {
    if (!live) return;
    const QImage& img = live->frame();
    if (!img.isNull()) {
      const double side = std::min(n.size.w, n.size.h);
      const QRectF r((n.size.w - side) / 2, (n.size.h - side) / 2, side, side);
      c.p.save();
      c.p.setRenderHint(QPainter::SmoothPixmapTransform);
      c.p.drawImage(r, img);
      c.p.restore();
    }
    const double ratio = c.p.deviceTransform().m11() > 0 ? c.p.deviceTransform().m11() : c.scale;
    // A window paints on a pool thread while the main thread waits: the
    // model hears of it on the main thread, after the frame.
    auto told = [w = std::weak_ptr<LiveModel>(live), top = !covered && inTopLayer(n), ratio, side = std::min(n.size.w, n.size.h)] {
      if (auto l = w.lock()) l->painted(top, ratio, side);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) told();
    else QMetaObject::invokeMethod(app, told, Qt::QueuedConnection);
  }
  void describe(const Node&, QString& out) const override {
    if (live && !live->frame().isNull()) out += QStringLiteral(" live %1").arg(live->serial());
  }
  std::shared_ptr<LiveModel> live;
  quint64 serial;
  bool covered;
};

}  // namespace

View Gift3D::body(Ctx<State>& c) const {
  if (!g) return EmptyView();
  if (!c->slot.live) {
    // The page is made the first time the view is built on screen; the
    // engine's plugin loads then and not before.
    const platform::WebViewFactory factory = shell::registry(c).services.webView;
    const QUrl base(shell::webBase() + u'/');
    std::unique_ptr<platform::WebView> web;
    if (factory) web = factory(platform::WebPageOptions{.origin = base, .size = {128, 128}});
    c->slot.live = std::make_shared<LiveModel>(std::move(web), g->store, base);
    c->slot.hold = g->holdHost();
  }
  const std::shared_ptr<LiveModel> live = c->slot.live;
  c.observe(*live);
  live->update(gid, filter, onFail);
  const bool hasFrame = !live->frame().isNull();
  View picture = View(std::make_shared<LiveFrameElem>(live, live->serial(), covered))
                     .frame({.maxWidth = inf, .maxHeight = inf})
                     .contentShape(Rectangle())
                     .onDrag({.minDistance = 2,
                              .changed = [live](const DragValue& v) { live->dragged(v.startMs, v.translation()); },
                              .ended = [live](const DragValue& v) { live->dragged(v.startMs, v.translation()); }})
                     .onMagnify([live](double k) { live->pinched(k, false); }, [live](double k) { live->pinched(k, true); });
  return ZStack({when(!hasFrame, View(GiftArt{.g = g, .gid = gid, .size = still, .filter = filter})), picture})
      .frame({.maxWidth = inf, .maxHeight = inf});
}

}  // namespace gifts
