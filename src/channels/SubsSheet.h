#pragma once
// A channel's subscribers with a search, the owner and the administrators
// marked; a row opens the person's profile, and whoever the server lets may
// appoint a subscriber as administrator or remove one.
#include <QList>
#include <QString>
#include <functional>

#include "core/Json.h"
#include "async/Task.h"
#include "channels/Records.h"
#include "core/AppVm.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct SubsSheet {
  core::Rec c;  // the channel document; only "id" is read
  std::function<void()> onClose;

  struct State {
    QString q;
    QList<core::Rec> list;
    bool canAdm = false;
    qint64 total = 0;
    qint64 tick = 0;
    bool loaded = false;  // a list has come
    QString failed;       // why the list could not be loaded while none has come
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& cx) const;

  // The second line of a row: owner, administrator, handle or key.
  static QString sub(const Subscriber& r);

  // What the sheet does (SubsActions.cpp): loads the list for what is
  // typed (after a pause), and makes a subscriber an administrator or not.
  static async::Task<void> load(Cx cx, core::AppVm& vm, QString base, QString q);
  // The switch goes once (core/Settle.h): after a lost answer, or a refusal
  // of what is already so, the list is read back and shows what the service
  // holds; a second tap meanwhile sends nothing.
  static void setAdmin(Cx cx, core::AppVm& vm, const QString& base, const QString& pub, bool on);
  // A list answer taken into the state.
  static void take(State& s, const core::Rec& r);
  static constexpr int kQuietMs = 300;
};

}  // namespace channels
