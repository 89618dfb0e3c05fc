/*
 * Builds a message and its parts from one server record, each nested record going to the parser of
 * its own type. Parts that are absent stay empty optionals, and entries of the wrong kind inside
 * keyboards and reactions are skipped, so parsing does not fail. The message also keeps its source
 * record and a canonical text of it for telling changes. Callers that need to refuse a malformed
 * record have to ask the separate readability check, as parsing does not call it.
 */
#include "core/ModelsMsg.h"

#include "core/JsonLater.h"

#include <algorithm>

namespace core {

bool codePointLess(QStringView a, QStringView b) {
  // Moving surrogates above U+E000..U+FFFF makes UTF-16 units compare in
  // code point order.
  auto fix = [](char16_t u) -> quint32 {
    // U+FFFD becomes 0xF7FD, while the surrogate 0xD83D that opens many emoji becomes 0xF83D, so
    // the emoji sorts after it. Compared as raw units, 0xD83D would come first.
    if (u >= 0xE000) return quint32(u) - 0x800;
    if (u >= 0xD800) return quint32(u) + 0x2000;
    return u;
  };
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const quint32 x = fix(a[i].unicode()), y = fix(b[i].unicode());
    if (x != y) return x < y;
  }
  // With a common prefix the shorter text comes first. Equal texts give false both ways, as
  // std::sort needs of its comparison.
  return a.size() < b.size();
}

Fx Fx::parse(const Rec& r) {
  return Fx{r.str(u"c"), r.str(u"c2"), r.str(u"st"), r.bool_(u"glow"), r.str(u"ic")};
}

std::optional<Fx> Fx::parse(const std::optional<Rec>& r) {
  if (!r) return std::nullopt;
  // The dereferenced value is a Rec, so this picks the overload above and not this function again.
  return parse(*r);
}

Role Role::parse(const Rec& r) {
  return Role{r.str(u"t"), r.str(u"label"), r.str(u"short"), r.bool_(u"verified")};
}

std::optional<Role> Role::parse(const std::optional<Rec>& r) {
  if (!r) return std::nullopt;
  return parse(*r);
}

// A record without a nested "u" record counts as no gift at all, even when it has an id and a
// name.
std::optional<Worn> Worn::parse(const std::optional<Rec>& worn) {
  if (!worn || !worn->obj(u"u")) return std::nullopt;
  // Kept apart from the answer it came in (a record of a large answer holds
  // all of its text).
  return Worn{worn->str(u"gid"), worn->str(u"name"), RecLater::apart(*worn)};
}

Reply Reply::parse(const Rec& r) { return Reply{r.int_(u"id"), r.str(u"by"), r.str(u"text")}; }

Att Att::parse(const Rec& r) {
  return Att{r.str(u"id"), r.str(u"t"), r.int_(u"w"), r.int_(u"h"), r.bool_(u"th"), r.int_(u"dur")};
}

LinkPrev LinkPrev::parse(const Rec& r) {
  return LinkPrev{r.str(u"url"), r.str(u"title"), r.str(u"site"), r.str(u"desc")};
}

Ent Ent::parse(const Rec& r) { return Ent{r.str(u"t"), r.int_(u"o"), r.int_(u"l"), r.str(u"u")}; }

KbBtn KbBtn::parse(const Rec& r) { return KbBtn{r.str(u"t"), r.str(u"d"), r.str(u"u")}; }

// Entries that are not texts are dropped from their row, so later entries move left, but the
// number of rows stays as sent.
Rk Rk::parse(const Rec& r) {
  Rk k;
  const QJsonValue rows = r.value(u"rows");
  if (rows.isArray()) {
    const QJsonArray a = rows.toArray();
    k.rows.reserve(a.size());
    for (const QJsonValue& row : a) {
      QStringList texts;
      if (row.isArray())
        for (const QJsonValue& e : row.toArray())
          if (e.isString()) texts.push_back(e.toString());
      k.rows.push_back(std::move(texts));  // a row that is not a list stays, empty
    }
  }
  k.once = r.bool_(u"once");
  k.rm = r.bool_(u"rm");
  k.ph = r.str(u"ph");
  return k;
}

