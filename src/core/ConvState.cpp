#include "core/ConvState.h"

#include <QHash>
#include <algorithm>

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

bool ConvState::merge(const QList<Rec>& items) {
  if (items.isEmpty()) return false;
  const QList<Msg>& held = msgs();

  // Position of every held message by id; changes of this batch sit on top:
  // a present value replaces or adds, an absent one deletes.
  QHash<qint64, qsizetype> index;
  index.reserve(held.size());
  for (qsizetype i = 0; i < held.size(); ++i) index.insert(held[i].id, i);
  QHash<qint64, std::optional<Msg>> changes;

  auto current = [&](qint64 id) -> const Msg* {
    auto c = changes.constFind(id);
    if (c != changes.constEnd()) return c->has_value() ? &**c : nullptr;
    auto i = index.constFind(id);
    return i == index.constEnd() ? nullptr : &held[*i];
  };

  bool changed = false;
  for (const Rec& item : items) {
    if (kindOf(item) == u"deleted") {
      qint64 target = item.int_(u"ref");
      if (target == 0) target = item.int_(u"id");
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
    if (old && old->raw.raw() == item.raw()) continue;
    Msg m = Msg::parse(item);
    if (old && old->rawKey == m.rawKey) continue;
    changes.insert(id, std::move(m));
    changed = true;
  }
  if (!changed) return false;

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
  QList<Msg> added;
  added.reserve(changes.size());
  for (auto it = changes.cbegin(); it != changes.cend(); ++it)
    if (it->has_value()) added.append(**it);
  std::sort(added.begin(), added.end(), [](const Msg& a, const Msg& b) { return a.id < b.id; });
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
