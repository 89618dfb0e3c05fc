#pragma once
// Secrets (the session token) live in the system keychain, never in the
// settings file. SecretStore is the interface; the keychain implementation
// talks to the Secret Service through QtKeychain, the in-memory one serves
// tests and machines without a keychain.
#include <QHash>
#include <QString>
#include <memory>

#include "async/Task.h"

namespace platform {

struct SecretResult {
  enum class Status {
    Ok,           // done; for a read, value holds the secret
    NotFound,     // the keychain answered: there is no such secret
    Unreachable,  // no keychain answered (none running, refused, timed out)
  };
  Status status = Status::Unreachable;
  QString value;

  bool ok() const { return status == Status::Ok; }
  bool reachable() const { return status != Status::Unreachable; }
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual async::Task<SecretResult> read(QString key) = 0;
  virtual async::Task<SecretResult> write(QString key, QString value) = 0;
  virtual async::Task<SecretResult> remove(QString key) = 0;
};

// Kept in memory. For tests it can play a keychain that is not reachable or
// that answers after a delay on the process clock.
class MemSecretStore final : public SecretStore {
 public:
  async::Task<SecretResult> read(QString key) override;
  async::Task<SecretResult> write(QString key, QString value) override;
  async::Task<SecretResult> remove(QString key) override;

  void setReachable(bool on) { reachable_ = on; }
  void setDelayMs(qint64 ms) { delayMs_ = ms; }
  const QHash<QString, QString>& all() const { return m_; }
  QHash<QString, QString>& all() { return m_; }
  int ops() const { return ops_; }

 private:
  async::Task<bool> pause();
  QHash<QString, QString> m_;
  bool reachable_ = true;
  qint64 delayMs_ = 0;
  int ops_ = 0;
};

// The system keychain (Secret Service) under the service name "kelvo". Each
// operation gives up after timeoutMs and then counts as Unreachable, so a
// desktop without a running Secret Service never hangs the start-up. Without
// QtKeychain at build time every operation is Unreachable.
std::shared_ptr<SecretStore> systemSecretStore(int timeoutMs = 5000);

// Loads what the system keychain's first operation would load on the thread
// that starts it: the Secret Service client library (with GLib's object and
// I/O libraries under it, ~20 shared libraries' worth of loading) and the
// session bus connection. Safe on any thread and more than once; does
// nothing where the keychain is not built in.
void preloadSecretStore();

}  // namespace platform
