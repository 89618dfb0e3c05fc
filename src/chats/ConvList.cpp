// The message list of the conversation screen: rows with day separators and
// author runs, the lazily built list with its scroll requests, and what the
// rows' gestures do on the screen.
#include <QDate>
#include <QDateTime>

#include "async/Task.h"
#include "chats/ConvScreen.h"
#include "chats/MessageRow.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace chats {

using namespace ui;
namespace P = core::P;

QString dayLabel(qint64 ts) {
  const QDate d = QDateTime::fromSecsSinceEpoch(ts).toLocalTime().date();
  const QDate today = QDate::currentDate();
  if (d == today) return QStringLiteral("Сегодня");
  if (d == today.addDays(-1)) return QStringLiteral("Вчера");
  return d.year() == today.year() ? core::Fmt::dM(ts) : core::Fmt::dMy(ts);
}

QList<Row2> buildRows(const QList<core::Msg>& msgs) {
  QList<Row2> out;
  out.reserve(msgs.size() + 8);
  auto runs = [](const core::Msg& a, const core::Msg& b) {
    return a.mine == b.mine && a.by == b.by && a.kind != u"system" && b.kind != u"system" && b.ts - a.ts < 300;
  };
  QString cur;
  const core::Msg* prev = nullptr;
  // Labels are asked once per message: formatting dates is the slow part.
  QList<QString> labels;
  labels.reserve(msgs.size());
  for (const core::Msg& m : msgs) labels.append(dayLabel(m.ts));
  for (qsizetype i = 0; i < msgs.size(); ++i) {
    const core::Msg& m = msgs[i];
    if (labels[i] != cur) {
      cur = labels[i];
      Row2 d;
      d.day = true;
      d.label = cur;
      d.id = QStringLiteral("d") + QString::number(m.id);
      out.append(std::move(d));
      prev = nullptr;
    }
    Row2 r;
    r.m = m;
    r.joinedPrev = prev && runs(*prev, m);
    r.joinedNext = i + 1 < msgs.size() && runs(m, msgs[i + 1]) && labels[i + 1] == cur;
    r.id = QStringLiteral("m") + QString::number(m.id);
    out.append(std::move(r));
    prev = &m;
  }
  return out;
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
  if (!target.isEmpty()) vm.openProfile(target);
}

View ConvScreen::messages(Cx& cx, core::AppVm& vm, const QList<Row2>& rows) const {
  const bool isDm = c.t == u'd';
  const qint64 peerRead = s->peerRead();
  auto openURL = cx.env().openURL;
  const ConvScreen self = *this;

  auto onLong = [cx](const core::Msg& m) {
    if (m.id >= 1) cx.set(&State::menu, m);
  };
  auto onAvatar = [&vm](const core::Msg& m) {
    if (!m.apub.isEmpty()) vm.openProfile(m.apub);
  };
  auto onImage = [cx](const QString& path) { cx.set(&State::viewer, path); };
  auto onReact = [&vm](const core::Msg& m, const QString& key) { vm.react(m.id, key); };
  auto onReplyJump = [cx, &vm, self](qint64 id) { self.pick(cx, vm, id); };
  auto onGiftOpen = [cx, &vm, self](const core::Msg& m) { self.openGift(cx, vm, m); };
  auto onKb = [&vm, openURL](const core::Msg& m, int row, int col) {
    async::spawn([&vm, m, row, col, openURL]() -> async::Task<void> {
      auto t = vm.pressKb(m, row, col);
      const std::optional<QString> url = co_await t;
      if (url) openWebLink(openURL, *url);
    });
  };

  auto items = std::make_shared<QList<Row2>>(rows);
  LazyRows lazy{
      int(items->size()) + 1,
      [items](int i) { return i < items->size() ? Key((*items)[i].id) : Key(QStringLiteral("bottom")); },
      [=](int i) {
        if (i >= items->size()) return View(Rectangle().fill(QColor(Qt::transparent))).frame({.height = 6});
        const Row2& r = (*items)[i];
        if (r.day) return daySep(r.label);
        return View(MessageRow{r.m, isDm, !r.joinedPrev, !r.joinedNext, peerRead, onLong, onAvatar, onImage, onReact,
                               onReplyJump, onGiftOpen, onKb});
      },
  };
  return ScrollView({.ctl = cx->scroll,
                     .anchorBottom = true,
                     .onAtBottom =
                         [end = std::weak_ptr<bool>(cx->atBottom)](bool b) {
                           if (auto e = end.lock()) *e = b;
                         }},
                    LazyStack({.spacing = 0, .estimate = 56}, lazy).padding(Top, 6));
}

}  // namespace chats
