/*
 * Keeps a channel's document and posts in step with the service's answers and builds the path its
 * requests start from. The apply methods check an answer before they touch what is held. The
 * document and its parsed form change together in setCh(), and posts stay oldest first, which
 * oldestId() relies on.
 */
#include "channels/ChDoc.h"

#include <limits>

#include "core/Pct.h"

namespace channels {

bool validKey(const QString& key) { return !key.isEmpty() && key != u"." && key != u".."; }

QString chBase(const QString& key) {
  if (!validKey(key)) return {};
  return QStringLiteral("/api/mod/ch/") + core::pct(key);
}

void ChFeed::setCh(const core::Rec& doc) {
  ch = doc;
  info = Channel::parse(doc);
}

namespace {

QList<core::Rec> readablePosts(const core::Rec& r) {
  QList<core::Rec> out = r.arr(u"posts");
  out.removeIf([](const core::Rec& p) { return !Post::readable(p); });
  return out;
}

}  // namespace

bool ChFeed::readable(const core::Rec& r) const {
  if (r.has(u"ch")) {
    const std::optional<core::Rec> doc = r.obj(u"ch");
    if (!doc || !Channel::readable(*doc)) return false;
  } else if (!ch) {
    return false;
  }
  return r.bool_(u"same") || (r.isList(u"posts") && r.isInt(u"rev"));
}

void ChFeed::applyPoll(const core::Rec& r) {
  if (!readable(r)) return;
  // Taken before the "same" check, so a changed document gets in even when the posts stay as they
  // are.
  if (auto doc = r.obj(u"ch")) setCh(*doc);
  if (r.bool_(u"same")) return;
  posts = readablePosts(r);
  rev = r.i64(u"rev");
  more = r.bool_(u"more");
}

void ChFeed::applyOlder(const core::Rec& r) {
  if (!r.isList(u"posts")) return;
  QList<core::Rec> page = readablePosts(r);
  page.append(posts);
  posts = std::move(page);
  // `rev` is left alone: it marks the last full poll answer, and an older page does not change
  // that.
  more = r.bool_(u"more");
}

void ChFeed::applyAct(const core::Rec& r) {
  if (auto doc = r.obj(u"ch"); doc && Channel::readable(*doc)) setCh(*doc);
}

qint64 ChFeed::oldestId() const { return posts.isEmpty() ? 0 : posts.first().i64(u"id"); }

QString ChFeed::postKey(int i) const { return i >= 0 && i < posts.size() ? posts[i].str(u"id") : QString(); }

QString effectiveId(const QString& key, const std::optional<core::Rec>& ch) {
  if (ch) {
    const QString id = ch->str(u"id");
    if (validKey(id)) return id;
  }
  return key;
}

std::optional<qint64> readAmount(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  qint64 v = 0;
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  for (QChar ch : text) {
    if (ch < u'0' || ch > u'9') return std::nullopt;
    const int d = ch.unicode() - u'0';
    // Tests before multiplying, as signed overflow is undefined. With v = 922337203685477580 the
    // digit 7 gives exactly the maximum and passes; for 8 the limit becomes 922337203685477579, so
    // the amount is refused.
    if (v > (kMax - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

QString digitsOnly(const QString& text, int max) {
  QString out;
  for (QChar ch : text) {
    if (out.size() >= max) break;
    if (ch.isDigit() || ch.isNumber()) out += ch;
  }
  return out;
}


}  // namespace channels
