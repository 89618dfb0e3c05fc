#pragma once
// The stored values of the program: a small key/value interface. The real one
// is an ini file in the user's config dir (XDG_CONFIG_HOME respected); tests
// use the in-memory one.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QSettings;

namespace platform {

class Settings {
 public:
  virtual ~Settings() = default;
  virtual bool contains(const QString& key) const = 0;
  // An invalid value when the key is absent.
  virtual QVariant value(const QString& key) const = 0;
  virtual void setValue(const QString& key, const QVariant& v) = 0;
  virtual void remove(const QString& key) = 0;

  // Lists of texts, read leniently: a single text is a list of one, an
  // empty or absent value the empty list.
  QStringList strings(const QString& key) const;
  void setStrings(const QString& key, const QStringList& v);
};

// "<config dir>/kelvo/kelvo.ini": organisation and application "kelvo".
QString defaultSettingsPath();

// QSettings in ini format; every change is written out at once (QSettings
// replaces the file as a whole, so a crash never leaves half a file).
class IniSettings final : public Settings {
 public:
  explicit IniSettings(const QString& path = defaultSettingsPath());
  ~IniSettings() override;
  bool contains(const QString& key) const override;
  QVariant value(const QString& key) const override;
  void setValue(const QString& key, const QVariant& v) override;
  void remove(const QString& key) override;
  QString path() const;

 private:
  std::unique_ptr<QSettings> s_;
};

class MemSettings final : public Settings {
 public:
  bool contains(const QString& key) const override { return m_.contains(key); }
  QVariant value(const QString& key) const override { return m_.value(key); }
  void setValue(const QString& key, const QVariant& v) override { m_.insert(key, v); }
  void remove(const QString& key) override { m_.remove(key); }
  const QHash<QString, QVariant>& all() const { return m_; }

 private:
  QHash<QString, QVariant> m_;
};

}  // namespace platform
