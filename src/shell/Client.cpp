/*
 * Finds the service client and the notification hub in a view's environment; the context overloads
 * only take the environment out and pass it on.
 */
#include "shell/Client.h"

#include "core/AppVm.h"
#include "ui/State.h"

namespace shell {

core::Net* net(const ui::Env& env) {
  if (auto* n = env.object<core::Net>()) return n;
  if (auto* vm = env.object<core::AppVm>()) return &vm->net();
  return nullptr;
}

core::Net* net(const ui::CtxBase& c) { return net(c.env()); }

async::Bus* bus(const ui::Env& env) { return env.object<async::Bus>(); }

async::Bus* bus(const ui::CtxBase& c) { return bus(c.env()); }

}  // namespace shell
