#pragma once
// The values the client keeps between runs. Everything but the session token
// sits in the settings file; the token is a secret and lives in the keychain
// (TokenVault). Sets are stored as lists in no particular order.
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/Settings.h"
#include "platform/TokenVault.h"

namespace core {

class Prefs {
 public:
  Prefs(platform::Settings& settings, platform::TokenVault& vault);

  platform::Settings& d() { return s_; }
  platform::TokenVault& vault() { return v_; }

  // Reads the token from the keychain once; the application entry awaits it
  // before the view model starts.
  async::Task<void> loadSecrets() { return v_.load(); }

  QString token() const;  // empty means signed out
  void setToken(const QString& t);
  void removeToken();

  QSet<QString> textSet(const QString& key) const;
  void setTextSet(const QString& key, const QSet<QString>& v);

  qint64 seenG() const;
  void setSeenG(qint64 v);

  bool introDone() const;
  void setIntroDone(bool v);

  // The stored "notify_on" when it holds a boolean, else true.
  bool notifyOn() const;
  void setNotifyOn(bool v);

  // The stored "tray_on" when it holds a boolean, else true: whether closing
  // the window keeps the app running in the tray (where the desktop has one).
  bool trayOn() const;
  void setTrayOn(bool v);

  // The notifier's stored feed position, or -1 when absent or not a number.
  qint64 lastNotify() const;
  void setLastNotify(qint64 v);
  void removeLastNotify();

 private:
  platform::Settings& s_;
  platform::TokenVault& v_;
};

}  // namespace core
