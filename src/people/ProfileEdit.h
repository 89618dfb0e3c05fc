#pragma once
// The own profile's forms that the settings screen opens: the nick and
// about text (ProfileEditSheet), and the @handle with its local rule, the
// service's check after a pause in typing, claiming and removing it
// (HandleSheet).
#include <QRegularExpression>
#include <QString>
#include <functional>

#include "ui/Ui.h"

namespace people {

struct ProfileEditSheet {
  std::function<void()> onClose;
  struct State {
    QString nick;
    QString about;
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kNickMax = 24;
  static constexpr int kAboutMax = 200;
  static bool canSave(const QString& nick);
};

struct HandleSheet {
  std::function<void()> onClose;
  struct State {
    QString h;
    QString status;
    bool ok = false;      // the service said h is free
    bool failed = false;  // the status holds a refused claim
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kMax = 20;
  static constexpr qint64 kQuietMs = 350;
  static const QRegularExpression& handleRe();
  // What the field keeps of a typed text: no spaces at its ends, at most
  // kMax characters; nothing else changes.
  static QString normalise(const QString& typed);
  // The service's web address without its scheme, for the link line.
  static QString linkLine(const QString& web, const QString& h);
};

}  // namespace people
