// The system keychain through QtKeychain. Jobs report through a signal; a
// Latch turns that into an awaitable, and a timer on the process clock bounds
// the wait, because a Secret Service that is asked but never answers (no
// keyring daemon, a locked session bus) would otherwise hold us forever.
#include "async/Clock.h"
#include "platform/Latch.h"
#include "platform/SecretStore.h"

#ifdef KELVO_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif
#if defined(KELVO_HAVE_KEYCHAIN) && defined(Q_OS_LINUX)
#include <dlfcn.h>

#include <QDBusConnection>
#endif

namespace platform {
namespace {

#ifdef KELVO_HAVE_KEYCHAIN
const QString kService = QStringLiteral("kelvo");

class KeychainStore final : public SecretStore {
 public:
  explicit KeychainStore(int timeoutMs) : timeoutMs_(timeoutMs) {}

  async::Task<SecretResult> read(QString key) override {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    auto r = run(job);
    co_return co_await r;
  }
  async::Task<SecretResult> write(QString key, QString value) override {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(value);
    auto r = run(job);
    co_return co_await r;
  }
  async::Task<SecretResult> remove(QString key) override {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    auto r = run(job);
    co_return co_await r;
  }

 private:
  async::Task<SecretResult> run(QKeychain::Job* job) {
    // Never a plain-text file behind the user's back.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    Latch<SecretResult> done;
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
      SecretResult r;
      switch (j->error()) {
        case QKeychain::NoError:
          r.status = SecretResult::Status::Ok;
          if (auto* rj = qobject_cast<QKeychain::ReadPasswordJob*>(j)) r.value = rj->textData();
          break;
        case QKeychain::EntryNotFound:
          r.status = SecretResult::Status::NotFound;
          break;
        default:
          r.status = SecretResult::Status::Unreachable;
          break;
      }
      done.set(r);
    });
    auto& clk = async::clock();
    const quint64 timer = clk.schedule(timeoutMs_, [done] { done.set(SecretResult{}); });
    job->start();
    auto r = co_await done;
    async::clock().unschedule(timer);
    co_return r.value_or(SecretResult{});
  }

  int timeoutMs_;
};
#endif

class NoStore final : public SecretStore {
 public:
  async::Task<SecretResult> read(QString) override { co_return SecretResult{}; }
  async::Task<SecretResult> write(QString, QString) override { co_return SecretResult{}; }
  async::Task<SecretResult> remove(QString) override { co_return SecretResult{}; }
};

}  // namespace

void preloadSecretStore() {
#if defined(KELVO_HAVE_KEYCHAIN) && defined(Q_OS_LINUX)
  // QtKeychain reaches the Secret Service through libsecret, which it loads
  // by this name when its first job starts; loaded here first, its own load
  // only counts it again. The handle stays open, as QtKeychain's does.
  dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_LOCAL);
  // Where it asks over Qt's own connection instead (KWallet), that
  // connection is then open too; so is the notifications' one.
  QDBusConnection::sessionBus();
#endif
}

std::shared_ptr<SecretStore> systemSecretStore(int timeoutMs) {
#ifdef KELVO_HAVE_KEYCHAIN
  return std::make_shared<KeychainStore>(timeoutMs);
#else
  (void)timeoutMs;
  return std::make_shared<NoStore>();
#endif
}

}  // namespace platform
