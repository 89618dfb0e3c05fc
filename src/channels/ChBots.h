#pragma once
// The bots working in a channel, as a card of the channel information: the
// list, and for the owner the field that adds a bot by its username and a
// button on every row that removes one.
#include <QList>
#include <QString>

#include "async/Task.h"
#include "channels/Records.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct ChBotsSection {
  core::Rec c;  // the channel document: "id", "boss"

  struct State {
    QList<ChBot> bots;
    QString q;
    bool busy = false;
    bool loaded = false;
    QString failed;  // why the list could not be loaded while none has come
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& cx) const;

  // Says whether a list came. `quiet`: a failure is not told (a read-back
  // whose outcome the caller tells).
  async::Task<bool> load(Cx cx, bool quiet = false) const;
  void add(Cx cx) const;
  void del(Cx cx, const QString& handle) const;
  QString path() const;

 private:
  // Adds ("add") or removes ("del") the bot; true once the service has it so.
  async::Task<bool> change(Cx cx, QString act, QString bot) const;
};

}  // namespace channels
