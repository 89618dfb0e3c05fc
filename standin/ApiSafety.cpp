/*
 * Serves per-viewer privacy settings and takes in complaints about people and bug reports.
 * safetyRoute picks a handler by path segment and method; each handler checks its input, works on
 * the shared safety state and answers in JSON. Settings live in a map keyed by the viewer, while
 * reports and bugs are lists that only grow here.
 */
#include <QJsonArray>

#include "Safety.h"
#include "Service.h"
#include "State.h"

namespace standin {

namespace {

// A viewer with no stored entry gets a default-constructed Privacy, and value() doesn't create
// one, so reading leaves the state unchanged.
QJsonObject privacyDoc(const State& s, const QString& viewer) {
  const SafetyWorld::Privacy p = s.safety.privacy.value(viewer);
  QJsonArray blk;
  if (const Person* me = s.person(viewer)) {
    QStringList keys(me->blocked.begin(), me->blocked.end());
    // Sorting keeps the reply's order independent of how the blocked container iterates.
    keys.sort();
    for (const QString& k : keys) {
      const Person* who = s.person(k);
      // A blocked key that no longer resolves to a person stays in the list with an empty name.
      blk.append(QJsonObject{{"pub", k}, {"name", who ? who->display() : QString()}});
    }
  }
  return {{"seen", p.seen}, {"write", p.write}, {"pf", p.pf}, {"stories", p.stories}, {"blk", blk}};
}

Reply privacy(State& s, Req& r) {
  if (r.method != u"POST") return Reply::json(privacyDoc(s, r.viewer));
  // Unlike value() in privacyDoc, operator[] creates the viewer's entry if it is missing, so the
  // member pointers below have something to write to.
  SafetyWorld::Privacy& p = s.safety.privacy[r.viewer];
  struct Field {
    const char* key;
    QString SafetyWorld::Privacy::*to;
    QStringList allowed;
  };
  // Values are compared as strings: stories accepts "1", but a JSON number 1 fails the isString
  // check.
  const Field fields[] = {{"seen", &SafetyWorld::Privacy::seen, {"all", "contacts", "none"}},
                          {"write", &SafetyWorld::Privacy::write, {"all", "contacts"}},
                          {"pf", &SafetyWorld::Privacy::pf, {"all", "contacts", "none"}},
                          {"stories", &SafetyWorld::Privacy::stories, {"0", "1"}}};
  bool any = false;
  for (const Field& f : fields) {
    const QJsonValue v = r.json.value(QString::fromLatin1(f.key));
    // An absent key leaves that setting alone, so a client may send just the one it changes.
    if (v.isUndefined()) continue;
    if (!v.isString() || !f.allowed.contains(v.toString())) return Reply::error(400, QStringLiteral("Нет такого варианта"));
    p.*f.to = v.toString();
    any = true;
  }
  if (!any) return Reply::error(400, QStringLiteral("Нечего менять"));
  return Reply::json(privacyDoc(s, r.viewer));
}

Reply report(State& s, Req& r) {
  static const QStringList reasons{"spam", "scam", "abuse", "porn", "other"};
  const QString pub = r.str("pub"), why = r.str("why"), text = r.str("text");
  if (!s.person(pub)) return Reply::error(404, QStringLiteral("Пользователь не найден"));
  if (pub == r.viewer) return Reply::error(400, QStringLiteral("Нельзя пожаловаться на себя"));
  if (!reasons.contains(why)) return Reply::error(400, QStringLiteral("Выбери причину"));
  // 600 characters as people count them; an emoji takes up to a dozen code units.
  if (text.size() > 600 * 16) return Reply::error(400, QStringLiteral("Слишком длинный текст"));
  s.safety.reports.append({r.viewer, pub, why, text, s.nowS()});
  return Reply::json({{"ok", true}});
}

Reply bug(State& s, Req& r) {
  const QString text = r.str("text").trimmed();
  // Measured after trimming, so "  abc  " counts as 3 and is refused.
  if (text.size() < 5) return Reply::error(400, QStringLiteral("Опиши проблему подробнее"));
  if (text.size() > 1500 * 16) return Reply::error(400, QStringLiteral("Слишком длинный текст"));
  // A missing or non-object ctx becomes an empty object and doesn't reject the report.
  s.safety.bugs.append({r.viewer, text, r.json.value(QStringLiteral("ctx")).toObject(), s.nowS()});
  return Reply::json({{"ok", true}});
}

}  // namespace

std::optional<Reply> safetyRoute(State& s, Req& r) {
  // value(2) gives an empty string on a short path, so reading it before the size check can't go
  // out of range.
  const QString what = r.seg.value(2);
  if (r.seg.size() != 3) return std::nullopt;
  const bool post = r.method == u"POST";
  if (what == u"privacy") return privacy(s, r);
  if (what == u"report" && post) return report(s, r);
  if (what == u"bug" && post) return bug(s, r);
  // An empty optional means the path or method isn't handled here, which differs from an error
  // reply.
  return std::nullopt;
}

}  // namespace standin
