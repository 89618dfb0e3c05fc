// The bottom of the channel screen: the composer of those who may post
// (text, up to four attachments, a price with a teaser), or the reader's
// subscribe bar.
#include "channels/ChannelScreen.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
View roundIcon(const QString& icon, QColor tint, QColor fill) {
  return View(shell::Ico{icon, 22, tint}).frame(46, 46).background(Circle().fill(fill));
}
}  // namespace

// Text of spaces alone does not count, while an attachment is enough without text: "  " with one
// file can go, "  " with none cannot. While a post is being sent the answer is no.
bool ChannelScreen::canSend(const State& s) { return (!s.input.trimmed().isEmpty() || !s.files.isEmpty()) && !s.sending; }

// Shows nothing until the channel document is known, since before that it is open whether the user
// may post. Then `can` chooses the composer, and anyone else gets the button that subscribes or
// unsubscribes.
View ChannelScreen::footer(Cx& c, core::AppVm& vm) const {
  const auto& ch = c->feed.info;
  if (!ch) return EmptyView();
  if (ch->can) return composer(c, vm);
  // Taken when the bar is drawn, so a tap asks for what the label offered even if the state has
  // changed since.
  const bool sub = ch->sub;
  const ChannelScreen self = *this;
  return Button(Text(sub ? QStringLiteral("Отписаться") : QStringLiteral("Подписаться"))
                    .font(Font::system(16, Weight::Bold))
                    .foreground(sub ? P::red() : P::blue())
                    .frame({.maxWidth = inf})
                    .padding(13)
                    .cardBG(14),
                [c, &vm, self, sub] { self.setSubscribed(c, vm, !sub); })
      .padding(10);
}

// Reads `feed.info` without a check further down. footer() calls it after finding the document
// there, and any other caller has to do the same.
View ChannelScreen::composer(Cx& c, core::AppVm& vm) const {
  const ChannelScreen self = *this;
  std::vector<View> col;
  // A price of 0 stands for a free post; from 1 up the chip is shown, and tapping it makes the
  // post free again.
  if (c->price >= 1) {
    QColor fill = P::orange();
    fill.setAlphaF(0.16);
    col.push_back(Button(HStack({.spacing = 6, .align = VGuide::Center},
                                {
                                    shell::Ico{QStringLiteral("lock"), 16, P::orange()},
                                    Text(QStringLiteral("Платный пост · ") + core::Fmt::n(c->price) +
                                         QStringLiteral(" ЦЮ · убрать"))
                                        .font(Font::system(13, Weight::Semibold))
                                        .foreground(P::orange()),
                                })
                             .padding(Horizontal, 12)
                             .padding(Vertical, 6)
                             .background(Capsule().fill(fill)),
                         [c] {
                           // Price and teaser go together: the price sheet is opened with both, so
                           // a teaser left behind would turn up in it for the next paid post.
                           c.update([](State& s) {
                             s.price = 0;
                             s.teaser.clear();
                           });
                         }));
  }
  if (!c->files.isEmpty()) {
    std::vector<View> chips;
    // Whatever is not a video by its MIME type is labelled a photo.
    for (int i = 0; i < c->files.size(); ++i)
      chips.push_back(Button(Text((c->files[i].mime.startsWith(u"video") ? QStringLiteral("Видео") : QStringLiteral("Фото")) +
                                  QStringLiteral(" · убрать"))
                                 .font(Font::system(13))
                                 .foreground(P::text())
                                 .padding(Horizontal, 12)
                                 .padding(Vertical, 8)
                                 .background(RoundedRectangle(10).fill(P::card2())),
                             [c, i] {
                               c.update([i](State& s) {
                                 // The index dates from the last drawing, and the list may have
                                 // shrunk since. With two files, a second tap on chip 1 after one
                                 // is removed finds size 1, and 1 < 1 fails, so nothing is removed
                                 // out of range.
                                 if (i < s.files.size()) s.files.removeAt(i);
                               });
                             })
                          .id(i));
    col.push_back(ScrollView(ScrollOpts{.axis = Axis::H, .indicators = false},
                             HStack({.spacing = 8, .align = VGuide::Center}, std::move(chips)).padding(Horizontal, 12))
                      .fixedSize(false, true));
  }
  const bool ready = canSend(*c);
  std::vector<View> row;
  row.push_back(Button(roundIcon(QStringLiteral("clip"), P::muted(), P::card2()), [c, &vm, self] { self.pickMedia(c, vm); })
                    .id(QStringLiteral("clip")));
  // This button is there only when the channel has `pay`, between the clip and the field. The
  // buttons carry named ids, so they are told apart by name and not by their place in the row.
  if (c->feed.info->pay) {
    QColor fill = P::orange();
    fill.setAlphaF(0.28);
    const bool priced = c->price >= 1;
    row.push_back(Button(roundIcon(QStringLiteral("lock"), priced ? P::orange() : P::muted(), priced ? fill : P::card2()),
                         [c] { c.set(&State::priceSheet, true); })
                      .id(QStringLiteral("lock")));
  }
  row.push_back(View(shell::Field{c.bind(&State::input), QStringLiteral("Новый пост"), true}).frame({.maxWidth = inf}));
  // Colour and disabled state both come from `ready`, so the button cannot look active while it
  // refuses taps.
  row.push_back(Button(roundIcon(QStringLiteral("send"), QColor(Qt::white), ready ? P::blue() : P::card2()),
                       [c, &vm, self] { self.send(c, vm); })
                    .id(QStringLiteral("send"))
                    .disabled(!ready));
  col.push_back(HStack({.spacing = 8, .align = VGuide::Bottom}, std::move(row)).padding(Insets{8, 12, 8, 12}));
  return VStack({.spacing = 6}, std::move(col));
}

}  // namespace channels
