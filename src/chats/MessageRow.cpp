/*
 * Turns one message into views and passes taps on through callbacks. A row is built from the
 * outside in: the system line or the avatar column first, then the bubble with its gestures, then
 * the content by message kind. The time footer has one of three places, chosen by the same two
 * predicates throughout: on the text's line, below the content, or under a message without a
 * bubble. Closures copy the message and callbacks they need, because they run after the building
 * method has returned.
 */
#include "chats/MessageRow.h"

#include <algorithm>

#include "chats/Bodies.h"
#include "shell/RichText.h"
#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "shell/Common.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

// Caps the content inside a bubble and the keyboard below it; bubble padding is added outside this
// width.
constexpr double kCap = 300;

Shape bubbleShape(bool mine) {
  return UnevenRoundedRectangle({18, 18, mine ? 6.0 : 18.0, mine ? 18.0 : 6.0});
}

View remindTitle() {
  return Text(QStringLiteral("Напоминание")).font(Font::system(12.5, Weight::Bold)).foreground(P::warn());
}

// Names the bubble in the view tree (dumps, tests).
struct MsgBubble {
  View v;
  View body() const { return v; }
};

}  // namespace

// ---- Meta ---------------------------------------------------------------------

QString Meta::tickIcon(qint64 id, qint64 peerRead) {
  // A pending copy carries a negative temporary id (which a plain comparison
  // would count as read): it waits for the server under a clock.
  if (id < 1) return QStringLiteral("clock");
  // A read mark covers every id up to it: with peerRead 120, message 118 gets "tick" and message
  // 121 gets "tick1".
  return peerRead >= id ? QStringLiteral("tick") : QStringLiteral("tick1");
}

View Meta::body() const {
  const QColor c = mine ? withAlpha(Qt::white, 0.7) : P::muted();
  View tick;
  // Read marks belong to direct chats; the clock of an own message the
  // server does not have yet shows in every conversation.
  if (mine && (isDm || m.id < 1)) {
    const QString icon = tickIcon(m.id, peerRead);
    tick = shell::Ico{icon, 14, icon == u"tick" ? QColor(Qt::white) : c};
  }
  return HStack({.spacing = 4},
                {
                    when(m.edited, Text(QStringLiteral("изм.")).font(Font::system(11)).foreground(c)),
                    Text(core::Fmt::hm(m.ts)).font(Font::system(11)).foreground(c),
                    tick,
                });
}

// ---- MessageRow -----------------------------------------------------------------

bool MessageRow::inlineMeta(const core::Msg& m) {
  if (m.kind != u"text" && m.kind != u"remind") return false;
  // A quote, a forwarding line or a link card is drawn only by the stacked layout; letting such a
  // message through would lose it.
  if (m.rep || !m.fwdBy.isEmpty() || m.link) return false;
  if (m.text.contains(u'\n')) return false;
  // Counts graphemes rather than UTF-16 units, so an emoji made of several units weighs as one
  // character. A text of 24 stays on the time's line, one of 25 does not.
  return core::graphemes(m.text) < 25;
}

// Content, bubble and row all ask this: content leaves the time out, bubble skips fill and
// clipping, and row adds the time underneath. A kind added here changes all three together, so its
// time appears exactly once.
bool MessageRow::bubbleless(const QString& kind) {
  return kind == u"sticker" || kind == u"ustk" || kind == u"video";
}

QString MessageRow::quickReaction(const shell::Assets& a) {
  const auto& rs = a.reactions;
  return rs.isEmpty() ? QStringLiteral("heart") : rs.first().id;
}

