// The gift event and currency transfer cards. Both only read the message's
// own record; the gift's picture and catalogue colour come from the gift
// part of the app through the registry (shell::Screens::giftPictures).
#include <algorithm>

#include "chats/Bodies.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Registry.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

using Pictures = shell::Screens::GiftPictures;

QColor giftColor(const Pictures& pics, const QString& gid) {
  const auto& fn = pics.color;
  return fn ? fn(gid) : P::blue();
}

// The gift's picture and an upgraded gift's tile are the gift part's; a
// registry without them leaves the square empty.
View giftArt(const Pictures& pics, const QString& gid, double size) {
  // The outcome is framed to the same square either way, so the card's layout does not shift when
  // the registry has no picture to give.
  if (const auto& fn = pics.art) return fn(gid, size).frame(size, size);
  return EmptyView().frame(size, size);
}

// Takes the whole gift record, where giftArt passes on only the gid.
View giftUnique(const Pictures& pics, const core::Rec& gift, double size) {
  if (const auto& fn = pics.unique) return fn(gift, size).frame(size, size);
  return EmptyView().frame(size, size);
}

}  // namespace

// mine picks the wording for the viewer's side of the event. no brings its own leading space and
// is appended as it stands: for the other side's "sold", the name "Роза" and " №12" give "Купили
// твой подарок «Роза» №12", and an empty no leaves no gap.
QString GiftMessageCard::title(const QString& ev, const QString& name, const QString& no) const {
  const QString quoted = QStringLiteral(" «") + name + QStringLiteral("»");
  if (ev == u"upgrade") return (mine ? QStringLiteral("Ты улучшил подарок") : QStringLiteral("Подарок улучшен")) + quoted + no;
  if (ev == u"sold") return (mine ? QStringLiteral("Ты купил подарок") : QStringLiteral("Купили твой подарок")) + quoted + no;
  if (ev == u"transfer")
    return (mine ? QStringLiteral("Ты передал подарок") : QStringLiteral("Тебе передали подарок")) + quoted + no;
  // An announcement reads the same on both sides, so neither mine nor no takes part.
  if (ev == u"new") return QStringLiteral("Новый лимитный подарок «") + name + QStringLiteral("»");
  // Takes "send" and also an event not named above, so an unfamiliar one still gets a title. The
  // number is left out here even when the gift has one.
  return (mine ? QStringLiteral("Ты подарил") : QStringLiteral("Тебе подарили")) + quoted;
}

QString GiftMessageCard::subline(const QString& ev, const core::Rec& gift) {
  if (ev == u"new") {
    // A limit of 500 and a price of 50 give "Тираж 500 · 50 ЦЮ"; a price below 1 leaves just
    // "Тираж 500".
    QString s = QStringLiteral("Тираж ") + QString::number(gift.int_(u"limit"));
    const qint64 price = gift.int_(u"price");
    if (price >= 1) s += QStringLiteral(" · ") + QString::number(price) + QStringLiteral(" ЦЮ");
    return s;
  }
  // The order matters for a gift that is both prepaid and limited: it shows the free upgrade only.
  // A gift that is neither falls through to the empty result.
  if (ev == u"send") {
    if (gift.bool_(u"prepaid")) return QStringLiteral("Можно улучшить бесплатно");
    if (gift.bool_(u"limited")) return QStringLiteral("Лимитный подарок");
  }
  // Upgrades, sales and transfers end here, and body leaves the row out for an empty text.
  return {};
}

View GiftMessageCard::body(Ctx<>& c) const {
  const Pictures& pics = shell::registry(c).screens.giftPictures;
  // The default is set before title and subline see the event. title would fall back to the gift
  // wording by itself, but subline compares with "send" exactly and would lose its line.
  QString ev = m.raw.str(u"ev");
  if (ev.isEmpty()) ev = QStringLiteral("send");
  const QString note = m.raw.str(u"note");
  // A message without a gift record goes on with an empty one, so the card is still built instead
  // of being dropped.
  const core::Rec gift = m.raw.obj(u"gift").value_or(core::Rec());
  // The presence of "u", not the event, marks an upgraded gift. It decides both the number and
  // which picture is drawn, so the two stay in step.
  const std::optional<core::Rec> up = gift.obj(u"u");
  const QString no = up ? QStringLiteral(" №") + QString::number(up->int_(u"n")) : QString();
  const QString gid = gift.str(u"gid");
  const bool isNew = ev == u"new";
  const QString sub = subline(ev, gift);

  // The member calls bind tighter than the conditional, so the 110-point frame and the tinted
  // background belong to the plain picture alone. An upgraded gift's tile is drawn at 150 with
  // nothing added around it.
  View picture = up ? giftUnique(pics, gift, 150)
                    : giftArt(pics, gid, isNew ? 100 : 86)
                          .frame(110, 110)
                          .background(RoundedRectangle(26).fill(withAlpha(giftColor(pics, gid), 0.18)));

  // The bottom line is plain text: no tap is attached to it or to the card here.
  return VStack({.spacing = 4},
                {
                    when(isNew, Text("НОВИНКА")
                                    .font(Font::system(11, Weight::Heavy))
                                    .foreground(QColor(Qt::white))
                                    .padding(Edge::Horizontal, 9)
                                    .padding(Edge::Vertical, 3)
                                    .background(Capsule().fill(P::blue()))
                                    .padding(Edge::Bottom, 4)),
                    picture,
                    Text(title(ev, gift.str(u"name"), no))
                        .font(Font::system(15, Weight::Bold))
                        .foreground(P::text())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Edge::Top, 4),
                    when(!note.isEmpty(), Text(note)
                                              .font(Font::system(13))
                                              .foreground(mine ? withAlpha(Qt::white, 0.8) : P::muted())
                                              .multilineTextAlignment(HGuide::Center)),
                    when(!sub.isEmpty(), Text(sub).font(Font::system(12, Weight::Semibold)).foreground(P::warn())),
                    Text(isNew ? "Открыть в магазине" : "Смотреть в профиле")
                        .font(Font::system(12))
                        .foreground(P::sky())
                        .padding(Edge::Top, 3),
                })
      .frame({.minWidth = 190, .maxWidth = 260})
      .padding(Edge::Vertical, 4);
}

