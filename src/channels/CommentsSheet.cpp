/*
 * Draws the comments of a channel post: a titled sheet with a scrolling list of bubbles over a
 * composer that can unfold a sticker grid. body() ties the polling to the sheet and puts the
 * delete confirmation and the photo viewer over it, list() turns the loaded records into rows
 * drawn by bubble(), and bottom() and stickerPanel() gather what is to be sent. The parts share
 * one State: a tap either changes it or calls an action such as sendMain, sendJ or remove, and
 * what the action brings back reaches the screen through that State again. The vm outlives a
 * build, so closures hold it by reference and copy the rest.
 */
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

// The widest a bubble may be. A photo at its limit of 256 with the bubble's padding of 12 at
// either side fills it exactly: 256 + 24 = 280.
constexpr double kBubbleCap = 280;

// The frame is 46 by 46 whatever the icon's size, so icons of 22 and 24 still give composer
// buttons of one size.
View roundIcon(const QString& icon, double size, QColor tint, QColor fill) {
  return View(shell::Ico{icon, size, tint}).frame(46, 46).background(Circle().fill(fill));
}

// What one comment's row is made from.
struct CommentRow {
  core::Rec cm;
  // Kept beside the record because the same comment is laid out differently for its author, and
  // whose it is depends on the signed-in account, not on the record.
  bool mine = false;
  // Decides whether a row is kept or built again. Whatever the row's look depends on has to be
  // compared here; a value left out could change and the old row would stay on screen.
  friend bool operator==(const CommentRow& a, const CommentRow& b) {
    return a.mine == b.mine && a.cm == b.cm;
  }
};

}  // namespace

// The promoted title wins over the count. The count is of the comments held in the State, from
// which unreadable ones were already dropped: three give "Комментарии · 3", none gives the bare
// word.
QString CommentsSheet::title(const State& s, bool ad) {
  if (ad) return QStringLiteral("Комментарии · реклама");
  if (!s.items.isEmpty()) return QStringLiteral("Комментарии · ") + QString::number(s.items.size());
  return QStringLiteral("Комментарии");
}

// Text of spaces alone counts as empty, a photo alone is enough, and nothing can be sent while
// another send is under way. sendMain asks this again when tapped.
bool CommentsSheet::canSend(const State& s) { return (!s.input.trimmed().isEmpty() || s.photoOut) && !s.sending; }

View CommentsSheet::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  const Channel chan = Channel::parse(ch);
  const QString b = base(chan.id, pid);
  const bool chOff = chan.cmOff;
  // Keyed by the tick: raising it starts the polling anew, which is how a change of one's own
  // brings the list at once instead of after the usual wait. Each start also takes the channel's
  // own switch, chOff, until an answer says otherwise.
  c.task(c->tick, [c, &vm, b, chOff] { return poll(c, vm, b, chOff); });
  // The end is asked for rather than the last row's place, which is only
  // estimated until the rows above it have been laid out.
  c.onChange<qsizetype>(c->items.size(), [c](const qsizetype&, const qsizetype&) { c->scroll.scrollToEnd(); });
  // Packs are asked for only when the panel opens, not when it closes. loadPacks returns at once
  // if it already holds some, so a load that failed is tried again at the next opening.
  c.onChange<bool>(c->stk, [c, &vm](const bool&, const bool& open) {
    if (open) loadPacks(c, vm);
  });

  View sheet = shell::FullSheet{title(*c, ad), onClose, View(),
                                VStack({.spacing = 0}, {list(c, vm), bottom(c, vm)})};
  if (c->delId) {
    // Copied out of the State because confirming clears delId before remove() runs; the closure
    // must still know which comment was meant.
    const qint64 id = *c->delId;
    // A copy of the sheet, not this: the button may be pressed after the build that made it is
    // over.
    const CommentsSheet self = *this;
    sheet = ZStack({sheet, shell::ConfirmDialog{QStringLiteral("Удалить комментарий?"), QStringLiteral("Удалить"),
                                                [c] { c.set(&State::delId, std::nullopt); },
                                                [c, &vm, self, id] {
                                                  c.set(&State::delId, std::nullopt);
                                                  self.remove(c, vm, id);
                                                }}});
  }
  // The cover is up as long as zoom holds a path, and closing the viewer empties it. The path is
  // the one bubble() made with imgPath, not the bare name from the record.
  return sheet.fullScreenCover<QString>(c.bind(&State::zoom), [c](const QString& path) {
    return View(media::ImageViewer{path, [c] { c.set(&State::zoom, std::nullopt); }});
  });
}

