#include "channels/CommentsSheet.h"

#include "channels/AdEvents.h"
#include "channels/CardGround.h"
#include <QClipboard>
#include <QGuiApplication>

#include "async/Clock.h"
#include "async/Task.h"
#include "async/Worker.h"
#include "channels/ChDoc.h"
#include "channels/RevisionPoll.h"
#include "channels/RowOf.h"
#include "shell/RichText.h"
#include "core/Fmt.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "media/Pick.h"
#include "media/Viewers.h"
#include "platform/Picker.h"
#include "shell/Registry.h"
#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

constexpr double kBubbleCap = 280;

View roundIcon(const QString& icon, double size, QColor tint, QColor fill) {
  return View(shell::Ico{icon, size, tint}).frame(46, 46).background(Circle().fill(fill));
}

// After an own change: the next poll comes at once and brings the whole list.
void reloadNow(CommentsSheet::State& s) {
  s.rev = 0;
  ++s.tick;
}

// Whether a comment of the list is the one a body would make.
bool madeBy(const core::Rec& item, const QJsonObject& body) {
  if (body.contains(u"st")) return item.str(u"st") == body.value(u"st").toString();
  if (body.contains(u"stk"))
    return item.obj(u"stk").value_or(core::Rec()).str(u"id") == body.value(u"stk").toObject().value(u"id").toString();
  return item.str(u"text") == body.value(u"text").toString() && item.str(u"img") == body.value(u"img").toString();
}

qint64 newestId(const QList<core::Rec>& items) {
  qint64 n = 0;
  for (const auto& x : items) n = std::max(n, x.i64(u"id"));
  return n;
}

// What one comment's row is made from.
struct CommentRow {
  core::Rec cm;
  bool mine = false;
  friend bool operator==(const CommentRow& a, const CommentRow& b) {
    return a.mine == b.mine && a.cm == b.cm;
  }
};

std::optional<core::Outgoing> firstPhoto(const QList<core::Outgoing>& got) {
  for (const auto& o : got)
    if (o.mime.startsWith(u"image")) return o;
  return std::nullopt;
}

}  // namespace

QString CommentsSheet::base(const core::Rec& ch, qint64 pid) {
  const QString b = chBase(ch.str(u"id"));
  return b.isEmpty() ? QString() : b + QStringLiteral("/cm/") + QString::number(pid);
}

QString CommentsSheet::photoPath(const core::Rec& ch) {
  const QString b = chBase(ch.str(u"id"));
  return b.isEmpty() ? QString() : b + QStringLiteral("/cmimg");
}

QString CommentsSheet::title(const State& s, bool ad) {
  if (ad) return QStringLiteral("Комментарии · реклама");
  if (!s.items.isEmpty()) return QStringLiteral("Комментарии · ") + QString::number(s.items.size());
  return QStringLiteral("Комментарии");
}

bool CommentsSheet::canSend(const State& s) { return (!s.input.trimmed().isEmpty() || s.photoOut) && !s.sending; }

bool CommentsSheet::isMine(const core::Rec& comment, const std::optional<core::Me>& me) {
  if (!me) return false;
  const QString own = me->pub.toLower();
  return !own.isEmpty() && comment.str(u"apub").toLower() == own;
}

QString CommentsSheet::imgPath(const QString& name) {
  const QString part = core::pathPart(name);
  return part.isEmpty() ? QString() : QStringLiteral("/api/mod/cmimg/") + part;
}

QString CommentsSheet::stkPath(const QString& id) {
  const QString part = core::pathPart(id);
  return part.isEmpty() ? QString() : QStringLiteral("/api/mod/stk/") + part;
}

