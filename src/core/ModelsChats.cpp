/*
 * Turns chat list records into rows and conversation keys into server paths. A list document
 * passes through one shared template, which asks each row type's read() whether a record is fit to
 * show and drops those that are not. read() checks the kinds of the fields first and only then
 * calls parse(), which accepts anything.
 */
#include "core/ModelsChats.h"

#include "core/Pct.h"

namespace core {

// The general chat is decided before the id is looked at, as its id is empty. Any letter other
// than 'g' and 'p' takes the direct chat path.
QString Conv::base() const {
  if (t == u'g') return QStringLiteral("/api/mod/chat");
  const QString part = pathPart(id);
  if (part.isEmpty()) return {};
  if (t == u'p') return QStringLiteral("/api/mod/grp/") + part;
  return QStringLiteral("/api/mod/dm/") + part;
}

// A group with id "12" gives "p:12"; the letter keeps it apart from a direct chat with the same
// id.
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

// The checks must come before parse(), which would turn a wrong kind into a neutral value and hide
// it.
std::optional<DmThread> DmThread::read(const Rec& r) {
  const std::optional<Rec> peer = r.obj(u"peer");
  if (!peer || !Peer::readable(*peer)) return std::nullopt;
  if (!r.intOrAbsent(u"ts") || !r.intOrAbsent(u"unread") || !r.strOrNone(u"last") || !r.strOrNone(u"kind"))
    return std::nullopt;
  return parse(r);
}

std::optional<Grp> Grp::read(const Rec& r) {
  if (!r.isStr(u"id") || r.str(u"id").isEmpty()) return std::nullopt;
  if (!r.strOrNone(u"name") || !r.strOrNone(u"last") || !r.strOrNone(u"kind") || !r.intOrAbsent(u"count") ||
      !r.intOrAbsent(u"ts") || !r.intOrAbsent(u"unread"))
    return std::nullopt;
  return parse(r);
}

namespace {

template <typename T>
std::optional<QList<T>> readItems(const Rec& doc) {
  // Tells "no list" from "an empty list": the first gives nothing, the second an engaged optional
  // holding no rows.
  if (!doc.isList(u"items")) return std::nullopt;
  const QList<Rec> recs = doc.arr(u"items");
  // Sized once: a list grown by doubling keeps up to half of it unused.
  QList<T> out;
  out.reserve(recs.size());
  for (const Rec& r : recs)
    if (auto t = T::read(r)) out.append(std::move(*t));
  // Dropped records leave reserved room unused: 50 records with 3 rejected would hold space for 50
  // rows while using 47.
  if (out.size() < out.capacity()) out.squeeze();
  return out;
}

}  // namespace

std::optional<QList<DmThread>> readThreads(const Rec& doc) { return readItems<DmThread>(doc); }
std::optional<QList<Grp>> readGroups(const Rec& doc) { return readItems<Grp>(doc); }

Intro Intro::parse(const Rec& r) {
  return Intro{r.bool_(u"official"), r.bool_(u"blocked"), r.i64(u"reg"), r.str(u"country"), r.int_(u"groups")};
}

std::optional<Intro> Intro::parse(const std::optional<Rec>& r) {
  if (!r) return std::nullopt;
  return parse(*r);
}

}  // namespace core
