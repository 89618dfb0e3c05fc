/*
 * Plays a keychain over an in-memory hash: each operation counts itself, waits in pause() and only
 * then looks at reachability and the map.
 */
#include "platform/SecretStore.h"

#include "async/Clock.h"

namespace platform {

async::Task<bool> MemSecretStore::pause() {
  if (delayMs_ > 0) {
    bool ok = co_await async::sleep(delayMs_);
    co_return ok;
  }
  co_await async::yield();
  co_return true;
}

async::Task<SecretResult> MemSecretStore::read(QString key) {
  ++ops_;
  auto p = pause();
  co_await p;
  // Checked after the wait, so a setReachable() made meanwhile decides this answer; a default
  // SecretResult means Unreachable.
  if (!reachable_) co_return SecretResult{};
  auto it = m_.find(key);
  if (it == m_.end()) co_return SecretResult{SecretResult::Status::NotFound, {}};
  co_return SecretResult{SecretResult::Status::Ok, *it};
}

async::Task<SecretResult> MemSecretStore::write(QString key, QString value) {
  ++ops_;
  auto p = pause();
  co_await p;
  if (!reachable_) co_return SecretResult{};
  m_.insert(key, value);
  co_return SecretResult{SecretResult::Status::Ok, {}};
}

async::Task<SecretResult> MemSecretStore::remove(QString key) {
  ++ops_;
  auto p = pause();
  co_await p;
  if (!reachable_) co_return SecretResult{};
  // Removing an absent key is Ok as well, unlike reading one.
  m_.remove(key);
  co_return SecretResult{SecretResult::Status::Ok, {}};
}

}  // namespace platform
