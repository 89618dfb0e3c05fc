#pragma once
// The safety card at the top of a new direct chat: whether the partner's
// account is official, when it was registered, the country of its phone
// number and the groups in common, with "Пожаловаться" and blocking.
#include <QString>
#include <QTimeZone>

#include "core/Models.h"
#include "ui/Ui.h"

namespace settings {

struct IntroPlaque {
  QString pub;
  core::Intro intro;
  struct State {
    bool report = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The registration time as the month's name and the year ("март 2024"), in
// the given time zone (the machine's own by default).
QString regLabel(qint64 reg, const QTimeZone& tz = QTimeZone::systemTimeZone());

}  // namespace settings
