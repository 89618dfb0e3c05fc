/*
 * Turns a channel's record and the posts loaded so far into one scrolling column: header, action
 * tiles, notes, facts and a two-tab list of attachments or links. The static helpers decide what
 * is listed and what a note says, and body lays out their results. Editing, subscribing and the
 * menus are left to the callbacks, while the sheet's own state holds just the chosen tab and the
 * item open in the viewer. That item is a string made by viewerPath, stored by a tap on a tile and
 * read by the cover at the end of body, which picks the video or the image viewer by its prefix.
 */
#include "channels/ChannelInfoSheet.h"

#include <QClipboard>
#include <QGuiApplication>

#include "channels/Attachments.h"
#include "channels/ChBots.h"
#include "channels/Identity.h"
#include "shell/RichText.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "media/Viewers.h"
#include "shell/App.h"
#include "shell/Forms.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

// The unlimited width lets the tiles in a row share it between them, whether there are three or
// four; the label is held to one line so that their heights stay alike.
View tile(const QString& icon, const QString& label, QColor color, std::function<void()> action) {
  return Button(VStack({.spacing = 4},
                       {
                           shell::Ico{icon, 24, color},
                           Text(label).font(Font::system(12, Weight::Medium)).foreground(color).lineLimit(1),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Vertical, 12)
                    .cardBG(14),
                std::move(action));
}

// One line of the facts block, with its title above its value. Of the facts, only the share link
// passes an action here; the others pass nullptr.
View row(const QString& title, const QString& value, QColor color, std::function<void()> copy) {
  return Button(VStack({.spacing = 2, .align = HGuide::Leading},
                       {
                           Text(title).font(Font::system(12)).foreground(color),
                           Text(value).font(Font::system(15)).foreground(P::text()),
                       })
                    .frame({.maxWidth = inf, .alignment = align::leading})
                    .padding(Insets{10, 14, 10, 14})
                    .contentShape(Rectangle()),
                std::move(copy));
}

View note(const QString& text, QColor color) {
  return Text(text)
      .font(Font::system(13))
      .foreground(color)
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(14)
      .cardBG(14);
}

}  // namespace

// Posts come oldest first, so they are walked from the end, while the attachments of one post keep
// their own order: posts A(a1, a2) and B(b1) give b1, a1, a2. Only a video still in work is
// dropped; any other attachment stays whatever its state.
QList<core::Rec> ChannelInfoSheet::media(const QList<core::Rec>& posts) {
  QList<core::Rec> out;
  // The inner loop runs over a member of a temporary Post. Naming the member directly keeps that
  // Post alive for the whole loop; a function returning a reference to the list would not.
  for (auto p = posts.crbegin(); p != posts.crend(); ++p)
    for (const auto& a : Post::parse(*p).atts)
      if (!(attIsVideo(a) && attInWork(a))) out.push_back(a);
  return out;
}

// Returns the text of the links as it is seen in the posts, not the target stored in the span. A
// link that occurs in several posts keeps the place of its newest occurrence.
QStringList ChannelInfoSheet::links(const QList<core::Rec>& posts) {
  QStringList out;
  for (auto p = posts.crbegin(); p != posts.crend(); ++p) {
    // The message text's own finder, so a link ends where it ends in a
    // message: a full stop or bracket after it is not part of it.
    const shell::StyledText st = shell::styledText(Post::parse(*p).text, {}, P::sky());
    for (const auto& s : st.spans) {
      // Span positions count in the styled text, which need not equal the post's raw text, so the
      // piece is cut from `st.text`.
      const QString link = st.text.mid(s.start, s.len);
      // Both conditions matter: the span must be a link, and its visible text must itself begin
      // with a web scheme. A span that links somewhere but shows other words is left out. The
      // comparison is case-sensitive.
      if (s.link.isEmpty() || !(link.startsWith(u"http://") || link.startsWith(u"https://"))) continue;
      if (!out.contains(link)) out.push_back(link);
    }
  }
  return out;
}

// Speaks only to the owner of a channel not yet verified. A status other than "pending" or
// "rejected" gives an empty string, which body takes as no note at all.
QString ChannelInfoSheet::statusNote(const Channel& c) {
  if (!c.mine || c.ver) return {};
  const QString& vst = c.vst;
  if (vst == u"pending") return QStringLiteral("Заявка на галочку на проверке");
  if (vst == u"rejected") {
    // The reason is optional: with one the note ends in ": " and the reason, without one it stops
    // after the first sentence.
    const QString& why = c.vrsn;
    return QStringLiteral("Заявка на галочку отклонена") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
  }
  return {};
}

QString ChannelInfoSheet::shareLink(const QString& cid) { return shell::webBase() + QStringLiteral("/#ch=") + cid; }

// The same paths as the feed's: the server's id goes through the one path
// encoder there.
QString ChannelInfoSheet::thumbPath(const core::Rec& a) { return attShown(a); }

