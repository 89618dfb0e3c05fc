#include "channels/PostCard.h"

#include "chats/RichText.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "shell/Common.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

QString PostCard::attPath(const core::Rec& a) {
  const QString base = QStringLiteral("/api/mod/att/") + core::pct(a.str(u"id"));
  return a.bool_(u"th") ? base + QStringLiteral("/th") : base;
}

namespace {

View attView(const core::Rec& a) {
  const qint64 w = a.int_(u"w"), h = a.int_(u"h");
  const double ratio = w >= 1 && h >= 1 ? double(w) / double(h) : 4.0 / 3.0;
  const bool video = a.str(u"t") == u"video";
  const bool busy = a.int_(u"pr") != 0;
  // The frame comes from the attachment's own proportions (tall ones are
  // cut to 3:4), so the card keeps its height while the picture loads.
  View pic = a.bool_(u"th") || !video ? View(shell::RemoteImage{PostCard::attPath(a), false, 720}) : View(EmptyView());
  return Rectangle()
      .fill(P::card2())
      .aspectRatio(std::clamp(ratio, 0.75, 2.5), ContentMode::Fit)
      .frame({.maxWidth = inf})
      .overlay(pic)
      .overlay(when(video && !busy, Circle()
                                        .fill(QColor(0, 0, 0, 140))
                                        .frame(48, 48)
                                        .overlay(shell::Ico{QStringLiteral("play"), 22, QColor(Qt::white)})))
      .overlay(when(busy, Text(QStringLiteral("Видео обрабатывается…"))
                              .font(Font::system(13))
                              .foreground(QColor(Qt::white))
                              .lineLimit(1)
                              .padding(Insets{6, 10, 6, 10})
                              .background(Capsule().fill(QColor(0, 0, 0, 140)))))
      .clipShape(RoundedRectangle(12));
}

}  // namespace

View PostCard::body() const {
  std::vector<View> rows;
  const QString text = p.str(u"text");
  if (!text.isEmpty()) rows.push_back(View(chats::MsgText{text, {}, P::text()}).frame({.maxWidth = inf, .alignment = align::leading}));
  for (const auto& a : p.arr(u"atts")) rows.push_back(attView(a));
  if (auto lock = p.obj(u"lock"))
    rows.push_back(HStack({.spacing = 6},
                          {
                              shell::Ico{QStringLiteral("lock"), 16, P::orange()},
                              Text(QStringLiteral("Платный пост · ") + core::Fmt::n(lock->int_(u"price")) +
                                   QStringLiteral(" ЦЮ"))
                                  .font(Font::system(13, Weight::Semibold))
                                  .foreground(P::orange()),
                              Spacer(),
                          }));
  if (p.has(u"sold"))
    rows.push_back(Text(QStringLiteral("Продано: ") + core::Fmt::n(p.int_(u"sold")) + QStringLiteral(" · доход ") +
                        core::Fmt::n(p.int_(u"inc")) + QStringLiteral(" ЦЮ"))
                       .font(Font::system(12))
                       .foreground(P::orange()));
  const qint64 ed = p.i64(u"ed");
  rows.push_back(HStack({.spacing = 4},
                        {
                            Spacer(),
                            shell::Ico{QStringLiteral("eye"), 13, P::dim()},
                            Text(core::Fmt::n(p.int_(u"vw")) + QStringLiteral(" · ") + core::Fmt::time(p.i64(u"ts")) +
                                 (ed > 0 ? QStringLiteral(" · изм.") : QString()))
                                .font(Font::system(12))
                                .foreground(P::dim()),
                        }));
  View card = VStack({.spacing = 8, .align = HGuide::Leading}, std::move(rows))
                  .padding(12)
                  .frame({.maxWidth = inf, .alignment = align::leading})
                  .cardBG(16);
  if (!canManage) return card;
  auto edit = onEdit, del = onDelete;
  return card.contextMenu({{.title = QStringLiteral("Изменить"), .action = edit},
                           {.title = QStringLiteral("Удалить"), .action = del, .destructive = true}});
}

}  // namespace channels
