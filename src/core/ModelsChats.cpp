#include "core/ModelsChats.h"

#include "core/Pct.h"

namespace core {

QString Conv::base() const {
  if (t == u'g') return QStringLiteral("/api/mod/chat");
  const QString part = pathPart(id);
  if (part.isEmpty()) return {};
  if (t == u'p') return QStringLiteral("/api/mod/grp/") + part;
  return QStringLiteral("/api/mod/dm/") + part;
}

QString Conv::key() const { return QString(t) + u':' + id; }

size_t qHash(const Conv& c, size_t seed) noexcept { return qHashMulti(seed, c.t, c.id); }

DmThread DmThread::parse(const Rec& r) {
  DmThread d;
  d.peer = Peer::parse(r.obj(u"peer").value_or(Rec()));
  d.ts = r.i64(u"ts");
  d.last = r.str(u"last");
  d.kind = r.str(u"kind");
  d.unread = r.int_(u"unread");
  d.mine = r.bool_(u"mine");
  return d;
}

Grp Grp::parse(const Rec& r) {
  return Grp{r.str(u"id"),   r.str(u"name"), r.int_(u"count"),  r.str(u"last"),
             r.str(u"kind"), r.i64(u"ts"),   r.int_(u"unread")};
}

Intro Intro::parse(const Rec& r) {
  return Intro{r.bool_(u"official"), r.bool_(u"blocked"), r.i64(u"reg"), r.str(u"country"), r.int_(u"groups")};
}

std::optional<Intro> Intro::parse(const std::optional<Rec>& r) {
  if (!r) return std::nullopt;
  return parse(*r);
}

}  // namespace core
