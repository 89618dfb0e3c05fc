#pragma once
// The session token: read once from the keychain at start-up and then held in
// memory; changes are written through to the keychain in the background, in
// the order they were made. Without a reachable keychain the token lives in
// memory for this run only, and the user is told so once on stderr.
#include <QString>
#include <memory>

#include "async/Task.h"
#include "platform/SecretStore.h"

namespace platform {

class TokenVault {
 public:
  explicit TokenVault(std::shared_ptr<SecretStore> store, QString key = QStringLiteral("token"));
  ~TokenVault();

  // Reads the stored token once; later calls return at once.
  async::Task<void> load();
  bool loaded() const;

  // The token held now; empty means none.
  QString token() const;
  void set(const QString& token);
  void clear();

  // True once the keychain failed to answer; from then on nothing is written.
  bool memoryOnly() const;
  // Resolves when every change made so far has reached the keychain (or
  // failed to). Tests and shut-down use it.
  async::Task<void> flush();

 private:
  struct Inner;
  std::shared_ptr<Inner> d;
};

// Prints the one notice about a missing keychain (once per process).
void warnNoKeychain();
// Lets the notice be told again, as in a new process (tests).
void forgetNoKeychainWarning();

}  // namespace platform