// A kind without a branch of its own still shows its text and link. The link card is built before
// its condition is looked at, which is why the link is dereferenced behind a second test.
View MessageRow::kindBody(const shell::Assets& a) const {
  const QString& k = m.kind;
  if (k == u"sticker") {
    const auto& all = a.stickers;
    auto it = std::find_if(all.begin(), all.end(), [&](const shell::StickerDef& d) { return d.id == m.sticker; });
    if (it != all.end()) return shell::StickerView{it->svg, 120};
    return Text(QStringLiteral("Стикер")).foreground(P::muted());
  }
  if (k == u"ustk") {
    // The server's id names one file under the sticker path or none.
    const QString id = idPart(m.stkId);
    // The clear square has the size of the real sticker, so the row keeps its height and its
    // gesture area.
    if (id.isEmpty()) return Rectangle().fill(QColor(Qt::transparent)).frame(130, 130);
    return View(shell::RemoteImage{QStringLiteral("/api/mod/stk/") + id, true, 400}).frame(130, 130);
  }
  if (k == u"media") return MediaBlock{m, onImage};
  if (k == u"voice") return VoiceBubble{m, m.mine};
  if (k == u"video") return VideoCircle{m, onImage, 200};
  if (k == u"card") return CardBlock{m};
  if (k == u"gift") return GiftMessageCard{m, m.mine};
  if (k == u"tsyu") return TsyuMessageCard{m, m.mine};
  if (k == u"remind") return Group({remindTitle(), shell::MsgText{m.text, m.ents, P::text()}});
  // "text" and every kind this client does not know.
  return Group({
      when(!m.text.isEmpty(), shell::MsgText{m.text, m.ents, P::text()}),
      when(m.link && !m.link->url.isEmpty(), LinkCard{m.link ? *m.link : core::LinkPrev{}}),
  });
}

View MessageRow::content(const shell::Assets& a) const {
  const bool mine = m.mine;
  Meta meta{m, isDm, peerRead, mine};
  View body;
  if (inlineMeta(m)) {
    View text = shell::MsgText{m.text, m.ents, P::text()};
    // The inline branch bypasses kindBody, so the reminder title has to be added here as well.
    if (m.kind == u"remind") text = VStack({.spacing = 0, .align = HGuide::Leading}, {remindTitle(), text});
    body = HStack({.spacing = 10, .align = VGuide::LastBaseline}, {text, meta});
  } else {
    View fwd, quote, caption;
    if (!m.fwdBy.isEmpty())
      fwd = Text(QStringLiteral("Переслано от ") + m.fwdBy)
                .font(Font::system(12, Weight::Semibold))
                .foreground(mine ? withAlpha(Qt::white, 0.8) : P::sky());
    if (m.rep) {
      const QColor accent = mine ? QColor(Qt::white) : P::sky();
      const qint64 id = m.rep->id;
      auto jump = onReplyJump;
      quote = Button(HStack({.spacing = 8},
                            {
                                RoundedRectangle(2).fill(accent).frame(3, 32),
                                VStack({.spacing = 0, .align = HGuide::Leading},
                                       {
                                           Text(m.rep->by).font(Font::system(13, Weight::Bold)).foreground(accent).lineLimit(1),
                                           Text(m.rep->text)
                                               .font(Font::system(13))
                                               .foreground(mine ? withAlpha(Qt::white, 0.8) : P::muted())
                                               .lineLimit(1),
                                       }),
                            }),
                     [jump, id] {
                       if (jump) jump(id);
                     })
                  .padding(Bottom, 2);
    }
    // The 8 at the sides plus the media bubble's own 4 gives 12, the inset of a text bubble.
    if (m.kind == u"media" && !m.text.isEmpty())
      caption = View(shell::MsgText{m.text, m.ents, P::text()}).padding(Insets{2, 8, 2, 8});
    View meta2;
    if (!bubbleless(m.kind)) {
      meta2 = meta;
      if (m.kind == u"media") meta2 = meta2.padding(Insets{0, 0, 2, 6});
    }
    body = VStack({.spacing = 2, .align = HGuide::Trailing},
                  {
                      VStack({.spacing = 4, .align = HGuide::Leading}, {fwd, quote, kindBody(a), caption}),
                      meta2,
                  });
  }
  return layout(shell::CapWidth{kCap}, {body}, "CapWidth");
}

