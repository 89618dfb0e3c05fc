/*
 * Turns story ids into request paths and reads the stories document into groups the viewer can
 * walk. An id that names nothing yields an empty path, which the viewer's actions test before
 * sending anything. The functions keep no state; marking items seen or liked happens in the
 * viewer's own copy.
 */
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
  // Only the id is encoded; `tail` goes in as it stands, so pass fixed words such as "view" or
  // "act".
  return QStringLiteral("/api/mod/st/") + enc(id) + u'/' + tail;
}

QString attPath(const QString& attId, bool still) {
  if (!names(attId)) return {};
  return QStringLiteral("/api/mod/att/") + enc(attId) + (still ? QStringLiteral("/th") : QString());
}

QString keyOf(const core::Rec& g) { return g.str(u"key"); }

std::optional<QList<core::Rec>> readGroups(const core::Rec& doc) {
  if (!doc.isList(u"items")) return std::nullopt;
  QList<core::Rec> out;
  for (const core::Rec& g : doc.arr(u"items"))
    if (!keyOf(g).isEmpty() && g.type(u"name") == QJsonValue::String && !g.arr(u"items").isEmpty()) out << g;
  return out;
}

int indexOfKey(const QList<core::Rec>& groups, const QString& key) {
  for (int i = 0; i < groups.size(); ++i)
    if (keyOf(groups[i]) == key) return i;
  return -1;
}

int firstUnseen(const core::Rec& g) {
  const auto items = g.arr(u"items");
  for (int i = 0; i < items.size(); ++i)
    if (!items[i].bool_(u"seen")) return i;
  // With all items seen, the walk enters the group at its beginning.
  return 0;
}

double itemSeconds(const core::Rec& item) {
  const auto att = item.obj(u"att");
  if (!att || att->str(u"t") != u"video") return 6;
  // A 3-second video gets 5 and a 90-second one 60; Walk::tick divides by this result, so it must
  // stay above zero.
  return double(std::clamp<qint64>(att->int_(u"dur"), 5, 60));
}

bool ownedBy(const core::Rec& g) { return g.bool_(u"mine") || g.bool_(u"cmine"); }

Split split(const QList<core::Rec>& groups) {
  Split s;
  for (const auto& g : groups) {
    if (g.bool_(u"mine")) {
      // A second "mine" group lands in neither part; a "cmine" one goes to the others.
      if (!s.own) s.own = g;
    } else {
      s.others << g;
    }
  }
  return s;
}

}  // namespace stories
