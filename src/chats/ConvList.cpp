// The message list of the conversation screen: rows with day separators and
// author runs, the lazily built list with its scroll requests, and what the
// rows' gestures do on the screen.
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <iterator>

#include "async/Task.h"
#include "chats/ConvScreen.h"
#include "chats/MessageRow.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Registry.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

namespace {

// A row's id, `kind` followed by the message id, made in one allocation
// (every row gets one each time the rows are made).
QString rowId(char16_t kind, qint64 id) {
  char16_t buf[24];
  int at = 24;
  quint64 v = id < 0 ? 0 - quint64(id) : quint64(id);
  do {
    buf[--at] = char16_t(u'0' + v % 10);
    v /= 10;
  } while (v);
  if (id < 0) buf[--at] = u'-';
  buf[--at] = kind;
  return QString(reinterpret_cast<const QChar*>(buf + at), 24 - at);
}

// The messages shown, the state's own followed by its pending copies, read
// in place: joining the two lists would copy every message whenever a send
// is pending.
struct Shown {
  const QList<core::Msg>& msgs;
  const QList<core::Msg>& pend;
  qsizetype size() const { return msgs.size() + pend.size(); }
  bool isEmpty() const { return size() == 0; }
  const core::Msg& operator[](qsizetype i) const { return i < msgs.size() ? msgs[i] : pend[i - msgs.size()]; }
};

bool isSystem(const core::Msg& m) {
  static const QString kSystem = QStringLiteral("system");
  return m.kind == kSystem;
}

// Appends the rows of msgs[from, to) to `out`, which holds those of the
// messages before. With `held` (the two lists msgs reads, held), the rows'
// messages are those of the lists themselves, not copies: rows made whole at
// once (a conversation opening) then cost no copy of their messages. Rows
// added to kept ones copy theirs, so that the state's lists are not held and
// stay their own to add to in place.
void appendRows(QList<Row2>& out, const Shown& msgs, qsizetype from, qsizetype to,
                const std::shared_ptr<const std::pair<QList<core::Msg>, QList<core::Msg>>>& held = nullptr) {
  out.reserve(out.size() + to - from + 8);
  auto runs = [](const core::Msg& a, const core::Msg& b) {
    return a.mine == b.mine && b.ts - a.ts < 300 && !isSystem(a) && !isSystem(b) && a.by == b.by;
  };
  // Local dates are the slow part: a day is worked out once, and the
  // messages inside its span reuse it. Days are told apart by number; the
  // label is made only for a separator.
  qint64 spanFrom = 1, spanTo = 0, spanDay = 0;
  auto dayOf = [&](qint64 ts) {
    if (ts < spanFrom || ts >= spanTo) {
      const QDate d = QDateTime::fromSecsSinceEpoch(ts).toLocalTime().date();
      spanFrom = QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
      spanTo = QDateTime(d.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
      spanDay = d.toJulianDay();
    }
    return spanDay;
  };
  // The day of the message before the range, and of each message from its
  // start to one past its end.
  bool curKnown = from > 0;
  qint64 cur = curKnown ? dayOf(msgs[from - 1].ts) : 0;
  const core::Msg* prev = from > 0 ? &msgs[from - 1] : nullptr;
  qint64 day = from < to ? dayOf(msgs[from].ts) : 0;
  for (qsizetype i = from; i < to; ++i) {
    const core::Msg& m = msgs[i];
    const bool hasNext = i + 1 < msgs.size();
    const qint64 nextDay = hasNext ? dayOf(msgs[i + 1].ts) : 0;
    if (!curKnown || day != cur) {
      cur = day;
      curKnown = true;
      Row2 d;
      d.day = true;
      d.label = core::Fmt::day(m.ts);
      d.id = rowId(u'd', m.id);
      out.append(std::move(d));
      prev = nullptr;
    }
    Row2 r;
    r.msg = held ? std::shared_ptr<const core::Msg>(held, &m) : std::make_shared<const core::Msg>(m);
    r.joinedPrev = prev && runs(*prev, m);
    r.joinedNext = hasNext && nextDay == cur && runs(m, msgs[i + 1]);
    r.id = rowId(u'm', m.id);
    out.append(std::move(r));
    prev = &m;
    day = nextDay;
  }
}

// The rows of all of msgs and then pend, their messages shared with the lists.
std::shared_ptr<const QList<Row2>> allRows(const QList<core::Msg>& msgs, const QList<core::Msg>& pend = {}) {
  const auto held = std::make_shared<const std::pair<QList<core::Msg>, QList<core::Msg>>>(msgs, pend);
  const Shown shown{held->first, held->second};
  auto out = std::make_shared<QList<Row2>>();
  appendRows(*out, shown, 0, shown.size(), held);
  return out;
}

// Whether a message is one shown before, unchanged (the canonical form of
// what the server sent decides; a message made without one never is).
bool sameMsg(const core::Msg& a, const core::Msg& b) {
  if (a.id != b.id || a.ts != b.ts || a.rawKey.isEmpty()) return false;
  // A message copied along with the list shares its key's bytes: no need to
  // read them (this runs for every message shown, each time one arrives).
  if (a.rawKey.constData() == b.rawKey.constData() && a.rawKey.size() == b.rawKey.size()) return true;
  return a.rawKey == b.rawKey;
}

}  // namespace

QList<Row2> buildRows(const QList<core::Msg>& msgs) { return *allRows(msgs); }

std::shared_ptr<const QList<Row2>> RowsMemo::rows(const core::ConvState& s) {
  const QList<core::Msg>& pend = s.pend();
  // The day the date lines name "Сегодня" and "Вчера" by (the process clock).
  const QDate today = core::Fmt::today();
  if (!built || &s != state || s.msgsRev() != msgsRev || pend.constData() != pendData || pend.size() != pendN ||
      today != day) {
    if (&s != state) built.reset();
    state = &s;
    msgsRev = s.msgsRev();
    pendData = pend.constData();
    pendN = pend.size();
    const Shown now{s.msgs(), pend};
    // Messages that arrived after those shown (the usual change), maybe
    // with the oldest let go, only add rows at the end: the rows between
    // the first and the last message kept stay as they are; those two are
    // made again, as the first may now start its day and the last run on
    // into the next. The messages shown are those of the old rows.
    const QList<Row2>* old = built && today == day && !now.isEmpty() ? built.get() : nullptr;
    // The old row of the first message now (the ones before it were let go).
    qsizetype r = 0;
    while (old && r < old->size() && ((*old)[r].day || (*old)[r].msg->id != now[0].id)) ++r;
    if (old && r == old->size()) old = nullptr;
    // Every old message from there on must be the next one now, unchanged.
    qsizetype still = 0;  // messages shown before and now
    for (qsizetype k = r; old && k < old->size(); ++k) {
      const Row2& row = (*old)[k];
      if (row.day) continue;
      if (still >= now.size() || !sameMsg(now[still], *row.msg)) old = nullptr;
      ++still;
    }
    // The old rows after that of the first message kept, up to the last
    // message's own (and its day's separator).
    qsizetype end = old ? old->size() - 1 : 0;
    while (old && end > r && (*old)[end - 1].day) --end;
    if (old && still >= 2 && r < end) {
      QList<Row2> rows;
      rows.reserve(old->size() + now.size() - still + 8);
      appendRows(rows, now, 0, 1);
      std::copy(old->begin() + r + 1, old->begin() + end, std::back_inserter(rows));
      appendRows(rows, now, still - 1, now.size());
      built = std::make_shared<const QList<Row2>>(std::move(rows));
    } else {
      built = allRows(now.msgs, now.pend);
    }
    day = today;
  }
  return built;
}

namespace {

View daySep(const QString& label) {
  return Text(label)
      .font(Font::system(12, Weight::Semibold))
      .foreground(QColor(Qt::white))
      .padding(Insets{4, 12, 4, 12})
      .background(Capsule().fill(QColor(0, 0, 0, 102)))
      .frame({.maxWidth = inf})
      .padding(Vertical, 8);
}

}  // namespace

void ConvScreen::pick(Cx cx, core::AppVm& vm, qint64 id) const {
  for (const core::Msg& m : s->msgs())
    if (m.id == id) {
      const qint64 n = cx->jump ? cx->jump->n + 1 : 1;
      cx.set(&State::jump, Jump{id, n});
      return;
    }
  vm.say(QStringLiteral("Это сообщение глубже загруженной истории"));
}

void ConvScreen::openGift(Cx cx, core::AppVm& vm, const core::Msg& m) const {
  const QString ev = m.raw.str(u"ev");
  const QString own = vm.me() ? vm.me()->pub : QString();
  if (ev == u"new") {
    const auto gift = m.raw.obj(u"gift");
    cx.set(&State::shopGid, gift ? gift->str(u"gid") : QString());
    if (c.t == u'd') cx.set(&State::shopOn, true);
    return;
  }
  QString target;
  if (ev == u"upgrade" || ev == u"sold")
    target = m.mine ? own : c.id;
  else
    target = m.mine ? c.id : own;
  // A card that names its gift opens the gift itself, as it is now (the
  // detail loads it); a gift that is gone (or a card without one) opens the
  // profile it went to.
  const auto gift = m.raw.obj(u"gift");
  const qint64 id = gift ? gift->i64(u"id") : 0;
  if (id > 0 && shell::registry(cx).screens.giftById) {
    cx.set(&State::giftOpen, std::pair{id, target});
    return;
  }
  if (!target.isEmpty()) vm.openProfile(target);
}

namespace {

// The list itself, kept as it is while only other parts of the screen
// change (every typed character rebuilds the screen, not the list).
struct MsgList {
  std::shared_ptr<const QList<Row2>> rows;
  bool isDm = false;
  qint64 peerRead = 0;
  ui::ScrollCtl scroll;
  std::weak_ptr<bool> atBottom;
  std::function<void(const core::Msg&)> onLong, onAvatar;
  std::function<void(const QString&)> onImage;
  std::function<void(const core::Msg&, const QString&)> onReact;
  std::function<void(qint64)> onReplyJump;
  std::function<void(const core::Msg&)> onGiftOpen;
  std::function<void(const core::Msg&, int, int)> onKb;

