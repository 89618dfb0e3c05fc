#include "stories/StoryDoc.h"

#include <QUrl>
#include <QUuid>

#include "core/Color.h"
#include "core/Pct.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

namespace stories {

using namespace ui;

QString enc(QStringView s) {
  // QUrl's encoder leaves exactly the unreserved ASCII characters alone.
  return QString::fromLatin1(QUrl::toPercentEncoding(s.toString()));
}

namespace {
bool names(const QString& id) {
  // An id of only dots would still read as "this folder" or "the one above"
  // once the address is parsed, encoded or not.
  return !core::pathPart(id).isEmpty();
}
}  // namespace

QString stPath(const QString& id, const QString& tail) {
  if (!names(id)) return {};
  return QStringLiteral("/api/mod/st/") + enc(id) + u'/' + tail;
}

QString attPath(const QString& attId, bool still) {
  if (!names(attId)) return {};
  return QStringLiteral("/api/mod/att/") + enc(attId) + (still ? QStringLiteral("/th") : QString());
}

QString keyOf(const core::Rec& g) { return g.str(u"key"); }

int indexOfKey(const QList<core::Rec>& groups, const QString& key) {
  for (int i = 0; i < groups.size(); ++i)
    if (keyOf(groups[i]) == key) return i;
  return -1;
}

int firstUnseen(const core::Rec& g) {
  const auto items = g.arr(u"items");
  for (int i = 0; i < items.size(); ++i)
    if (!items[i].bool_(u"seen")) return i;
  return 0;
}

double itemSeconds(const core::Rec& item) {
  const auto att = item.obj(u"att");
  if (!att || att->str(u"t") != u"video") return 6;
  return double(std::clamp<qint64>(att->int_(u"dur"), 5, 60));
}

bool ownedBy(const core::Rec& g) { return g.bool_(u"mine") || g.bool_(u"cmine"); }

Split split(const QList<core::Rec>& groups) {
  Split s;
  for (const auto& g : groups) {
    if (g.bool_(u"mine")) {
      if (!s.own) s.own = g;
    } else {
      s.others << g;
    }
  }
  return s;
}

StoryOpen StoryOpen::make(QList<core::Rec> groups, int start) {
  return {QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(groups), start};
}

const AngularGradient& ringGrad() {
  static const AngularGradient g{{{0, core::colorArgb(0xFFFF9F0A)},
                                  {0.25, core::colorArgb(0xFFFF375F)},
                                  {0.5, core::colorArgb(0xFFBF5AF2)},
                                  {0.75, core::colorArgb(0xFF3E8EF7)},
                                  {1, core::colorArgb(0xFFFF9F0A)}},
                                 UnitPoint::center(),
                                 0};
  return g;
}

QColor seenRing() { return core::colorArgb(0xFF48484A); }

View StoryRing::body() const {
  // The ring is the circle's border stroke. Stroking a gradient along a
  // circle is the costliest part of a strip of rings, and every ring of a
  // kind and size looks the same: it is drawn once into a clear raster at its
  // sub-pixel place and then laid down as one copy wherever it shows.
  const bool lit = unseen;
  const double width = lit ? 2.5 : 2;
  const QString key = QStringLiteral("story-ring|%1|%2").arg(lit ? 1 : 0).arg(size);
  View border = Canvas(
      key,
      [lit, width, key](QPainter& p, Size s) {
        const QRectF r(0, 0, s.w, s.h);
        drawOver(p, key, r, [&](QPainter& q) {
          const Style style = lit ? Style(ringGrad()) : Style(seenRing());
          q.strokePath(Circle().inset(width / 2).path(r), QPen(style.brush(r), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        });
      },
      0.0);
  return ZStack({border, content}).frame(size, size);
}

View StoryAva::body() const {
  const QString chid = g.str(u"chid");
  if (!chid.isEmpty()) return shell::ChAvatar{chid, g.str(u"chava"), size};
  return shell::Avatar{g.str(u"pub"), g.str(u"avatar"), g.str(u"name"), size, false};
}

}  // namespace stories
