/*
 * Reads the service's records into feed items and authors, builds the request paths, and holds the
 * small count, size and time rules of the screens. Nothing here keeps state between calls; only
 * LikeMark changes anything, its own two fields. exclusion writes the id list that VorraPath::feed
 * puts at the end of its query.
 */
#include "stories/VorraModels.h"

#include <QUrl>
#include <cmath>
#include <limits>

#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "stories/StoryDoc.h"

namespace stories {

// The whole record stays beside the id, so VorraVideo::parse can later take its fields from it.
std::optional<VorraItem> VorraItem::read(const core::Rec& r) {
  const qint64 id = r.int_(u"id");
  if (!r.isInt(u"id") || id < 1 || r.type(u"src") != QJsonValue::String || r.str(u"src").isEmpty()) return std::nullopt;
  return VorraItem{id, r};
}

VorraAuthor VorraAuthor::parse(const core::Rec& au) {
  VorraAuthor a;
  a.pub = au.str(u"pub");
  a.avatar = au.str(u"avatar");
  a.name = au.str(u"name");
  a.fx = core::Fx::parse(au.obj(u"fx"));
  a.role = core::Role::parse(au.obj(u"role"));
  // A worn gift only when the record holds one under "u".
  if (auto w = au.obj(u"worn"); w && w->obj(u"u")) a.worn = core::Worn::parse(w);
  return a;
}

QString vorraCount(qint64 n) {
  return core::Fmt::compact(n, {.thousand = QStringLiteral(" тыс"),
                                .million = QStringLiteral(" млн"),
                                .point = u',',
                                .dropZero = false,
                                .roundUp = true});
}

namespace VorraPath {
// ex is appended as it is, without encoding, so it must hold only digits and commas, as exclusion
// writes it.
QString feed(const QString& ex) { return QStringLiteral("/api/mod/vorra/feed?lim=%1&ex=").arg(kPage) + ex; }
QString fresh(qint64 since) { return QStringLiteral("/api/mod/vorra/feed?since=%1&lim=%2").arg(since).arg(kFreshPage); }
QString act(qint64 id) { return QStringLiteral("/api/mod/vorra/") + enc(QString::number(id)) + QStringLiteral("/act"); }
QString comments(qint64 id) {
  return QStringLiteral("/api/mod/vorra/") + enc(QString::number(id)) + QStringLiteral("/cm");
}
QString user(const QString& pub) { return QStringLiteral("/api/mod/vorra/user/") + enc(pub); }
QString stats() { return QStringLiteral("/api/mod/vorra/stats"); }
QString publish(qint64 dur, int w, int h, const QString& cap) {
  QString p = QStringLiteral("/api/mod/vorra?dur=%1&w=%2&h=%3").arg(std::max<qint64>(dur, 1)).arg(w).arg(h);
  const QString c = trimmed(cap);
  if (!c.isEmpty()) p += QStringLiteral("&cap=") + enc(c);
  return p;
}
}  // namespace VorraPath

QString exclusion(const std::set<qint64>& ids, int cap) {
  QStringList out;
  auto it = ids.begin();
  // The set runs in ascending order, so skipping from the front keeps the largest ids: of 305 with
  // a cap of 300, the first 5 are passed over.
  if (int(ids.size()) > cap) std::advance(it, ids.size() - std::size_t(cap));
  for (; it != ids.end(); ++it) out << QString::number(*it);
  return out.join(u',');
}

// 1920 × 1080 is shown whole, as 1920 > 1242; a square 1080 × 1080 fills the page, and so does a
// video whose sizes read as 0.
bool vorraFit(qint64 w, qint64 h) { return double(w) > double(h) * 1.15; }

namespace {

// One more or one fewer, held at the ends of the range: a count the service
// told past 64 bits arrives as the largest one and must not wrap.
qint64 oneMore(qint64 n) { return n < std::numeric_limits<qint64>::max() ? n + 1 : n; }
qint64 oneFewerNotBelowZero(qint64 n) { return n > 0 ? n - 1 : 0; }

}  // namespace

bool LikeMark::toggle() {
  const bool was = liked;
  liked = !was;
  likes = was ? oneFewerNotBelowZero(likes) : std::max<qint64>(0, oneMore(likes));
  return was;
}

// Steps the present count back instead of restoring a saved one: 5 toggled to 6, then updated to
// 9, goes back to 8.
void LikeMark::undo(bool was) {
  liked = was;
  likes = was ? oneMore(likes) : oneFewerNotBelowZero(likes);
}

QString trimmed(const QString& s) { return s.trimmed(); }

// Counted as the user sees characters, so an emoji is never cut in half.
QString capCut(const QString& s) { return core::firstGraphemes(s, kCapMax); }

// 75 gives "1:15" and 3725 gives "62:05".
QString vorraDur(qint64 secs) { return QString::asprintf("%lld:%02lld", secs / 60, secs % 60); }

}  // namespace stories