// An empty path is returned before the prefix is added. Otherwise a video without a path would
// become "video:", which is not empty, and the tap handler's check would let it through to the
// viewer.
QString ChannelInfoSheet::viewerPath(const core::Rec& a) {
  const QString path = attFull(a);
  if (path.isEmpty()) return {};
  return attIsVideo(a) ? QStringLiteral("video:") + path : path;
}

View ChannelInfoSheet::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  // Copied out of the environment here because the link rows use it later, when they are tapped.
  const auto openURL = cx.env().openURL;
  const std::optional<core::Rec> ch = c;
  const Channel d = Channel::parse(c);
  // Decides the colour of the subscriber count: white at 217 of 255, about 85 percent, over cover
  // colours, and the usual muted colour when there are none.
  const bool cover = covColors(ch).has_value();
  // The same string is shown in the facts and put on the clipboard by both the share tile and the
  // link row, so what is copied is what is seen.
  const QString link = shareLink(d.id);
  auto copyLink = [&vm, link] {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(link);
    vm.say(QStringLiteral("Ссылка скопирована"));
  };

  std::vector<View> col{
      VStack({.spacing = 8},
             {
                 ChAvatar{d.id, d.ava, 104},
                 VStack({.spacing = 2},
                        {
                            ChName{d.name, d.ver, 22},
                            Text(QString::number(d.subs) + QStringLiteral(" подписчиков"))
                                .font(Font::system(14))
                                .foreground(cover ? QColor(255, 255, 255, 217) : P::muted()),
                        }),
             })
          .frame({.maxWidth = inf})
          .padding(Vertical, 18)
          .background(covBG(ch))
          .clipShape(RoundedRectangle(22)),
  };
  if (!d.vtxt.isEmpty()) col.push_back(VerPill{d.vtxt});

  std::vector<View> tiles;
  const bool sub = d.sub;
  // Editing needs both flags. Someone who can manage the channel but doesn't own it gets the
  // subscription tile, like any reader. That tile has one callback for both directions; only its
  // label and colour follow `sub`.
  if (d.can && d.mine)
    tiles.push_back(tile(QStringLiteral("edit"), QStringLiteral("Изменить"), P::blue(), onEdit));
  else
    tiles.push_back(tile(QStringLiteral("bell"), sub ? QStringLiteral("Отписаться") : QStringLiteral("Подписаться"),
                         sub ? P::red() : P::blue(), onSub));
  tiles.push_back(tile(QStringLiteral("copy"), QStringLiteral("Поделиться"), P::blue(), copyLink));
  if (d.seeSubs) tiles.push_back(tile(QStringLiteral("group"), QStringLiteral("Подписчики"), P::blue(), onSubs));
  tiles.push_back(tile(QStringLiteral("dots"), QStringLiteral("Ещё"), P::blue(), onMore));
  col.push_back(HStack({.spacing = 8}, std::move(tiles)));

  // The colour is chosen from the same status that statusNote read, so a new status with a note of
  // its own needs a look at both places.
  if (const QString n = statusNote(d); !n.isEmpty())
    col.push_back(note(n, d.vst == u"rejected" ? P::warn() : P::muted()));
  // Independent of the verification note above: an owner may see both cards at once.
  if (d.mine && d.dup)
    col.push_back(note(QStringLiteral("Адрес @") + d.handle + QStringLiteral(" совпадает с именем профиля. Смени адрес канала."),
                       P::red()));

  // Rows are added in the order they are shown. The description and the administrators are left
  // out when empty, whereas a missing author's name still gets its row, with a dash.
  std::vector<View> facts;
  if (!d.about.isEmpty()) facts.push_back(row(QStringLiteral("информация"), d.about, P::blue(), nullptr));
  facts.push_back(row(QStringLiteral("Ссылка"), link, P::muted(), copyLink));
  facts.push_back(row(QStringLiteral("Адрес"), u'@' + d.handle, P::muted(), nullptr));
  facts.push_back(row(QStringLiteral("Автор"), d.ownerName.isEmpty() ? QStringLiteral("—") : d.ownerName,
                      P::muted(), nullptr));
  const QStringList& adms = d.adms;
  if (!adms.isEmpty()) facts.push_back(row(QStringLiteral("Админы"), adms.join(QStringLiteral(", ")), P::muted(), nullptr));
  col.push_back(VStack({.spacing = 0}, std::move(facts)).background(RoundedRectangle(16).fill(P::card())).clipShape(RoundedRectangle(16)));

  // The channel's id is part of the section's identity, so the bots of one channel are not taken
  // for those of another.
  if (d.can) col.push_back(View(ChBotsSection{c}).id(QStringLiteral("bots:") + d.id));

  std::vector<View> tabs;
  // The position in this list is the value kept in State::tab, and the branch below takes 0 for
  // media and anything else for links. Reordering the names means changing that branch too.
  const QStringList names{QStringLiteral("Медиа"), QStringLiteral("Ссылки")};
  for (int i = 0; i < names.size(); ++i) {
    const bool on = cx->tab == i;
    tabs.push_back(Button(Text(names[i])
                              .font(Font::system(14, Weight::Semibold))
                              .foreground(on ? P::text() : P::muted())
                              .frame({.maxWidth = inf})
                              .padding(Vertical, 8)
                              .background(RoundedRectangle(10).fill(on ? P::card2() : QColor(Qt::transparent))),
                          [cx, i] { cx.set(&State::tab, i); }));
  }
  col.push_back(HStack({.spacing = 3}, std::move(tabs)).padding(3).background(RoundedRectangle(12).fill(P::card())).clipShape(RoundedRectangle(12)));

  auto empty = [](const QString& t) { return Text(t).font(Font::system(14)).foreground(P::muted()).padding(Vertical, 18); };
  // Only the open tab's list is worked out, since either one parses every loaded post, and does so
  // on each build of the sheet.
  if (cx->tab == 0) {
    const QList<core::Rec> m = media(posts);
    if (m.isEmpty()) {
      col.push_back(empty(QStringLiteral("В загруженных постах нет фото и видео")));
    } else {
      // The grid runs over the positions 0 to size - 1 and uses them as keys too, so a key stands
      // for a place in the grid and not for a certain attachment: after a newer post arrives, tile
      // 0 shows that post's first one.
      std::vector<int> idx(std::size_t(m.size()));
      for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
      // The cell builder owns a copy of the list, so it can still make tiles after body has
      // returned. The copy is cheap, as QList shares its data until one side changes it.
      col.push_back(LazyVGrid(3, LazyOpts{.spacing = 4, .columnSpacing = 4}, idx, [](int i) { return i; }, [m, cx](int i) {
        const core::Rec& a = m[i];
        const bool video = attIsVideo(a);
        const QString open = viewerPath(a);
        // The transparent rectangle sets the square shape, and the picture is laid over it, so a
        // wide or tall photo can't change the size of its tile. The play mark is a second overlay,
        // drawn above the picture.
        return View(Rectangle()
                        .fill(QColor(Qt::transparent))
                        .aspectRatio(1, ContentMode::Fit)
                        .overlay(View(shell::RemoteImage{thumbPath(a), false, 300}))
                        .overlay(video ? View(Circle().fill(QColor(0, 0, 0, 153)).frame(34, 34).overlay(View(shell::Ico{QStringLiteral("play"), 18, QColor(Qt::white)})))
                                       : View(EmptyView()))
                        .background(P::card2())
                        .clipShape(RoundedRectangle(8))
                        .contentShape(Rectangle())
                        .onTap([cx, open] {
                          // The check is needed because an optional holding an empty string still
                          // has a value, and it is having a value that opens the viewer.
                          if (!open.isEmpty()) cx.set(&State::viewer, std::optional<QString>(open));
                        }));
      }));
    }
  } else {
    // Already without repeats and newest first, so each entry becomes one row as it is.
    const QStringList l = links(posts);
    if (l.isEmpty()) {
      col.push_back(empty(QStringLiteral("В загруженных постах нет ссылок")));
    } else {
      std::vector<View> rows;
      for (const auto& s : l)
        rows.push_back(Button(Text(s)
                                  .font(Font::system(14))
                                  .foreground(P::blue())
                                  .lineLimit(2)
                                  .multilineTextAlignment(HGuide::Leading)
                                  .frame({.maxWidth = inf, .alignment = align::leading})
                                  .padding(Insets{11, 14, 11, 14}),
                              [openURL, s] { shell::openLink(openURL, s); }));
      col.push_back(VStack({.spacing = 0}, std::move(rows)).background(RoundedRectangle(16).fill(P::card())).clipShape(RoundedRectangle(16)));
    }
  }
  col.push_back(Text(QStringLiteral("Показаны вложения из загруженных постов. Старые подгружаются кнопкой «Показать ранее» в ленте канала."))
                    .font(Font::system(12))
                    .foreground(P::muted())
                    .multilineTextAlignment(HGuide::Center)
                    .padding(Bottom, 24));

  // The cover is bound to State::viewer: a tile opens it by storing a path, and closing it means
  // storing nullopt, which both viewers do through `close`.
  return View(shell::FullSheet{QStringLiteral("Канал"), onClose, View(),
                               ScrollView(VStack({.spacing = 12}, std::move(col)).padding(Horizontal, 14))})
      .fullScreenCover<QString>(cx.bind(&State::viewer), [cx](const QString& v) {
        auto close = [cx] { cx.set(&State::viewer, std::nullopt); };
        // "video:" is six characters, so mid(6) gives back the bare path: "video:/a/b" becomes
        // "/a/b". The prefix and this number must change together with viewerPath.
        if (v.startsWith(u"video:")) return View(media::VideoViewer{v.mid(6), close});
        return View(media::ImageViewer{v, close});
      });
}

}  // namespace channels
