#pragma once
// How a channel shows itself everywhere: its round picture (ChAvatar), its
// name with the verified badge (ChName), the capsule toggle chip (ChChip),
// the cover colours a channel may carry and the verification pill.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/Json.h"
#include "shell/ChAvatar.h"
#include "ui/View.h"

namespace channels {

// The chat list draws channels with the same picture, so both use one view.
using shell::ChAvatar;

struct ChName {
  QString name;
  bool ver = false;
  double size = 17;
  ui::View body() const;
  friend bool operator==(const ChName&, const ChName&) = default;
};

struct ChChip {
  QString text;
  bool on = false;
  std::function<void()> action;
  ui::View body() const;
};

// A colour from six hexadecimal digits with or without one leading "#";
// spaces and tabs around it are ignored, anything else gives nothing.
std::optional<QColor> hexColor(const QString& text);
// The channel's cover: the first two valid colours of "cov"; nothing when
// there are fewer.
std::optional<std::pair<QColor, QColor>> covColors(const std::optional<core::Rec>& ch);
// The cover as a background: the two colours at 0.88 opacity from the
// top-leading to the bottom-trailing corner; clear without a cover.
ui::View covBG(const std::optional<core::Rec>& ch);

struct VerPill {
  QString text;
  ui::View body() const;
  friend bool operator==(const VerPill&, const VerPill&) = default;
};

}  // namespace channels
