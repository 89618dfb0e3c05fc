#include "channels/Sheets.h"

#include <QClipboard>
#include <QGuiApplication>

#include "channels/ChDoc.h"
#include "channels/Identity.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "shell/App.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

View tile(const QString& icon, const QString& title, QColor color, std::function<void()> tap) {
  return Button(VStack({.spacing = 6},
                       {
                           shell::Ico{icon, 22, color},
                           Text(title).font(Font::system(12, Weight::Semibold)).foreground(color).lineLimit(1),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Vertical, 12)
                    .cardBG(14),
                std::move(tap));
}

}  // namespace

QString ChannelInfoSheet::shareLink(const core::Rec& c) {
  const QString h = c.str(u"handle");
  return shell::webBase() + QStringLiteral("/#ch=") + core::pct(h.isEmpty() ? c.str(u"id") : h);
}

View ChannelInfoSheet::body(Ctx<>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const bool cover = covColors(c).has_value();
  const QColor sub = cover ? QColor(255, 255, 255, 210) : P::muted();
  std::vector<View> tiles;
  if (c.bool_(u"can") && c.bool_(u"mine"))
    tiles.push_back(tile(QStringLiteral("edit"), QStringLiteral("Изменить"), P::text(), onEdit));
  else
    tiles.push_back(tile(QStringLiteral("bell"), c.bool_(u"sub") ? QStringLiteral("Отписаться") : QStringLiteral("Подписаться"),
                         c.bool_(u"sub") ? P::red() : P::blue(), onSub));
  const QString link = shareLink(c);
  tiles.push_back(tile(QStringLiteral("link"), QStringLiteral("Поделиться"), P::text(), [&vm, link] {
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(link);
    vm.say(QStringLiteral("Ссылка скопирована"));
  }));
  if (c.bool_(u"see_subs")) tiles.push_back(tile(QStringLiteral("group"), QStringLiteral("Подписчики"), P::text(), onSubs));
  tiles.push_back(tile(QStringLiteral("dots"), QStringLiteral("Ещё"), P::text(), onMore));

  std::vector<View> rows{
      VStack({.spacing = 8},
             {
                 ChAvatar{c.str(u"id"), c.str(u"ava"), 90},
                 ChName{c.str(u"name"), c.bool_(u"ver"), 22},
                 Text(QStringLiteral("@") + c.str(u"handle") + QStringLiteral(" · ") + QString::number(c.int_(u"subs")) +
                      QStringLiteral(" подписчиков"))
                     .font(Font::system(14))
                     .foreground(sub)
                     .lineLimit(1),
             })
          .frame({.maxWidth = inf})
          .padding(Vertical, 20)
          .background(covBG(c))
          .clipShape(RoundedRectangle(20)),
  };
  const QString vtxt = c.str(u"vtxt");
  if (!vtxt.isEmpty()) rows.push_back(VerPill{vtxt});
  if (!c.str(u"about").isEmpty())
    rows.push_back(Text(c.str(u"about")).font(Font::system(15)).foreground(P::text()).frame({.maxWidth = inf, .alignment = align::leading}));
  rows.push_back(HStack({.spacing = 8}, std::move(tiles)));
  if (!c.str(u"owner_name").isEmpty())
    rows.push_back(Text(QStringLiteral("Владелец: ") + c.str(u"owner_name")).font(Font::system(13)).foreground(P::muted()));
  rows.push_back(Spacer());
  return shell::FullSheet{c.str(u"name"), onClose, View(),
                          ScrollView(VStack({.spacing = 14, .align = HGuide::Leading}, std::move(rows)).padding(Horizontal, 14))};
}

View SubsSheet::body() const {
  return shell::FullSheet{QStringLiteral("Подписчики"), onClose, View(),
                          VStack({.spacing = 10},
                                 {
                                     Text(core::Fmt::n(c.int_(u"subs")) + QStringLiteral(" подписчиков"))
                                         .font(Font::system(16, Weight::Semibold))
                                         .foreground(P::text()),
                                     Spacer(),
                                 })
                              .padding(Horizontal, 14)};
}

View VerifySheet::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const bool ready = cx->why.trimmed().size() >= 20 && !cx->busy;
  const QString path = chBase(effectiveId(c.str(u"id"), c)) + QStringLiteral("/act");
  auto sent = onSent;
  return shell::FullSheet{
      QStringLiteral("Заявка на галочку"), onClose, View(),
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 shell::Field{cx.bind(&State::who), QStringLiteral("Кто вы")},
                 shell::Field{cx.bind(&State::why), QStringLiteral("Почему каналу нужна галочка (от 20 символов)"), true},
                 shell::Field{cx.bind(&State::link), QStringLiteral("Ссылка, подтверждающая известность")},
                 shell::PrimaryBtn{QStringLiteral("Отправить"), ready, P::blue(),
                                   [cx, &vm, path, sent] {
                                     cx.set(&State::busy, true);
                                     const QJsonObject body{{"act", "vreq"},
                                                            {"who", cx->who.trimmed()},
                                                            {"why", cx->why.trimmed()},
                                                            {"link", cx->link.trimmed()}};
                                     auto t = async::spawn([cx, &vm, path, body, sent]() -> async::Task<void> {
                                       auto call = vm.call(path, body);
                                       std::optional<core::Rec> r = co_await call;
                                       cx.set(&State::busy, false);
                                       if (!r) co_return;
                                       vm.say(QStringLiteral("Заявка отправлена"));
                                       if (sent) sent();
                                     });
                                   }},
                 Spacer(),
             })
          .padding(Horizontal, 14)};
}

View StoryViewer::body() const {
  const core::Rec g = groups.value(0);
  const int n = int(g.arr(u"items").size());
  std::vector<View> bars;
  for (int i = 0; i < n; ++i)
    bars.push_back(Capsule().fill(i == 0 ? QColor(Qt::white) : QColor(255, 255, 255, 90)).frame({.maxWidth = inf, .height = 3}));
  return ZStack(align::top,
                {
                    Rectangle().fill(QColor(Qt::black)).ignoresSafeArea(),
                    VStack({.spacing = 12},
                           {
                               HStack({.spacing = 4}, std::move(bars)),
                               HStack({.spacing = 10},
                                      {
                                          Text(g.str(u"name")).font(Font::system(16, Weight::Semibold)).foreground(QColor(Qt::white)),
                                          Spacer(),
                                          shell::RoundBtn{QStringLiteral("close"), 38, QColor(Qt::white), onClose},
                                      }),
                               Spacer(),
                           })
                        .padding(12),
                });
}

View LaterSheet::body() const {
  return shell::FullSheet{title, onClose, View(),
                          VStack({Text(QStringLiteral("Этот раздел появится в следующей версии"))
                                      .font(Font::system(15))
                                      .foreground(P::muted()),
                                  Spacer()})
                              .padding(Horizontal, 14)};
}

View ChannelMenu::body() const {
  std::vector<View> rows;
  for (const auto& it : items)
    rows.push_back(Button(Text(it.title)
                              .font(Font::system(17))
                              .foreground(it.destructive ? P::red() : P::blue())
                              .frame({.maxWidth = inf})
                              .padding(Vertical, 14),
                          it.action));
  rows.push_back(Button(Text(QStringLiteral("Отмена"))
                            .font(Font::system(17, Weight::Semibold))
                            .foreground(P::blue())
                            .frame({.maxWidth = inf})
                            .padding(Vertical, 14),
                        onCancel));
  return VStack({.spacing = 0}, std::move(rows)).padding(Insets{8, 14, 8, 14});
}

}  // namespace channels