View CommentsSheet::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString b = base(ch, pid);
  const bool chOff = ch.bool_(u"cm_off");
  c.task(c->tick, [c, &vm, b, chOff] {
    c.set(&State::off, chOff);
    return pollRevisions(
        vm, [b] { return b; }, [c] { return c->rev; },
        [c, &vm](const std::optional<core::Rec>& r) {
          // Signed out: whoever shows the sheet is going away with the session.
          if (!vm.authed()) return false;
          // An unchanged answer changes nothing on screen, so it is not even
          // written: a sheet left open costs no rebuild every 4 seconds.
          const bool same = r && r->bool_(u"same");
          if (r && (!same || c->off != r->bool_(u"off") || !c->loaded))
            c.update([&](State& s) {
              s.off = r->bool_(u"off");
              if (!same) {
                s.items = r->arr(u"items");
                s.rev = r->i64(u"rev");
              }
              s.loaded = true;
            });
          return true;
        });
  });
  // The end is asked for rather than the last row's place, which is only
  // estimated until the rows above it have been laid out.
  c.onChange<qsizetype>(c->items.size(), [c](const qsizetype&, const qsizetype&) { c->scroll.scrollToEnd(); });
  c.onChange<bool>(c->stk, [c, &vm](const bool&, const bool& open) {
    if (!open || !c->packs.isEmpty()) return;
    auto t = async::spawn([c, &vm]() -> async::Task<void> {
      auto call = vm.call(QStringLiteral("/api/mod/stkpacks"), std::nullopt, [](const QString&) {});
      std::optional<core::Rec> r = co_await call;
      if (r) c.set(&State::packs, r->arr(u"items"));
    });
  });

  View sheet = shell::FullSheet{title(*c, ad), onClose, View(),
                                VStack({.spacing = 0}, {list(c, vm), bottom(c, vm)})};
  if (c->delId) {
    const qint64 id = *c->delId;
    const CommentsSheet self = *this;
    sheet = ZStack({sheet, shell::ConfirmDialog{QStringLiteral("Удалить комментарий?"), QStringLiteral("Удалить"),
                                                [c] { c.set(&State::delId, std::nullopt); },
                                                [c, &vm, self, id] {
                                                  c.set(&State::delId, std::nullopt);
                                                  self.remove(c, vm, id);
                                                }}});
  }
  return sheet.fullScreenCover<QString>(c.bind(&State::zoom), [c](const QString& path) {
    return View(media::ImageViewer{path, [c] { c.set(&State::zoom, std::nullopt); }});
  });
}

View CommentsSheet::list(Cx& c, core::AppVm& vm) const {
  // Rows: the ad label, the empty state, the comments. The label comes with
  // the first answer, so that the height the list measures first is a
  // comment's, not the label's.
  struct Rows {
    bool ad = false, empty = false;
    QList<core::Rec> items;
  };
  auto rows = std::make_shared<Rows>(Rows{ad && c->loaded, c->items.isEmpty() && c->loaded, c->items});
  const int head = int(rows->ad) + int(rows->empty);
  const int count = head + int(rows->items.size());
  const bool off = c->off;
  const CommentsSheet self = *this;
  LazyRows lr{count,
              [rows, head](int i) -> Key {
                if (i < int(rows->ad)) return Key("ad");
                if (i < head) return Key("empty");
                return Key(rows->items[i - head].i64(u"id"));
              },
              [rows, head, off, c, &vm, self](int i) -> View {
                if (i < int(rows->ad)) return HStack({View(AdTag{}), Spacer()}).padding(Bottom, 2);
                if (i < head)
                  return VStack({.spacing = 8},
                                {
                                    shell::Ico{QStringLiteral("bubble"), 38, P::dim()},
                                    Text(QStringLiteral("Пока никто не писал"))
                                        .font(Font::system(17, Weight::Bold))
                                        .foreground(P::text()),
                                    Text(off ? QStringLiteral("Комментарии отключены") : QStringLiteral("Напиши первым"))
                                        .font(Font::system(14))
                                        .foreground(P::muted()),
                                })
                      .frame({.maxWidth = inf})
                      .padding(Top, 80);
                const core::Rec& cm = rows->items[i - head];
                // A comment's row is made from the comment and whose it is:
                // a row whose two are as they were is kept.
                return RowOf<CommentRow>{{cm, isMine(cm, vm.me())}, [c, &vm, self](const CommentRow& r) -> View {
                                           Cx cx = c;
                                           View bub = self.bubble(cx, vm, r.cm, r.mine);
                                           if (r.mine)
                                             return HStack({.spacing = 8, .align = VGuide::Bottom}, {Spacer(40), bub});
                                           const QString apub = r.cm.str(u"apub");
                                           return HStack({.spacing = 8, .align = VGuide::Bottom},
                                                         {
                                                             Button(shell::Avatar{apub, r.cm.str(u"avatar"),
                                                                                  r.cm.str(u"by"), 32, false},
                                                                    [&vm, apub] {
                                                                      if (!apub.isEmpty()) vm.openProfile(apub);
                                                                    }),
                                                             bub,
                                                             Spacer(40),
                                                         });
                                         }};
              }};
  // An avatar's outline reaches half a point beyond the avatar, and so
  // beyond the row it sits at the edge of: a row whose painting reaches
  // beyond its frame can't be kept as an image, and would be painted again
  // each time the list moves (every new comment). Each row takes a point
  // more below and at either side, taken from the spacing and the list's
  // padding: every comment stays where it was.
  lr.row = [row = std::move(lr.row)](int i) { return row(i).padding(Insets{0, 1, 1, 1}); };
  // Kept at the end while rows below the estimate grow into their real
  // heights, unless the reader scrolled away. No marker row under the last
  // comment (the room under it is padding): a row of 1 point would be the
  // only height the list had measured when the comments arrive, and every
  // unmeasured comment would be taken for that tall. The sheet's first
  // frame with comments builds only those that show; the ones above them
  // come a frame later.
  return ScrollView(ScrollOpts{.ctl = c->scroll, .anchorBottom = true},
                    LazyStack({.spacing = 5, .align = HGuide::Leading, .estimate = 60, .showsFirst = true}, std::move(lr))
                        .padding(Insets{8, 11, 14, 11}))
      .frame({.maxWidth = inf, .maxHeight = inf});
}

