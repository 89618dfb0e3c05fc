/*
 * Draws two simple sheets wholly from the values and callbacks they are given, with no state or
 * loading of their own.
 */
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

// Shows the same fixed notice whatever the title; `onClose` goes to the surrounding FullSheet, as
// nothing in the content calls it.
View LaterSheet::body() const {
  return shell::FullSheet{title, onClose, View(),
                          VStack({Text(QStringLiteral("Этот раздел появится в следующей версии"))
                                      .font(Font::system(15))
                                      .foreground(P::muted()),
                                  Spacer()})
                              .padding(Horizontal, 14)};
}

// Entries keep the order of `items`. Tapping one runs just that entry's action and not `onCancel`,
// so an action that should also dismiss the menu has to do so itself.
View ChannelMenu::body() const {
  std::vector<View> rows;
  for (const auto& it : items)
    rows.push_back(Button(Text(it.title)
                              .font(Font::system(17))
                              .foreground(it.destructive ? P::red() : P::blue())
                              .frame({.maxWidth = inf})
                              .padding(Vertical, 14),
                          it.action));
  // Added outside the loop, so even an empty `items` leaves a way out.
  rows.push_back(Button(Text(QStringLiteral("Отмена"))
                            .font(Font::system(17, Weight::Semibold))
                            .foreground(P::blue())
                            .frame({.maxWidth = inf})
                            .padding(Vertical, 14),
                        onCancel));
  return VStack({.spacing = 0}, std::move(rows)).padding(Insets{8, 14, 8, 14});
}

}  // namespace channels
