#pragma once
// The small pieces of the advertising screens: the choice chip of the
// campaign form, the action button of a campaign card, the colour of a
// campaign's status, and the readings of the amounts people type there.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "ui/View.h"

namespace channels {

struct AdChip {
  QString text;
  bool on = false;
  std::function<void()> action;
  ui::View body() const;
};

struct AdSmall {
  QString text;
  QColor color;
  std::function<void()> action;
  bool enabled = true;  // dimmed and inert while not
  ui::View body() const;
};

// "on" green, "pending" orange, "rejected" and "stop" red, any other muted.
QColor adStColor(const QString& st);

// A top-up as typed: an optional "+" or "-" and ASCII digits, nothing else.
struct TopUp {
  enum Kind { None, Amount, TooBig } kind = None;
  qint64 amt = 0;
};
TopUp readTopUp(const QString& text);

// Impressions a budget buys at a price per thousand; 0 below a price of 1.
qint64 adEstimate(qint64 bud, qint64 cpm);

}  // namespace channels