View CommentsSheet::bubble(Cx& c, core::AppVm& vm, const core::Rec& cm, bool mine) const {
  std::vector<View> col;
  if (!mine)
    col.push_back(Text(cm.str(u"by")).font(Font::system(13, Weight::Bold)).foreground(P::sky()).lineLimit(1));
  const QString img = imgPath(cm.str(u"img"));
  if (!img.isEmpty())
    col.push_back(View(shell::RemoteImage{img, true, 900})
                      .frame({.maxWidth = 256, .maxHeight = 300})
                      .clipShape(RoundedRectangle(12))
                      .onTap([c, img] { c.set(&State::zoom, std::optional<QString>(img)); }));
  if (const auto stk = cm.obj(u"stk")) {
    const QString path = stkPath(stk->str(u"id"));
    if (!path.isEmpty()) col.push_back(View(shell::RemoteImage{path, true, 400}).frame(110, 110));
  } else if (const QString st = cm.str(u"st"); !st.isEmpty()) {
    for (const auto& def : shell::registry(c).assets.stickers)
      if (def.id == st) {
        col.push_back(shell::StickerView{def.svg, 96});
        break;
      }
  }
  const QString text = cm.str(u"text");
  if (!text.isEmpty()) col.push_back(shell::MsgText{text, {}, QColor(Qt::white)});
  QColor timeColor(Qt::white);
  timeColor.setAlphaF(mine ? 0.7 : 0.5);
  col.push_back(Text(core::Fmt::hm(cm.i64(u"ts")))
                    .font(Font::system(11))
                    .foreground(timeColor)
                    .frame({.maxWidth = inf, .alignment = align::trailing}));

  const Shape shape = UnevenRoundedRectangle(
      mine ? Radii{18, 18, 6, 18} : Radii{18, 18, 18, 6});
  View v = layout(shell::CapWidth{kBubbleCap},
                  {VStack({.spacing = 4, .align = HGuide::Leading}, std::move(col)).padding(Insets{7, 12, 7, 12})},
                  "CapWidth")
               .background(mine ? View(shape.fill(P::mine())) : filledGround(shape, P::bubIn()))
               .contentShape(shape);
  std::vector<MenuItem> menu;
  const qint64 id = cm.i64(u"id");
  if (mine || cm.bool_(u"can_del"))
    menu.push_back({QStringLiteral("Удалить"), [c, id] { c.set(&State::delId, std::optional<qint64>(id)); }, true,
                    QStringLiteral("trash")});
  if (!text.isEmpty())
    menu.push_back({QStringLiteral("Копировать"),
                    [&vm, text] {
                      if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
                      vm.say(QStringLiteral("Скопировано"));
                    },
                    false, QStringLiteral("copy")});
  if (!menu.empty()) v = v.contextMenu(std::move(menu));
  return v;
}

