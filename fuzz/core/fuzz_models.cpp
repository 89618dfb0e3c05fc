// Arbitrary bytes -> JSON record -> every model parser, on the top record and
// on every record nested anywhere inside it (the server may put any shape
// anywhere). Also feeds the texts to the formatters and the encoder.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "async/Clock.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Json.h"
#include "core/Models.h"
#include "core/Pct.h"

namespace {

using namespace core;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void parseAll(const Rec& r) {
  const Msg m = Msg::parse(r);
  check(!m.kind.isEmpty());
  for (const auto& row : m.kb) check(!row.isEmpty());
  for (qsizetype i = 1; i < m.rx.size(); ++i) check(!codePointLess(m.rx[i].first, m.rx[i - 1].first));
  // The change key must be stable: the same content read back gives the same key.
  auto again = parseRec(m.rawKey);
  check(again.has_value());
  check(canonical(again->raw()) == m.rawKey);
  (void)Fmt::time(m.ts);
  (void)Fmt::day(m.ts);
  (void)Fmt::n(m.id);
  (void)Fmt::last(m.kind, m.text);
  if (m.fx) (void)colorHex(m.fx->c, QColor());

  const Peer p = Peer::parse(r);
  (void)seenText(p);
  (void)Conv::dm(p.pub).base();
  (void)Conv::grp(p.name).base();

  const Me me = Me::parse(r);
  check(!me.display().isEmpty());
  check(!me.cur.isEmpty());
  (void)Fmt::n(me.balance);
  (void)Profile::parse(r);
  (void)GrpInfo::parse(std::optional<Rec>(r));
  (void)Person::parse(r);
  (void)DmThread::parse(r);
  (void)Grp::parse(r);
  (void)Intro::parse(r);
  if (auto a = AnonNum::parse(std::optional<Rec>(r))) check(!a->num.isEmpty() && !a->tier.isEmpty());
  check(!UnameRow::parse(r).tier.isEmpty());
  (void)vacText(std::optional<Rec>(r));
}

// Every parse walks its record's whole subtree (the change key serialises
// it), so parsing every nested record is quadratic in the nesting depth. The
// top record is always parsed whole, however deep; the nested ones are bounded
// so that one input cannot turn into minutes of work.
constexpr int kMaxDepth = 24;
int budget = 0;

void visit(const QJsonValue& v, int depth);

void visitObject(const QJsonObject& o, int depth) {
  if (--budget < 0) return;
  parseAll(Rec(o));
  if (depth >= kMaxDepth) return;
  for (auto it = o.begin(); it != o.end(); ++it) visit(it.value(), depth + 1);
}

void visit(const QJsonValue& v, int depth) {
  if (budget < 0 || depth > kMaxDepth) return;
  if (v.isObject()) {
    visitObject(v.toObject(), depth);
  } else if (v.isArray()) {
    for (const QJsonValue& e : v.toArray()) visit(e, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fixed "now" keeps runs reproducible.
  static async::VirtualClock vc(1'760'000'000'000LL);
  async::setClock(&vc);

  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = QString::fromUtf8(bytes);
  (void)pct(text);
  (void)colorHex(text, QColor());

  budget = 400;
  if (auto r = parseRec(bytes)) visitObject(r->raw(), 0);
  return 0;
}
