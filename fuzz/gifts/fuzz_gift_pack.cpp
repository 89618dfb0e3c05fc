// The first byte picks what the rest is:
//   0: a gift pack document: applied to a catalogue, then a few of its gift
//      pictures drawn and a backdrop built from each of its symbols;
//   1: a renderer page's answer: decoded as a data URL, then recoloured
//      through a filter list made of the last bytes.
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <cstdint>

#include "gifts/Backdrop.h"
#include "gifts/Catalogue.h"
#include "gifts/Filter.h"
#include "gifts/Snap.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.warning=false");
  static auto* app = new QGuiApplication(*argc, *argv);  // never destroyed, as in the SVG targets
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  if (data[0] % 2 == 0) {
    gifts::GiftStore store(gifts::GiftStore::Options{.cacheFile = QStringLiteral("/nonexistent/giftpack.json")});
    const QJsonDocument d = QJsonDocument::fromJson(rest);
    if (!d.isObject() || !store.apply(d.object())) return 0;
    int drawn = 0;
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    for (const auto& def : store.defs()) {
      if (++drawn > 4) break;
      (void)store.color(def.id);
      if (auto doc = shell::parseSvg(def.svg)) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        shell::SVGDraw::draw(*doc, p, QRectF(0, 0, 32, 32));
      }
    }
    gifts::GiftBack back(store);
    int syms = 0;
    for (auto it = store.sym().begin(); it != store.sym().end() && syms < 3; ++it, ++syms)
      (void)back.image(it.key(), QStringLiteral("#3a4d8f"), QStringLiteral("#0b1030"), it.key(), 24);
    return 0;
  }
  const QString answer = QString::fromUtf8(rest);
  const QImage img = gifts::decodeDataUrl(answer);
  if (img.isNull() || img.width() * qint64(img.height()) > 512 * 512) return 0;
  gifts::FilterCache cache;
  (void)cache.apply(img, QStringLiteral("g"), answer.right(64), 10);
  return 0;
}