Rx Rx::parse(const Rec& r) { return Rx{r.int_(u"n"), r.bool_(u"me")}; }

namespace {

// Keys whose value is not a record are skipped. Sorting gives the list a fixed order, so it does
// not depend on how the JSON object orders its keys.
QList<std::pair<QString, Rx>> parseRx(const std::optional<Rec>& rx) {
  QList<std::pair<QString, Rx>> out;
  if (!rx) return out;
  const QJsonObject& o = rx->raw();
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.value().isObject()) out.push_back({it.key(), Rx::parse(Rec(it.value().toObject()))});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return codePointLess(a.first, b.first); });
  return out;
}

// A row is added only once it has a button: a row holding nothing but numbers or nulls vanishes,
// as does a row that is not a list.
QList<QList<KbBtn>> parseKb(const QJsonValue& kb) {
  QList<QList<KbBtn>> out;
  if (!kb.isArray()) return out;
  for (const QJsonValue& row : kb.toArray()) {
    if (!row.isArray()) continue;
    QList<KbBtn> btns;
    for (const QJsonValue& e : row.toArray())
      if (e.isObject()) btns.push_back(KbBtn::parse(Rec(e.toObject())));
    if (!btns.isEmpty()) out.push_back(std::move(btns));
  }
  return out;
}

}  // namespace

Msg Msg::parse(const Rec& r) {
  Msg m;
  m.id = r.int_(u"id");
  m.ts = r.i64(u"ts");
  QString kind = r.str(u"kind");
  // An empty kind leaves the member's default, "text", in place.
  if (!kind.isEmpty()) m.kind = std::move(kind);
  m.by = r.str(u"by");
  m.apub = r.str(u"apub");
  m.avatar = r.str(u"avatar");
  m.role = Role::parse(r.obj(u"role"));
  m.fx = Fx::parse(r.obj(u"fx"));
  m.mine = r.bool_(u"mine");
  m.tome = r.bool_(u"tome");
  m.text = r.str(u"text");
  m.sticker = r.str(u"sticker");
  if (auto stk = r.obj(u"stk")) m.stkId = stk->str(u"id");
  if (auto rep = r.obj(u"rep")) m.rep = Reply::parse(*rep);
  if (auto fwd = r.obj(u"fwd")) m.fwdBy = fwd->str(u"by");
  m.edited = r.bool_(u"edited");
  m.rx = parseRx(r.obj(u"rx"));
  if (auto att = r.obj(u"att")) m.att = Att::parse(*att);
  if (auto link = r.obj(u"preview")) m.link = LinkPrev::parse(*link);
  // The card is reduced to its key and a ready line of text: 3 marks and online give "меток: 3 ·
  // онлайн". When "gone" is set, the marks and presence are not read.
  if (auto card = r.obj(u"card")) {
    m.cardPub = card->str(u"pub");
    if (card->bool_(u"gone"))
      m.cardInfo = QStringLiteral("человека уже нет");
    else
      m.cardInfo = QStringLiteral("меток: ") + QString::number(card->int_(u"marks")) + QStringLiteral(" · ") +
                   (card->bool_(u"online") ? QStringLiteral("онлайн") : QStringLiteral("не в сети"));
  }
  m.kb = parseKb(r.value(u"kb"));
  const QList<Rec> ents = r.arr(u"ents");
  m.ents.reserve(ents.size());
  for (const Rec& e : ents) m.ents.push_back(Ent::parse(e));
  if (auto rk = r.obj(u"rk")) m.rk = Rk::parse(*rk);
  m.bot = r.bool_(u"bot");
  m.raw = r;
  // The key covers the whole record, so a change in a field that no member holds still makes the
  // key differ.
  m.rawKey = canonical(r.raw());
  return m;
}

// Looks only at the time and four texts. parse() would silently give neutral values for wrong
// kinds, so this has to be asked of the raw record.
bool Msg::readable(const Rec& r) {
  if (!r.intOrAbsent(u"ts")) return false;
  for (QStringView key : {u"by", u"apub", u"text", u"sticker"})
    if (!r.strOrNone(key)) return false;
  return true;
}

}  // namespace core
