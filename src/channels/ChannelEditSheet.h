#pragma once
// The owner's sheet for a channel's photo, name, address, description,
// cover colours and comments. The photo and the cover take effect at once;
// the rest goes together with "Сохранить".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "channels/Records.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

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

  // Whether "Сохранить" may be pressed.
  static bool canSave(const State& s, const Channel& ch);
  // Whether the channel record shows the edit action `body` done ("edit",
  // "cover", "delava").
  static bool shows(const core::Rec& ch, const QJsonObject& body);

 private:
  void pickPhoto(Cx cx, const QString& id) const;
  // Sends an action of channel `id` once; a "ch" in the answer (or in the
  // document read back after a lost answer, when it shows the change) goes
  // to `saved`, then `then` runs.
  static void send(core::AppVm& vm, const QString& id, std::function<void(const core::Rec&)> saved, QJsonObject body,
                   std::function<void()> then);
};

}  // namespace channels