  friend bool operator==(const MsgList& a, const MsgList& b) {
    return a.rows == b.rows && a.isDm == b.isDm && a.peerRead == b.peerRead && a.scroll == b.scroll;
  }

  View body() const {
    const MsgList self = *this;
    LazyRows lazy{
        int(rows->size()) + 1,
        [items = rows](int i) { return i < items->size() ? Key((*items)[i].id) : Key(QStringLiteral("bottom")); },
        [self](int i) {
          const auto& items = *self.rows;
          if (i >= items.size()) return View(Rectangle().fill(QColor(Qt::transparent))).frame({.height = 6});
          const Row2& r = items[i];
          if (r.day) return daySep(r.label);
          return View(MessageRow{*r.msg, self.isDm, !r.joinedPrev, !r.joinedNext, self.peerRead, self.onLong,
                                 self.onAvatar, self.onImage, self.onReact, self.onReplyJump, self.onGiftOpen,
                                 self.onKb});
        },
    };
    return ScrollView({.ctl = scroll,
                       .anchorBottom = true,
                       .onAtBottom =
                           [end = atBottom](bool b) {
                             if (auto e = end.lock()) *e = b;
                           }},
                      LazyStack({.spacing = 0, .estimate = 56, .showsFirst = true}, lazy).padding(Top, 6));
  }
};

}  // namespace

View ConvScreen::messages(Cx& cx, core::AppVm& vm, std::shared_ptr<const QList<Row2>> rows) const {
  auto openURL = cx.env().openURL;
  const ConvScreen self = *this;
  MsgList l;
  l.rows = std::move(rows);
  l.isDm = c.t == u'd';
  l.peerRead = s->peerRead();
  l.scroll = cx->scroll;
  l.atBottom = cx->atBottom;
  l.onLong = [cx](const core::Msg& m) {
    if (m.id >= 1) cx.set(&State::menu, m);
  };
  l.onAvatar = [&vm](const core::Msg& m) {
    if (!m.apub.isEmpty()) vm.openProfile(m.apub);
  };
  l.onImage = [cx](const QString& path) { cx.set(&State::viewer, path); };
  l.onReact = [&vm](const core::Msg& m, const QString& key) { vm.react(m.id, key); };
  l.onReplyJump = [cx, &vm, self](qint64 id) { self.pick(cx, vm, id); };
  l.onGiftOpen = [cx, &vm, self](const core::Msg& m) { self.openGift(cx, vm, m); };
  l.onKb = [&vm, openURL](const core::Msg& m, int row, int col) {
    auto t = async::spawn([&vm, m, row, col, openURL]() -> async::Task<void> {
      auto t = vm.pressKb(m, row, col);
      const std::optional<QString> url = co_await t;
      if (url) openWebLink(openURL, *url);
    });
  };
  return l;
}

}  // namespace chats