View MessageRow::bubble(const shell::Assets& a) const {
  const core::Msg msg = m;
  auto react = onReact;
  auto longPress = onLong;
  auto doubleTap = [react, msg, quick = quickReaction(a)] {
    if (react) react(msg, quick);
  };
  auto hold = [longPress, msg] {
    if (longPress) longPress(msg);
  };
  const LongPressOpts lp{.minDuration = 350, .maxDistance = 10};
  // Returns before any fill, outline or clip; the plain rectangle as content shape lets the
  // gestures cover the whole area, gaps included.
  if (bubbleless(m.kind))
    return MsgBubble{content(a).contentShape(Rectangle()).onTapGesture(2, doubleTap).onLongPress(hold, lp)};

  const Shape shape = bubbleShape(m.mine);
  View v = content(a)
               .padding(m.kind == u"media" ? Insets::all(4) : Insets{7, 12, 7, 12})
               .background(shape.fill(m.mine ? Style(P::mine()) : Style(P::bubIn())));
  // The outline is clipped with the rest, so only its inner half shows. It
  // only draws: taps go through it to the links of the text below.
  if (m.tome) v = v.overlay(shape.stroke(P::warn(), 1.5).allowsHitTesting(false));
  v = v.clipShape(shape).contentShape(shape).onTapGesture(2, doubleTap);
  if (m.kind == u"gift") {
    auto open = onGiftOpen;
    v = v.onTap([open, msg] {
      if (open) open(msg);
    });
  }
  return MsgBubble{v.onLongPress(hold, lp)};
}

// Strict parsing rejects a malformed address instead of repairing it. The host test is needed too,
// because an address with a scheme but no host can still be valid. False means nothing was opened,
// which includes an empty openURL.
bool openWebLink(const std::function<void(const QUrl&)>& openURL, const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != u"http" && scheme != u"https") || !openURL) return false;
  openURL(u);
  return true;
}

void MessageRow::pressKb(int r, int col, const std::function<void(const QUrl&)>& openURL) const {
  // The row is checked before it is indexed for the column check, so a position outside the
  // keyboard is ignored.
  if (r < 0 || r >= m.kb.size() || col < 0 || col >= m.kb[r].size()) return;
  const QString& u = m.kb[r][col].u;
  // Text that parses counts as a link, even without a scheme: a button whose u is "abc" holds a
  // valid relative address, so it enters this branch, openWebLink refuses it for its missing host,
  // and the bot gets no press. An empty or unparsable u goes on to the callback.
  if (!u.isEmpty() && QUrl(u, QUrl::StrictMode).isValid()) {
    // A bot's link button opens web addresses only; any other scheme
    // (javascript:, file:, mailto:, an app's own) is dropped rather than
    // handed to the system, and is not sent to the bot as a press either.
    openWebLink(openURL, u);
    return;
  }
  if (onKb) onKb(m, r, col);
}

View MessageRow::kbView(const std::function<void(const QUrl&)>& openURL) const {
  std::vector<View> rows;
  const MessageRow self = *this;
  for (int r = 0; r < m.kb.size(); ++r) {
    std::vector<View> btns;
    for (int col = 0; col < m.kb[r].size(); ++col) {
      const core::KbBtn& b = m.kb[r][col];
      View label = HStack({.spacing = 5},
                          {
                              Text(b.t).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(2),
                              when(!b.u.isEmpty(), shell::Ico{QStringLiteral("link"), 13, P::muted()}),
                          })
                       .frame({.maxWidth = inf, .minHeight = 38})
                       .padding(Horizontal, 8)
                       .background(RoundedRectangle(12).fill(P::card2()));
      btns.push_back(Button(label, [self, r, col, openURL] { self.pressKb(r, col, openURL); }));
    }
    rows.push_back(HStack({.spacing = 4}, std::move(btns)));
  }
  return VStack({.spacing = 4}, std::move(rows)).frame({.maxWidth = kCap});
}

