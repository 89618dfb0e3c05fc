#pragma once
// The owner's sheet for a channel's photo, name, address, description,
// cover colours and comments. The photo and the cover take effect at once;
// the rest goes together with "Сохранить".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct ChannelEditSheet {
  core::Rec c;
  std::function<void()> onClose;
  std::function<void(const core::Rec&)> onSaved;
  struct State {
    QString name, handle, about;
    bool cm = false;
    bool ok = false;
    QString ava;
    int covi = -1;
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& cx) const;

  // The cover sets a verified channel may choose from: "covs" when it is a
  // list of lists of texts, else nothing.
  static std::optional<QList<QStringList>> covers(const core::Rec& c);
  // "covi" when it is a whole number, else -1.
  static int coverIndex(const core::Rec& c);
  // Whether "Сохранить" may be pressed.
  static bool canSave(const State& s, const core::Rec& c);

 private:
  void pickPhoto(Cx cx) const;
};

}  // namespace channels
