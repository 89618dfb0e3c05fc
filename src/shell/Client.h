#pragma once
// The app's client of the service and its hub of internal notifications, as
// views reach them. main() owns one of each and puts them into the root's
// environment; tests put their own into a harness's. Objects that are not
// views (players, fetches) are handed them when they are made.
#include "async/Bus.h"
#include "core/Net.h"
#include "ui/Env.h"

namespace ui {
class CtxBase;
}

namespace shell {

// The environment's client; where none was put, the view model's (every
// view under one speaks through it); nullptr under neither (a view mounted
// alone asks the service nothing).
core::Net* net(const ui::Env& env);
core::Net* net(const ui::CtxBase& c);

// The environment's hub of internal notifications (a notification was
// clicked, the music changed); nullptr where none was put.
async::Bus* bus(const ui::Env& env);
async::Bus* bus(const ui::CtxBase& c);

}  // namespace shell