// ---- TsyuMessageCard ------------------------------------------------------------

QString TsyuMessageCard::shownNote(const QString& note) {
  // The two ends close in on each other, and a < b and b > a keep them from crossing. For "
  // \tспасибо " they stop at 2 and 9, leaving 7 characters; for two spaces both stop at 2 and the
  // result is empty.
  qsizetype a = 0, b = note.size();
  // Only these two count as blank, so a line break at either end stays in the note.
  auto blank = [](QChar ch) { return ch == u' ' || ch == u'\t'; };
  while (a < b && blank(note[a])) ++a;
  while (b > a && blank(note[b - 1])) --b;
  const QString t = note.mid(a, b - a);
  // Compared after trimming, so " перевод " is hidden as well. The match is exact: "Перевод" or
  // "перевод за обед" is shown.
  return t == u"перевод" ? QString() : t;
}

View TsyuMessageCard::body() const {
  QString cur = m.raw.str(u"cur");
  if (cur.isEmpty()) cur = QStringLiteral("ЦЮ");
  // The sign on the card comes from mine and not from the amount, so the same record with 500
  // reads "−500" for the sender and "+500" for the receiver.
  const qint64 amt = m.raw.i64(u"amt");
  const QString note = shownNote(m.raw.str(u"note"));
  const QColor soft = mine ? withAlpha(Qt::white, 0.8) : P::muted();
  // Shared by the coin's middle stop and the currency label, so a change here moves both.
  const QColor gold = QColor::fromRgbF(1, 0.83f, 0.36f);

  // The gradient's centre is a fraction of the coin's size, about (22, 18) in 64 points. That is
  // up and left of the middle, which puts the pale highlight off centre.
  View coin = ZStack({
                         Circle().fill(RadialGradient{.stops = {{0, QColor::fromRgbF(1, 0.965f, 0.77f)},
                                                                {0.5, gold},
                                                                {1, QColor::fromRgbF(0.82f, 0.54f, 0.06f)}},
                                                      .center = {0.34, 0.28},
                                                      .startRadius = 2,
                                                      .endRadius = 46}),
                         Text("₪").font(Font::system(32, Weight::Heavy)).foreground(QColor::fromRgbF(0.48f, 0.30f, 0)),
                     })
                  .frame(64, 64);

  // Both the caption and the closing status follow mine alone; no delivery state is read from the
  // message.
  return VStack({.spacing = 4},
                {
                    coin,
                    Text(mine ? "Ты перевёл" : "Тебе перевели").font(Font::system(12.5)).foreground(soft),
                    HStack({.spacing = 4, .align = VGuide::LastBaseline},
                           {
                               Text((mine ? QStringLiteral("−") : QStringLiteral("+")) + core::Fmt::n(amt))
                                   .font(Font::system(30, Weight::Heavy))
                                   .foreground(P::text()),
                               Text(cur).font(Font::system(16, Weight::Bold)).foreground(gold),
                           }),
                    when(!note.isEmpty(), Text(note)
                                              .font(Font::system(13))
                                              .foreground(soft)
                                              .multilineTextAlignment(HGuide::Center)),
                    Text(mine ? "Доставлено" : "Зачислено")
                        .font(Font::system(12, Weight::Semibold))
                        .foreground(QColor::fromRgbF(0.2f, 0.78f, 0.35f))
                        .padding(Edge::Top, 3),
                })
      .frame({.minWidth = 200, .maxWidth = 260})
      .padding(Edge::Vertical, 6);
}

}  // namespace chats
