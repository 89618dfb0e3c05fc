#include "shell/StoryParts.h"

#include <QUuid>

#include "core/Color.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

namespace shell {

using namespace ui;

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
  if (!chid.isEmpty()) return ChAvatar{chid, g.str(u"chava"), size};
  return Avatar{g.str(u"pub"), g.str(u"avatar"), g.str(u"name"), size, false};
}

}  // namespace shell
