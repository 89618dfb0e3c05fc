#include "platform/TokenVault.h"

#include "async/Task.h"

#include <cstdio>
#include <deque>
#include <functional>

namespace platform {

namespace {
bool& toldNoKeychain() {
  static bool told = false;
  return told;
}
}  // namespace

void warnNoKeychain() {
  if (std::exchange(toldNoKeychain(), true)) return;
  std::fputs("kelvo: no system keychain answered; the session is kept in memory for this run only\n", stderr);
}

void forgetNoKeychainWarning() { toldNoKeychain() = false; }

struct TokenVault::Inner {
  std::shared_ptr<SecretStore> store;
  QString key;
  QString token;
  bool loaded = false;
  bool memoryOnly = false;
  // Writes wait in line so that a quick sign-out after a sign-in never leaves
  // the older value in the keychain.
  std::deque<std::optional<QString>> queue;
  bool pumping = false;
  std::vector<std::function<void()>> idle;
  // A read under way; later loads wait for it instead of asking again, so
  // the application can start the read early and still load where it did.
  bool reading = false;
  std::vector<std::function<void()>> readDone;

  void markUnreachable() {
    if (!memoryOnly) warnNoKeychain();
    memoryOnly = true;
  }

  void enqueue(std::optional<QString> v, const std::shared_ptr<Inner>& self) {
    if (memoryOnly) return;
    queue.push_back(std::move(v));
    if (pumping) return;
    pumping = true;
    auto t = async::spawn([self] { return pump(self); });
    (void)t;
  }

  static async::Task<void> pump(std::shared_ptr<Inner> self);
  void finishPump() {
    queue.clear();
    pumping = false;
    auto fns = std::move(idle);
    idle.clear();
    for (auto& fn : fns) fn();
  }
};

async::Task<void> TokenVault::Inner::pump(std::shared_ptr<Inner> self) {
  while (!self->queue.empty() && !self->memoryOnly) {
    std::optional<QString> v = std::move(self->queue.front());
    self->queue.pop_front();
    auto op = v ? self->store->write(self->key, *v) : self->store->remove(self->key);
    SecretResult r = co_await op;
    if (!r.reachable()) self->markUnreachable();
  }
  self->finishPump();
}

namespace {
// Resumes the waiter once the write queue has run dry.
struct Drained {
  std::vector<std::function<void()>>* idle;
  bool ready;
  bool await_ready() const noexcept { return ready; }
  void await_suspend(std::coroutine_handle<> h) {
    idle->push_back([h] { async::post([h] { h.resume(); }); });
  }
  void await_resume() const noexcept {}
};
}  // namespace

TokenVault::TokenVault(std::shared_ptr<SecretStore> store, QString key) : d(std::make_shared<Inner>()) {
  d->store = std::move(store);
  d->key = std::move(key);
}
TokenVault::~TokenVault() = default;

async::Task<void> TokenVault::load() {
  auto self = d;
  if (self->loaded) co_return;
  if (self->reading) {
    co_await Drained{&self->readDone, false};
    co_return;
  }
  self->reading = true;
  auto op = self->store->read(self->key);
  SecretResult r = co_await op;
  self->reading = false;
  self->loaded = true;
  if (r.ok()) {
    // A token set while the keychain was being read is the newer one.
    if (self->token.isEmpty()) self->token = r.value;
  } else if (!r.reachable()) {
    self->markUnreachable();
  }
  auto waiters = std::move(self->readDone);
  self->readDone.clear();
  for (auto& fn : waiters) fn();
}

bool TokenVault::loaded() const { return d->loaded; }
QString TokenVault::token() const { return d->token; }

void TokenVault::set(const QString& token) {
  d->token = token;
  d->enqueue(token, d);
}

void TokenVault::clear() {
  d->token.clear();
  d->enqueue(std::nullopt, d);
}

bool TokenVault::memoryOnly() const { return d->memoryOnly; }

async::Task<void> TokenVault::flush() {
  auto self = d;
  if (!self->pumping) co_return;
  co_await Drained{&self->idle, !self->pumping};
}

}  // namespace platform