View CommentsSheet::bottom(Cx& c, core::AppVm& vm) const {
  if (c->off)
    return Text(QStringLiteral("Комментарии к постам этого канала отключены"))
        .font(Font::system(13))
        .foreground(P::muted())
        .padding(14);
  const CommentsSheet self = *this;
  std::vector<View> col;
  if (c->stk) col.push_back(stickerPanel(c, vm));
  if (c->photoOut)
    col.push_back(HStack({
                             Button(Text(QStringLiteral("Фото · убрать"))
                                        .font(Font::system(13))
                                        .foreground(P::text())
                                        .padding(Insets{8, 12, 8, 12})
                                        .background(RoundedRectangle(10).fill(P::card2())),
                                    [c] {
                                      c.update([](State& s) {
                                        s.photoOut.reset();
                                        s.photoImg.clear();
                                      });
                                    }),
                             Spacer(),
                         })
                      .padding(Horizontal, 12));
  const bool ready = canSend(*c);
  col.push_back(
      HStack({.spacing = 8, .align = VGuide::Bottom},
             {
                 Button(roundIcon(QStringLiteral("clip"), 22, P::muted(), P::card2()), [c, &vm, self] { self.pickPhoto(c, vm); })
                     .id(QStringLiteral("clip")),
                 View(shell::Field{c.bind(&State::input), QStringLiteral("Комментарий"), true}).frame({.maxWidth = inf}),
                 Button(roundIcon(QStringLiteral("smile"), 24, c->stk ? QColor(Qt::white) : P::muted(),
                                  c->stk ? P::blue() : P::card2()),
                        [c] { c.set(&State::stk, !c->stk); })
                     .id(QStringLiteral("smile")),
                 Button(roundIcon(QStringLiteral("send"), 22, QColor(Qt::white), ready ? P::blue() : P::card2()),
                        [c, &vm, self] { self.sendMain(c, vm); })
                     .id(QStringLiteral("send"))
                     .disabled(!ready),
             })
          .padding(Insets{8, 12, 8, 12})
          .background(Rectangle().fill(P::void_()).ignoresSafeArea()));
  return VStack({.spacing = 0}, std::move(col));
}

View CommentsSheet::stickerPanel(Cx& c, core::AppVm& vm) const {
  // One cell per sticker: the built-in ones, then every pack's in order.
  struct Cell {
    QString key;
    QString svg;  // a built-in sticker
    QString path;  // a pack's sticker picture
    QJsonObject body;
  };
  std::vector<Cell> cells;
  for (const auto& def : shell::registry(c).assets.stickers)
    cells.push_back({QStringLiteral("b:") + def.id, def.svg, {}, QJsonObject{{"st", def.id}}});
  for (const auto& pack : c->packs) {
    const QString p = pack.str(u"id");
    for (const QString& id : pack.strs(u"items"))
      cells.push_back({QStringLiteral("p:") + p + u'/' + id, {}, stkPath(id),
                       QJsonObject{{"stk", QJsonObject{{"p", p}, {"id", id}}}}});
  }
  const CommentsSheet self = *this;
  return ScrollView(LazyVGrid(4, {.spacing = 6, .columnSpacing = 6, .estimate = 60}, cells,
                              [](const Cell& x) { return x.key; },
                              [c, &vm, self](const Cell& x) {
                                View pic = x.svg.isEmpty()
                                               ? View(shell::RemoteImage{x.path, true, 300}).frame(60, 60)
                                               : View(shell::StickerView{x.svg, 60});
                                return Button(pic.frame({.maxWidth = inf}),
                                              [c, &vm, self, body = x.body] { self.sendJ(c, vm, body); });
                              })
                        .padding(10))
      .frame({.maxWidth = inf, .maxHeight = 250})
      .background(RoundedRectangle(16).fill(P::card()))
      .clipShape(RoundedRectangle(16))
      .padding(Insets{4, 12, 4, 12});
}

