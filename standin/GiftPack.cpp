/*
 * Answers the request for the gift catalogue with a second version of it, made by editing the one
 * shipped as a resource. The route passes on the version the client names and an environment
 * switch; giftPack() then returns either a short "same" mark or the whole document. Nothing is
 * kept between requests, so each full answer reads the resource and applies the edits afresh.
 */
#include "GiftPack.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "Service.h"

namespace standin {

namespace {

// A resource that cannot be opened or parsed gives an empty object; giftPack() then still answers,
// with only the two gifts it writes itself.
QJsonObject shipped() {
  QFile f(QStringLiteral(":/standin/gifts/gifts.json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

// A renderer page of the pack's own: a flat 2D drawing, and a try at an
// address outside the service, which the app's web profile must refuse.
QString packPage() {
  // `blocked` stays 'unknown' until the fetch settles. snap() takes the hue from the gift's id, so
  // an id has the same colour each time: "ab" gives (97 * 31 + 98) % 360 = 225.
  return QStringLiteral(R"~(<!doctype html><html><body style="margin:0;background:transparent">
<script>
var blocked = 'unknown';
fetch('https://example.invalid/steal').then(function(){blocked='no'}, function(){blocked='yes'});
function g3ok(){ return 0; }
function setGift(g, f){}
function snap(gid, size, zoom, variant){
  var c = document.createElement('canvas'); c.width = c.height = size;
  var x = c.getContext('2d'), h = 0;
  for (var i = 0; i < gid.length; i++) h = (h * 31 + gid.charCodeAt(i)) % 360;
  x.fillStyle = 'hsl(' + h + ',70%,55%)';
  x.beginPath(); x.arc(size/2, size/2, size*0.36, 0, Math.PI*2); x.fill();
  x.fillStyle = '#ffffff'; x.fillRect(size*0.46, size*0.14, size*0.08, size*0.72);
  return c.toDataURL('image/png');
}
</script></body></html>)~");
}

}  // namespace

// The pack with the page has a version of its own, so a client holding "2" gets the whole document
// once the page is switched on.
QJsonObject giftPack(const QString& asked, bool withHtml) {
  const QString ver = withHtml ? QStringLiteral("2h") : QStringLiteral("2");
  if (asked == ver) return {{"same", true}};
  QJsonObject doc = shipped();
  QJsonObject items = doc.value(u"items").toObject();
  // Version 2: the rose became a tea rose (a new picture and colour) and a
  // gift joined the catalogue.
  QJsonObject rose = items.value(u"rose").toObject();
  QString svg = rose.value(u"svg").toString();
  // Colours are swapped by their exact text, so a drawing without these codes passes through
  // unchanged.
  svg.replace(QStringLiteral("#ff5f7e"), QStringLiteral("#ffd36b")).replace(QStringLiteral("#b3123a"), QStringLiteral("#e08a1c"));
  svg.replace(QStringLiteral("#ff8fa3"), QStringLiteral("#fff0b0"));
  rose.insert(QStringLiteral("svg"), svg);
  rose.insert(QStringLiteral("c"), QStringLiteral("240,170,60"));
  rose.insert(QStringLiteral("n"), QStringLiteral("Чайная роза"));
  items.insert(QStringLiteral("rose"), rose);
  // Only read as the base of the new gift; the heart itself stays as shipped.
  QJsonObject heart = items.value(u"heart").toObject();
  QString hs = heart.value(u"svg").toString();
  hs.replace(QStringLiteral("#ff7a93"), QStringLiteral("#b48cff")).replace(QStringLiteral("#d0103a"), QStringLiteral("#5a2ad6"));
  items.insert(QStringLiteral("violet_heart"),
               QJsonObject{{"n", "Фиолетовое сердце"}, {"c", "140,90,240"}, {"svg", hs}});
  // The JSON objects taken out above are copies, so the edits reach the document only by being put
  // back.
  doc.insert(QStringLiteral("items"), items);
  QJsonArray order = doc.value(u"order").toArray();
  order.append(QStringLiteral("violet_heart"));
  doc.insert(QStringLiteral("order"), order);
  doc.insert(QStringLiteral("ver"), ver);
  if (withHtml) doc.insert(QStringLiteral("html"), packPage());
  return doc;
}

// Nothing for any other path, so that other routes can be tried; a wrong method on this path is
// answered with 405.
std::optional<Reply> giftPackRoute(Req& r) {
  if (r.seg.size() != 3 || r.seg.value(0) != u"api" || r.seg.value(1) != u"public" || r.seg.value(2) != u"gift-pack")
    return std::nullopt;
  if (r.method != u"GET" && r.method != u"HEAD") return Reply::error(405, QStringLiteral("Метод не поддерживается"));
  return Reply::json(giftPack(r.q("v"), qEnvironmentVariable("KELVO_STANDIN_GIFTPACK") == u"html"));
}

}  // namespace standin
