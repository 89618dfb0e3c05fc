#pragma once
// The card in which the owner of an upgraded gift names the price it goes on
// the gift market at. The commission and the bounds are the gift market's
// own, fixed here; the card sends nothing itself and never closes itself:
// both outcomes go to the caller, which removes it.
#include <QString>
#include <functional>

#include "ui/State.h"
#include "ui/View.h"

namespace gifts {

struct PriceDialog {
  qint64 start = 0;  // prefilled when at least 1
  QString what;      // the line under the title: what is sold
  std::function<void()> onClose;
  std::function<void(qint64 price)> onOk;

  static constexpr qint64 kMin = 5;
  static constexpr qint64 kMax = 1'000'000;
  static constexpr int kMaxDigits = 7;

  struct State {
    QString v;
    bool focus = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // What the field keeps of a typed or pasted text: its numbers (digits of
  // any script), at most the first seven.
  static QString filter(const QString& typed);
  // The price the text reads as: ASCII decimal digits only, else 0.
  static qint64 price(const QString& v);
  static bool valid(qint64 price) { return price >= kMin && price <= kMax; }
  // 5 % rounded half up, at least 1; 0 for no price.
  static qint64 commission(qint64 price);
};

}  // namespace gifts