void CommentsSheet::sendMain(Cx c, core::AppVm& vm) const {
  const QString b = base(ch, pid);
  if (!canSend(*c) || b.isEmpty()) return;
  const QString text = c->input.trimmed();
  const std::optional<core::Outgoing> photo = c->photoOut;
  const QString uploaded = c->photoImg;
  const QString up = photoPath(ch);
  c.set(&State::sending, true);
  const quint64 epoch = vm.epoch();
  auto t = async::spawn([c, &vm, b, up, text, photo, uploaded, epoch]() -> async::Task<void> {
    QString img = uploaded;
    if (photo && img.isEmpty()) {
      // Sent once: after a lost answer the same photo is the same upload.
      QString failed;
      auto call = vm.uploadOnce(up, photo->data, photo->mime, QStringLiteral("Не загрузилось"),
                                [&failed](const QString& why) { failed = why; });
      const core::Once sent = co_await call;
      if (vm.epoch() != epoch) co_return;  // signed out meanwhile
      if (sent.rec) {
        img = sent.rec->str(u"img");
        if (img.isEmpty()) failed = QStringLiteral("Не загрузилось");
      } else if (failed.isEmpty()) {
        // Cancelled, or the same photo still on its way: nothing to say.
        c.set(&State::sending, false);
        co_return;
      }
      // The upload goes around the view model: a comment of a session
      // that ended meanwhile is never posted under the next one.
      if (vm.epoch() != epoch) co_return;
      if (!failed.isEmpty()) {
        vm.say(failed);
        c.set(&State::sending, false);
        co_return;
      }
    }
    QJsonObject body{{"text", text}};
    if (photo) body.insert("img", img);
    c.update([](State& s) {
      s.input.clear();
      s.photoOut.reset();
      s.photoImg.clear();
    });
    // Sent once: after a lost answer the list is loaded afresh, and a
    // comment that is there is not handed back as if unsent.
    auto call = vm.callOnce(b, body, [&vm](const QString& e) { vm.say(e); }, recheck(c, vm, b, body));
    core::Once o = co_await call;
    c.update([&](State& s) {
      s.sending = false;
      if (o.ok()) {
        reloadNow(s);
        return;
      }
      // Nothing is lost: the text goes back in front of anything typed
      // since, and the photo, already uploaded, waits for the next try
      // unless another one was chosen meanwhile.
      if (!text.isEmpty())
        s.input = s.input.trimmed().isEmpty() ? text : text + u'\n' + s.input;
      if (photo && !s.photoOut) {
        s.photoOut = photo;
        s.photoImg = img;
      }
    });
  });
}

std::function<async::Task<bool>()> CommentsSheet::recheck(Cx c, core::AppVm& vm, const QString& b, QJsonObject body) {
  const qint64 newest = newestId(c->items);
  return [c, &vm, b, body, newest]() -> async::Task<bool> {
    auto call = vm.call(b + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return false;
    const QList<core::Rec> items = r->arr(u"items");
    c.update([&](State& s) {
      s.off = r->bool_(u"off");
      s.items = items;
      s.rev = r->i64(u"rev");
      s.loaded = true;
    });
    const auto me = vm.me();
    for (const auto& x : items)
      if (x.i64(u"id") > newest && isMine(x, me) && madeBy(x, body)) co_return true;
    co_return false;
  };
}

void CommentsSheet::sendJ(Cx c, core::AppVm& vm, QJsonObject body) const {
  const QString b = base(ch, pid);
  if (c->sending || b.isEmpty()) return;
  c.update([](State& s) {
    s.sending = true;
    s.stk = false;
  });
  auto t = async::spawn([c, &vm, b, body]() -> async::Task<void> {
    auto call = vm.callOnce(b, body, nullptr, recheck(c, vm, b, body));
    core::Once o = co_await call;
    c.update([&](State& s) {
      s.sending = false;
      if (o.ok()) reloadNow(s);
    });
  });
}

void CommentsSheet::remove(Cx c, core::AppVm& vm, qint64 id) const {
  const QString b = base(ch, pid);
  if (b.isEmpty()) return;
  auto t = async::spawn([c, &vm, b, id]() -> async::Task<void> {
    auto call = vm.call(b, QJsonObject{{"act", "del"}, {"id", id}});
    std::optional<core::Rec> r = co_await call;
    if (r) c.update(reloadNow);
  });
}

void CommentsSheet::pickPhoto(Cx c, core::AppVm& vm) const {
  platform::Picker::Request rq{.images = true, .videos = false, .max = 1, .title = QStringLiteral("Фото")};
  const auto& picker = shell::registry(c).services.picker;
  if (!picker) return;
  picker->pick(rq, [c, &vm](QStringList paths) {
    if (paths.isEmpty()) return;
    // A large photo takes a while to decode: off the main thread.
    auto t = async::spawn([c, &vm, paths = paths.mid(0, 1)]() -> async::Task<void> {
      auto say = media::MediaPrep::sayOnMain([&vm](const QString& e) { vm.say(e); });
      auto job = async::offMain<QList<core::Outgoing>>([paths, say] { return media::MediaPrep::prepare(paths, say); });
      const std::optional<QList<core::Outgoing>> got = co_await job;
      if (!got || !c.alive()) co_return;
      const auto photo = firstPhoto(*got);
      c.update([&](State& s) {
        s.photoOut = photo;
        s.photoImg.clear();
      });
    });
  });
}

}  // namespace channels
