/*
 * Reads and writes text lists on top of the plain key/value calls, and keeps the values in an ini
 * file through QSettings. The list helpers go through the virtual value() and setValue(), so they
 * work the same over either kind of store.
 */
#include "platform/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

QStringList Settings::strings(const QString& key) const {
  const QVariant v = value(key);
  if (!v.isValid() || v.isNull()) return {};
  // List types are caught before the toString() below, which gives an empty text for a list of
  // several entries.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList();
  if (v.typeId() == QMetaType::QVariantList) {
    QStringList out;
    for (const auto& e : v.toList())
      if (e.canConvert<QString>()) out << e.toString();
    return out;
  }
  // QSettings gives a list of one back as a plain text.
  const QString s = v.toString();
  return s.isEmpty() ? QStringList{} : QStringList{s};
}

void Settings::setStrings(const QString& key, const QStringList& v) { setValue(key, QVariant(v)); }

QString defaultSettingsPath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/kelvo/kelvo.ini");
}

IniSettings::IniSettings(const QString& path) : s_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}
// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
IniSettings::~IniSettings() = default;

bool IniSettings::contains(const QString& key) const { return s_->contains(key); }
QVariant IniSettings::value(const QString& key) const { return s_->value(key); }
void IniSettings::setValue(const QString& key, const QVariant& v) {
  s_->setValue(key, v);
  s_->sync();
}
void IniSettings::remove(const QString& key) {
  s_->remove(key);
  s_->sync();
}
QString IniSettings::path() const { return s_->fileName(); }

}  // namespace platform
