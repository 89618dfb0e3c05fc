#pragma once
// The two sheets with which a channel's team prepares content: editing the
// text of a published post, and setting the price and teaser of the next
// one. Neither calls the service: the channel screen acts on the result.
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct EditPostSheet {
  QString text;  // the post's text as published
  std::function<void()> onClose;
  std::function<void(const QString&)> onSave;
  // The edit is on its way: the sheet stays open with what was typed until
  // the service has it, and saving again waits.
  bool saving = false;

  struct State {
    std::optional<QString> text;  // unset until the user edits
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kMaxText = 4000;
};

struct PricePostSheet {
  core::Rec c;  // the channel document; only "mon" is read
  qint64 price = 0;
  QString teaser;
  std::function<void()> onClose;
  std::function<void(qint64, const QString&)> onSave;

  struct State {
    QString v, t;
    bool filled = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The highest price and the platform's commission, with their defaults.
  static qint64 pmax(const core::Rec& ch);
  static qint64 fee(const core::Rec& ch);
  // The price typed, when it reads as one within 1 … pmax.
  static std::optional<qint64> validPrice(const QString& v, qint64 pmax);
  // What the price field keeps of a change: digits only, the first 4.
  static QString priceFilter(const QString& typed);
  static constexpr int kMaxTeaser = 140;
};

}  // namespace channels
