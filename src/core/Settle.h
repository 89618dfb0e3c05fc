#pragma once
// A change of something the service can be asked about afterwards (a role,
// a list's member, a form's fields): sent once, and settled by reading it
// back whenever the answer leaves it open.
//
// The service refuses what is already so ("already an administrator", "not
// in the channel", "already on review"). After an earlier try whose answer
// was lost that refusal means the earlier try did it, so a refusal is read
// back too: when `reload` shows the change done, it is done, and the user
// hears no refusal. Only what the read-back does not show is told.
#include <QJsonObject>
#include <QString>
#include <functional>

#include "async/Task.h"
#include "core/AppVm.h"

namespace core {

// As AppVm::callOnce (the same request id across the user's tries, nothing
// sent while the same change is on its way, `reload` after a lost answer),
// and a refusal also settled by `reload`. `reload` brings the screen up to
// date with what the service holds and says whether that shows the change
// done. A refusal it shows done ends the intent and gives a Once that is
// ok() (`through`, no `rec`); otherwise `fail` (a toast without it) hears
// the refusal. A lost answer it does not show done is told as
// lostAnswerText().
async::Task<Once> changeOnce(AppVm& vm, QString path, QJsonObject body, std::function<async::Task<bool>()> reload,
                             std::function<void(const QString&)> fail = nullptr, QString slot = {});

}  // namespace core
