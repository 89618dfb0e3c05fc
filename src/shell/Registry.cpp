#include "shell/Registry.h"

#include "ui/State.h"

namespace shell {

const Registry& registry(const ui::Env& env) {
  // Immutable: the fallback for trees that were given no registry.
  static const Registry empty;
  if (const Registry* r = env.object<Registry>()) return *r;
  return empty;
}

const Registry& registry(const ui::CtxBase& c) { return registry(c.env()); }

}  // namespace shell