View CommentsSheet::list(Cx& c, core::AppVm& vm) const {
  // A failure takes the whole place only before the first answer. Later failed polls leave the
  // comments already loaded in view.
  if (!c->loaded && !c->failed.isEmpty())
    return VStack({Spacer(), shell::loadFailed(c->failed, shell::retryLoad(c, &State::failed, &State::tick)), Spacer()})
        .frame({.maxWidth = inf, .maxHeight = inf});
  // Rows: the ad label, the empty state, the comments. The label comes with
  // the first answer, so that the height the list measures first is a
  // comment's, not the label's.
  struct Rows {
    // Both wait for the first answer, so an unloaded list is not shown as one where nobody has
    // written.
    bool ad = false, empty = false;
    QList<core::Rec> items;
  };
  // One snapshot shared by the key and the row closures: the count, the keys and the rows agree
  // even if a poll replaces the State's list before a row is built.
  auto rows = std::make_shared<Rows>(Rows{ad && c->loaded, c->items.isEmpty() && c->loaded, c->items});
  // Rows before the first comment, to be subtracted from a row's index. A promoted post with three
  // comments has head 1 and count 4, so row 3 is items[2]; with no comments head and count are
  // both 2, the label and then the empty state.
  const int head = int(rows->ad) + int(rows->empty);
  const int count = head + int(rows->items.size());
  const bool off = c->off;
  const CommentsSheet self = *this;
  LazyRows lr{count,
              [rows, head](int i) -> Key {
                // The order of the tests matters: the label, if there is one, is row 0, and any
                // other row below head is the empty state. Comments are keyed by id, so a row
                // keeps its identity when the list is replaced.
                if (i < int(rows->ad)) return Key("ad");
                if (i < head) return Key("empty");
                return Key(Comment::idOf(rows->items[i - head]));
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
                return RowOf<CommentRow>{{cm, isMine(Comment::parse(cm).apub, vm.me())}, [c, &vm, self](const CommentRow& r) -> View {
                                           // The captured context is const inside the closure,
                                           // while bubble() takes a changeable reference; hence
                                           // the local copy.
                                           Cx cx = c;
                                           // Parsed from the row's own record, the one that is
                                           // compared, so the row shows nothing that the
                                           // comparison does not cover.
                                           const Comment cm = Comment::parse(r.cm);
                                           View bub = self.bubble(cx, vm, cm, r.mine);
                                           if (r.mine)
                                             return HStack({.spacing = 8, .align = VGuide::Bottom}, {Spacer(40), bub});
                                           const QString apub = cm.apub;
                                           return HStack({.spacing = 8, .align = VGuide::Bottom},
                                                         {
                                                             Button(shell::Avatar{apub, cm.avatar,
                                                                                  cm.by, 32, false},
                                                                    [&vm, apub] {
                                                                      // A comment without an author key still shows an
                                                                      // avatar, but tapping it opens nothing.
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

// Stacks whatever the comment has, in order: name, photo, sticker, text, time. Parts that are
// missing or have an unusable name are left out, while the time is drawn in every bubble.
View CommentsSheet::bubble(Cx& c, core::AppVm& vm, const Comment& cm, bool mine) const {
  std::vector<View> col;
  if (!mine)
    col.push_back(Text(cm.by).font(Font::system(13, Weight::Bold)).foreground(P::sky()).lineLimit(1));
  const QString img = imgPath(cm.img);
  if (!img.isEmpty())
    col.push_back(View(shell::RemoteImage{img, true, 900})
                      .frame({.maxWidth = 256, .maxHeight = 300})
                      .clipShape(RoundedRectangle(12))
                      .onTap([c, img] { c.set(&State::zoom, std::optional<QString>(img)); }));
  // A pack sticker goes before a built-in one: st is looked at only when stk is absent, even if
  // the pack sticker's id gives no path.
  if (cm.stk) {
    const QString path = stkPath(*cm.stk);
    if (!path.isEmpty()) col.push_back(View(shell::RemoteImage{path, true, 400}).frame(110, 110));
  } else if (const QString& st = cm.st; !st.isEmpty()) {
    // Built-in stickers are found by id among the app's assets; an id not among them adds no
    // picture.
    for (const auto& def : shell::registry(c).assets.stickers)
      if (def.id == st) {
        col.push_back(shell::StickerView{def.svg, 96});
        break;
      }
  }
  // Copied because the menu's closure outlives cm, which is only a reference to the row's local
  // value.
  const QString text = cm.text;
  if (!text.isEmpty()) col.push_back(shell::MsgText{text, {}, QColor(Qt::white)});
  QColor timeColor(Qt::white);
  timeColor.setAlphaF(mine ? 0.7 : 0.5);
  col.push_back(Text(core::Fmt::hm(cm.ts))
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
  const qint64 id = cm.id;
  // The entry deletes nothing itself: it sets delId, and body() then shows the confirmation.
  // canDel lets a reader delete a comment that is not theirs.
  if (mine || cm.canDel)
    menu.push_back({QStringLiteral("Удалить"), [c, id] { c.set(&State::delId, std::optional<qint64>(id)); }, true,
                    QStringLiteral("trash")});
  if (!text.isEmpty())
    menu.push_back({QStringLiteral("Копировать"),
                    [&vm, text] {
                      if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
                      vm.say(QStringLiteral("Скопировано"));
                    },
                    false, QStringLiteral("copy")});
  // Another's sticker without text that the reader may not delete has no entries, and so gets no
  // menu.
  if (!menu.empty()) v = v.contextMenu(std::move(menu));
  return v;
}

View CommentsSheet::bottom(Cx& c, core::AppVm& vm) const {
  // The notice replaces the composer only. Comments already loaded stay in the list, and a draft
  // stays in the State.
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
                                      // The two are cleared together: sendMain takes a filled
                                      // photoImg to mean that photoOut is already uploaded, and
                                      // skips the upload.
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
    // Unique across the grid: "b:" and "p:" keep built-in and pack stickers apart, and the pack's
    // id separates equal sticker ids, as in "p:x/1" and "p:y/1".
    QString key;
    QString svg;  // a built-in sticker
    QString path;  // a pack's sticker picture
    // Posted as it is by sendJ, and also what a comment is matched against after a lost answer, so
    // its "st" and "stk" keys must stay those that madeBy reads.
    QJsonObject body;
  };
  std::vector<Cell> cells;
  for (const auto& def : shell::registry(c).assets.stickers)
    cells.push_back({QStringLiteral("b:") + def.id, def.svg, {}, QJsonObject{{"st", def.id}}});
  // Until the packs arrive this adds nothing and the grid shows the built-in stickers alone.
  for (const auto& rec : c->packs) {
    const StickerPack pack = StickerPack::parse(rec);
    const QString& p = pack.id;
    for (const QString& id : pack.items)
      cells.push_back({QStringLiteral("p:") + p + u'/' + id, {}, stkPath(id),
                       QJsonObject{{"stk", QJsonObject{{"p", p}, {"id", id}}}}});
  }
  const CommentsSheet self = *this;
  return ScrollView(LazyVGrid(4, {.spacing = 6, .columnSpacing = 6, .estimate = 60}, cells,
                              [](const Cell& x) { return x.key; },
                              [c, &vm, self](const Cell& x) {
                                // An empty svg is what marks a pack's sticker, whose picture is
                                // loaded from its path.
                                View pic = x.svg.isEmpty()
                                               ? View(shell::RemoteImage{x.path, true, 300}).frame(60, 60)
                                               : View(shell::StickerView{x.svg, 60});
                                // A tap sends at once, without the send button. sendJ closes the
                                // panel, leaves typed text and a chosen photo alone, and ignores
                                // the tap while another send is under way.
                                return Button(pic.frame({.maxWidth = inf}),
                                              [c, &vm, self, body = x.body] { self.sendJ(c, vm, body); });
                              })
                        .padding(10))
      .frame({.maxWidth = inf, .maxHeight = 250})
      .background(RoundedRectangle(16).fill(P::card()))
      .clipShape(RoundedRectangle(16))
      .padding(Insets{4, 12, 4, 12});
}

}  // namespace channels