View MessageRow::reactions(const shell::Assets& a) const {
  QSet<QString> offered;
  for (const auto& r : a.reactions) offered.insert(r.id);
  std::vector<View> items;
  const core::Msg msg = m;
  auto react = onReact;
  for (const auto& [key, rx] : m.rx) {
    // Keys outside the offered set are skipped: with heart and fire offered, a message holding
    // heart and star shows one chip.
    if (!offered.contains(key)) continue;
    View label = HStack({.spacing = 4},
                        {
                            Text(shell::RxGlyph::glyph(key)).font(Font::system(15)),
                            Text(QString::asprintf("%lld", static_cast<long long>(rx.n)))
                                .font(Font::system(12, Weight::Semibold))
                                .foreground(P::text()),
                        })
                     .padding(Insets{3, 8, 3, 8})
                     .background(Capsule().fill(rx.me ? withAlpha(P::blue(), 0.35) : P::card2()));
    // A chip press and the double tap share one callback that just names the key; whether it adds
    // or removes a reaction is not decided here. The key is copied, since the binding refers to
    // the loop's element.
    items.push_back(Button(label, [react, msg, k = key] {
                      if (react) react(msg, k);
                    }).id(key));
  }
  return HStack({.spacing = 5}, std::move(items)).padding(Top, 3);
}

View MessageRow::row(const std::function<void(const QUrl&)>& openURL, const shell::Assets& a) const {
  // System lines leave early, so they get no bubble, gestures, footer or reactions.
  if (m.kind == u"system")
    return Text(m.text)
        .font(Font::system(13))
        .foreground(P::muted())
        .multilineTextAlignment(HGuide::Center)
        .frame({.maxWidth = inf})
        .padding(Vertical, 6);

  const bool mine = m.mine;
  const core::Msg msg = m;
  auto avatarTap = [cb = onAvatar, msg] {
    if (cb) cb(msg);
  };
  View slot;
  if (!mine && !isDm) {
    // Without an avatar a clear square of the same 30 by 30 is kept, so the bubbles of a run stay
    // in line.
    slot = showAvatar ? Button(shell::Avatar{m.apub, m.avatar, m.by, 30, false}, avatarTap).frame(30, 30)
                      : Rectangle().fill(QColor(Qt::transparent)).frame(30, 30);
  }
  View name;
  if (showName && !mine && !isDm)
    name = Button(shell::NameRow{m.by, m.fx, m.role, std::nullopt, 13}, avatarTap).padding(Leading, 6);
  View footer;
  if (bubbleless(m.kind)) footer = View(Meta{m, isDm, peerRead, mine}).padding(Horizontal, 6);
  // The argument of when is built before the call, so kbView and reactions also run for empty
  // tables and must cope with them.
  View column = VStack({.spacing = 2, .align = mine ? HGuide::Trailing : HGuide::Leading},
                       {
                           name,
                           bubble(a),
                           when(!m.kb.isEmpty(), kbView(openURL)),
                           footer,
                           when(!m.rx.isEmpty(), reactions(a)),
                       });
  // The 40 spacer stands before own messages and after others, keeping each side's bubbles off the
  // opposite edge. Bottom alignment sets the avatar level with the end of the column.
  return HStack({.spacing = 6, .align = VGuide::Bottom},
                {
                    when(mine, Spacer(40)),
                    slot,
                    column,
                    when(!mine, Spacer(40)),
                })
      .padding(Insets{1.5, 10, 1.5, 10});
}

// Takes the link opener and the tables from the context here, so row() and the parts below it can
// be called without one.
View MessageRow::body(Ctx<>& c) const { return row(c.env().openURL, shell::registry(c).assets); }

}  // namespace chats
