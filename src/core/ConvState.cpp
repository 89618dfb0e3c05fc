#include "core/ConvState.h"

#include "core/JsonLater.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <vector>

namespace core {

QList<Msg> ConvState::display() const {
  if (pend().isEmpty()) return msgs();
  QList<Msg> out = msgs();
  out.append(pend());
  return out;
}

QString ConvState::joinDraft(const QString& returned, const QString& newer) {
  if (returned.isEmpty()) return newer;
  if (newer.isEmpty()) return returned;
  return returned + u'\n' + newer;
}

QString ConvState::takeDraft() {
  QString t = draft();
  if (!t.isEmpty()) draft.set(QString());
  return t;
}

qint64 ConvState::lastId() const { return msgs().isEmpty() ? 0 : msgs().constLast().id; }

namespace {
// "kind" as text: texts as they are, numbers in decimal, anything else empty.
QString kindOf(const Rec& r) {
  const QJsonValue v = r.value(u"kind");
  if (v.isString()) return v.toString();
  if (v.isDouble()) return r.str(u"kind");
  return {};
}
}  // namespace

namespace {
// The message a deletion item removes.
qint64 deletedId(const Rec& item) {
  const qint64 target = item.int_(u"ref");
  return target == 0 ? item.int_(u"id") : target;
}
}  // namespace

QList<Rec> ConvState::kept(const QList<Rec>& items) {
  if (items.size() <= kMaxMsgs) return items;
  // Whether each id is there after the whole batch: a later item of an id
  // replaces what an earlier one did.
  QHash<qint64, bool> stays;
  stays.reserve(items.size());
  for (const Rec& item : items) {
    if (kindOf(item) == u"deleted") {
      stays.insert(deletedId(item), false);
      continue;
    }
    const qint64 id = item.int_(u"id");
    if (id > 0) stays.insert(id, true);
  }
  std::vector<qint64> ids;
  ids.reserve(std::size_t(stays.size()));
  for (auto it = stays.cbegin(); it != stays.cend(); ++it)
    if (*it) ids.push_back(it.key());
  if (ids.size() <= std::size_t(kMaxMsgs)) return items;
  // The oldest of the newest kMaxMsgs that stay: everything older is pushed
  // out of the kept ones by them.
  const auto nth = ids.begin() + std::ptrdiff_t(kMaxMsgs - 1);
  std::nth_element(ids.begin(), nth, ids.end(), std::greater<>());
  const qint64 oldest = *nth;
  // Each kept record apart from the answer's text: a record of a large
  // answer holds all of it.
  QList<Rec> out;
  out.reserve(kMaxMsgs);
  for (const Rec& item : items)
    if ((kindOf(item) == u"deleted" ? deletedId(item) : item.int_(u"id")) >= oldest) out.append(RecLater::apart(item));
  return out;
}

bool ConvState::merge(const QList<Rec>& items) {
  if (items.isEmpty()) return false;
  const QList<Msg>& held = msgs();

  // Position of every held message by id; changes of this batch sit on top:
  // a present value replaces or adds, an absent one deletes.
  // (Made on the first id at or below the newest held: a batch of new
  // messages only never needs it.)
  QHash<qint64, qsizetype> index;
  bool indexed = false;
  const qint64 newest = held.isEmpty() ? 0 : held.constLast().id;
  QHash<qint64, std::optional<Msg>> changes;

  auto current = [&](qint64 id) -> const Msg* {
    auto c = changes.constFind(id);
    if (c != changes.constEnd()) return c->has_value() ? &**c : nullptr;
    if (id > newest) return nullptr;
    if (!indexed) {
      index.reserve(held.size());
      for (qsizetype i = 0; i < held.size(); ++i) index.insert(held[i].id, i);
      indexed = true;
    }
    auto i = index.constFind(id);
    return i == index.constEnd() ? nullptr : &held[*i];
  };

  bool changed = false;
  for (const Rec& item : items) {
    if (kindOf(item) == u"deleted") {
      const qint64 target = deletedId(item);
      if (current(target)) {
        changes.insert(target, std::nullopt);
        changed = true;
      }
      continue;
    }
    // Server ids are positive; negative ones belong to pending copies and 0
    // is no id at all. Such an item cannot be placed and is dropped.
    const qint64 id = item.int_(u"id");
    if (id <= 0) continue;
    const Msg* old = current(id);
    // Equal records have equal change keys; comparing them first spares the
    // parse of every message a poll repeats unchanged.
    if (old && old->raw == item) continue;
    // Nor is one whose time or texts are of another kind drawn as a blank
    // or bogus row; one held from before stays as it was.
    if (!Msg::readable(item)) continue;
    Msg m = Msg::parse(item);
    if (old && old->rawKey == m.rawKey) continue;
    changes.insert(id, std::move(m));
    changed = true;
  }
  if (!changed) return false;

  // Only new messages after the newest held (a message arriving): they are
  // appended in place and the oldest let go, without copying the others,
  // unless someone else still holds the list.
  const qint64 last = newest;
  const bool appendOnly = std::all_of(changes.cbegin(), changes.cend(), [](const std::optional<Msg>& m) {
    return m.has_value();
  }) && std::all_of(changes.keyBegin(), changes.keyEnd(), [last](qint64 id) { return id > last; });
  // What this batch adds or replaces, oldest first.
  QList<Msg> added;
  added.reserve(changes.size());
  for (auto it = changes.begin(); it != changes.end(); ++it)
    if (it->has_value()) added.append(std::move(**it));
  std::sort(added.begin(), added.end(), [](const Msg& a, const Msg& b) { return a.id < b.id; });
  if (appendOnly) {
    msgs.mutate([&](QList<Msg>& l) {
      const qsizetype over = l.size() + added.size() - kMaxMsgs;
      if (over > 0) l.remove(0, std::min(over, l.size()));
      for (Msg& m : added) l.append(std::move(m));
      if (l.size() > kMaxMsgs) l.remove(0, l.size() - kMaxMsgs);
    });
    return true;
  }

  QList<Msg> out;
  out.reserve(held.size() + changes.size());
  for (const Msg& m : held)
    if (!changes.contains(m.id)) out.append(m);
  const bool tailOnly = [&] {
    // The usual case: everything new comes after what is held.
    const qint64 last = out.isEmpty() ? 0 : out.constLast().id;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
      if (it->has_value() && it.key() <= last) return false;
    return true;
  }();
  if (tailOnly) {
    out.append(added);
  } else {
    QList<Msg> merged;
    merged.reserve(out.size() + added.size());
    std::merge(out.begin(), out.end(), added.begin(), added.end(), std::back_inserter(merged),
               [](const Msg& a, const Msg& b) { return a.id < b.id; });
    out = std::move(merged);
  }
  if (out.size() > kMaxMsgs) out.remove(0, out.size() - kMaxMsgs);
  msgs.set(std::move(out));
  return true;
}

}  // namespace core
