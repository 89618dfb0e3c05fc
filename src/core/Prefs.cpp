/*
 * Gives typed access to the values kept between runs. Token calls go to the vault, while the other
 * getters and setters use the settings store, under fixed keys or, for text sets, the caller's
 * key. Stored booleans and integers are read through two helpers that check the type and yield
 * nothing for what they don't expect, so each such getter supplies its own default.
 */
#include "core/Prefs.h"

namespace core {
namespace {
// A stored boolean as written by this program (a bool, or its ini text).
std::optional<bool> storedBool(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString();
    // The text is compared exactly, so "True" or "1" counts as nothing stored and the caller's
    // default applies.
    if (s == u"true") return true;
    if (s == u"false") return false;
  }
  return std::nullopt;
}

// Takes an integer type or text that parses as a whole number: "42" gives 42, while "42x", a
// boolean or a double gives nothing. A stored 0 therefore stays distinct from no value.
std::optional<qint64> storedInt(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return v.toLongLong();
    case QMetaType::QString: {
      bool ok = false;
      const qint64 n = v.toString().toLongLong(&ok);
      if (ok) return n;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}
}  // namespace

// Both are held by reference, so they must outlive this object.
Prefs::Prefs(platform::Settings& settings, platform::TokenVault& vault) : s_(settings), v_(vault) {}


QString Prefs::token() const { return v_.token(); }
void Prefs::setToken(const QString& t) { v_.set(t); }
void Prefs::removeToken() {
  v_.clear();
  // Never leave a token in the clear, whoever put it there.
  if (s_.contains(QStringLiteral("token"))) s_.remove(QStringLiteral("token"));
}

QSet<QString> Prefs::textSet(const QString& key) const {
  const QStringList l = s_.strings(key);
  return QSet<QString>(l.begin(), l.end());
}
void Prefs::setTextSet(const QString& key, const QSet<QString>& v) {
  QStringList l(v.begin(), v.end());
  s_.setStrings(key, l);
}

// Falls back to 0, unlike the feed position below, whose -1 keeps "none" apart from a stored 0.
qint64 Prefs::seenG() const { return storedInt(s_.value(QStringLiteral("seen_g"))).value_or(0); }
void Prefs::setSeenG(qint64 v) { s_.setValue(QStringLiteral("seen_g"), QVariant::fromValue<qint64>(v)); }

bool Prefs::introDone() const { return storedBool(s_.value(QStringLiteral("intro_done"))).value_or(false); }
void Prefs::setIntroDone(bool v) { s_.setValue(QStringLiteral("intro_done"), v); }

bool Prefs::notifyOn() const { return storedBool(s_.value(QStringLiteral("notify_on"))).value_or(true); }
void Prefs::setNotifyOn(bool v) { s_.setValue(QStringLiteral("notify_on"), v); }

bool Prefs::trayOn() const { return storedBool(s_.value(QStringLiteral("tray_on"))).value_or(true); }
void Prefs::setTrayOn(bool v) { s_.setValue(QStringLiteral("tray_on"), v); }

qint64 Prefs::lastNotify() const { return storedInt(s_.value(QStringLiteral("last_notify"))).value_or(-1); }
void Prefs::setLastNotify(qint64 v) { s_.setValue(QStringLiteral("last_notify"), QVariant::fromValue<qint64>(v)); }
void Prefs::removeLastNotify() { s_.remove(QStringLiteral("last_notify")); }

}  // namespace core
