#pragma once
// The advertising cabinet: the balance, how advertising works, a new
// campaign, and every campaign of the user with its statistics, spending,
// status and actions (pause, resume, top up, stop). Opened from a channel's
// promotion entry it opens the campaign form for that channel by itself
// once it has loaded.
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/AppVm.h"
#include "core/Json.h"
#include "async/Task.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct AdCabinetSheet {
  std::optional<QString> preCid;  // the channel to promote; none from the settings
  std::function<void()> onClose;

  struct State {
    std::optional<core::Rec> data;
    QString failed;  // why the first load failed (shown with another try)
    bool form = false, autoOpened = false;
    std::optional<core::Rec> topup;  // the campaign whose top-up dialog is open
    QString topAmt;
    qint64 tick = 0;
    QSet<QString> acting;  // campaigns with an action on its way: their buttons wait for the answer
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& c) const;

  // Sends one campaign action once (AppVm::callOnce); on an answer says `ok`
  // (when given), reloads the account and the cabinet.
  static void act(Cx c, core::AppVm& vm, QJsonObject body, QString ok = {});
  static ui::View card(Cx c, core::AppVm& vm, const core::Rec& rec);
  // Loads the cabinet; with a channel to promote the form opens by itself once.
  static async::Task<void> load(Cx c, core::AppVm& vm, std::optional<QString> pre);
  // The campaign's own actions.
  static void pause(Cx c, core::AppVm& vm, const QString& id);
  static void resume(Cx c, core::AppVm& vm, const QString& id);
  static void stop(Cx c, core::AppVm& vm, const QString& id);
  // "Пополнить" of the top-up dialog for the campaign chosen when it opened.
  static void topUp(Cx c, core::AppVm& vm, const core::Rec& camp);
};

}  // namespace channels
