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
