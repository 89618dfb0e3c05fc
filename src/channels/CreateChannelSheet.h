#pragma once
// A channel's address: the live check under an address field (HandleStatus)
// and the sheet that creates a channel from a name, an address and a
// description. The server owns every rule on addresses; the client only
// tidies what is typed, asks, and shows the answer.
#include <QString>
#include <functional>

#include "async/Task.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace channels {

// The address field's rule on every edit: spaces and tabs cut from both
// ends, lower case, the first 24 characters.
QString handleField(const QString& typed);
// The address as it is checked and sent: spaces and tabs cut, every "@" gone.
QString cleanHandle(const QString& h);
// Visible characters kept by the name and description fields.
inline constexpr int kNameMax = 40, kHandleMax = 24, kAboutMax = 200;
// Whether a name may be saved: at least two characters once trimmed.
bool nameReady(const QString& name);

struct HandleStatus {
  QString h;    // the address as the owner's field holds it
  QString cid;  // the channel whose address changes; empty for a new one
  // Told false when a check starts and the answer when it arrives. The
  // owner should capture the address it built this view with, so that an
  // answer that arrives after a newer edit can be told apart.
  std::function<void(bool)> onOk;
  // Room above the line while it shows: the owner's column spacing, so
  // that no status takes no room at all.
  double top = 0;
  struct State {
    QString st;
    bool good = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

 private:
  // Waits for the typing to pause, then asks whether the address is free.
  static async::Task<void> check(ui::Ctx<State> c, core::AppVm& vm, HandleStatus self);
};

struct CreateChannelSheet {
  std::function<void()> onClose;
  std::function<void(const QString&)> onCreated;
  struct State {
    QString name, handle, about;
    bool ok = false;
    bool busy = false;  // a creation is on its way: one tap makes one channel
  };
  ui::View body(ui::Ctx<State>& c) const;

 private:
  // Creates the channel from what is typed, once; `created` gets its id.
  static void create(ui::Ctx<State> c, core::AppVm& vm, std::function<void(const QString&)> created);
};

}  // namespace channels
