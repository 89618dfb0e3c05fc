#include "core/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <charconv>
#include <cmath>
#include <limits>

namespace core {
namespace {

// Whole text as an optionally signed decimal integer; nullopt otherwise.
std::optional<qint64> parseInteger(const QString& s) {
  if (s.isEmpty()) return std::nullopt;
  QByteArray b = s.toLatin1();
  if (b.size() != s.size()) return std::nullopt;  // non-Latin characters
  const char* p = b.constData();
  const char* end = p + b.size();
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
  }
  if (p == end) return std::nullopt;
  for (const char* q = p; q < end; ++q)
    if (*q < '0' || *q > '9') return std::nullopt;
  // Accumulate as unsigned so that the most negative value still fits.
  quint64 mag = 0;
  auto [ptr, ec] = std::from_chars(p, end, mag);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  if (neg) {
    if (mag > quint64(std::numeric_limits<qint64>::max()) + 1) return std::nullopt;
    return qint64(0 - mag);
  }
  if (mag > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
  return qint64(mag);
}

qint64 truncate(double d) {
  if (std::isnan(d)) return 0;
  // Out of range values would be undefined to convert; they saturate.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return qint64(d);
}

void canonicalValue(const QJsonValue& v, QByteArray& out);

void canonicalString(const QString& s, QByteArray& out) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  const QByteArray u = s.toUtf8();
  for (char ch : u) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void canonicalNumber(double d, QByteArray& out) {
  // Whole numbers that a double holds exactly print as integers; the rest in
  // the shortest form that reads back to the same double.
  if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
    out += QByteArray::number(qint64(d));
  } else {
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
  }
}

void canonicalObject(const QJsonObject& o, QByteArray& out) {
  out += '{';
  // QJsonObject iterates its keys in sorted order already.
  bool first = true;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!first) out += ',';
    first = false;
    canonicalString(it.key(), out);
    out += ':';
    canonicalValue(it.value(), out);
  }
  out += '}';
}

void canonicalValue(const QJsonValue& v, QByteArray& out) {
  switch (v.type()) {
    case QJsonValue::Object:
      canonicalObject(v.toObject(), out);
      break;
    case QJsonValue::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.toArray()) {
        if (!first) out += ',';
        first = false;
        canonicalValue(e, out);
      }
      out += ']';
      break;
    }
    case QJsonValue::String:
      canonicalString(v.toString(), out);
      break;
    case QJsonValue::Double:
      canonicalNumber(v.toDouble(), out);
      break;
    case QJsonValue::Bool:
      out += v.toBool() ? "true" : "false";
      break;
    default:
      out += "null";
  }
}

}  // namespace

qint64 toInt(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return v.toBool() ? 1 : 0;
    case QJsonValue::Double:
      return truncate(v.toDouble());
    case QJsonValue::String:
      return parseInteger(v.toString()).value_or(0);
    default:
      return 0;
  }
}

double toDbl(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return v.toBool() ? 1 : 0;
    case QJsonValue::Double:
      return v.toDouble();
    case QJsonValue::String: {
      QByteArray b = v.toString().toLatin1();
      if (b.isEmpty() || b.size() != v.toString().size()) return 0;
      // strtod-like, whole text, no blanks: from_chars refuses a leading '+'
      // and blanks, so allow the sign by hand.
      const char* p = b.constData();
      const char* end = p + b.size();
      if (*p == '+') ++p;
      if (p == end || *p == ' ' || *p == '\t') return 0;
      double d = 0;
      auto [ptr, ec] = std::from_chars(p, end, d);
      if (ptr != end) return 0;
      if (ec == std::errc::result_out_of_range) return 0;
      if (ec != std::errc()) return 0;
      // NaN and infinities would poison sizes and sums downstream.
      return std::isfinite(d) ? d : 0;
    }
    default:
      return 0;
  }
}

QString toStr(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
      double d = v.toDouble();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
      return {};
  }
}

bool toBool(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return v.toBool();
    case QJsonValue::Double:
      return truncate(v.toDouble()) != 0;
    case QJsonValue::String: {
      const QString s = v.toString();
      return s == u"true" || s == u"1";
    }
    default:
      return false;
  }
}

qint64 Rec::int_(QStringView key) const { return toInt(o_.value(key)); }
double Rec::dbl(QStringView key) const { return toDbl(o_.value(key)); }
QString Rec::str(QStringView key) const { return toStr(o_.value(key)); }
bool Rec::bool_(QStringView key) const { return toBool(o_.value(key)); }

std::optional<Rec> Rec::obj(QStringView key) const {
  auto v = o_.value(key);
  if (!v.isObject()) return std::nullopt;
  return Rec(v.toObject());
}

QList<Rec> Rec::arr(QStringView key) const {
  QList<Rec> out;
  auto v = o_.value(key);
  if (!v.isArray()) return out;
  const QJsonArray a = v.toArray();
  out.reserve(a.size());
  for (const auto& e : a)
    if (e.isObject()) out.push_back(Rec(e.toObject()));
  return out;
}

QStringList Rec::strs(QStringView key) const {
  QStringList out;
  auto v = o_.value(key);
  if (!v.isArray()) return out;
  for (const auto& e : v.toArray())
    if (e.isString()) out.push_back(e.toString());
  return out;
}

bool Rec::has(QStringView key) const {
  auto v = o_.value(key);
  return !v.isUndefined() && !v.isNull();
}

QByteArray validUtf8(const QByteArray& bytes) {
  if (QByteArrayView(bytes).isValidUtf8()) return bytes;
  // Qt refuses a whole document for one bad byte; the decoder's stand-in
  // character keeps the rest of the reply (and the poll cursor in it) usable.
  return QString::fromUtf8(bytes).toUtf8();
}

std::optional<Rec> parseRec(const QByteArray& bytes) {
  QJsonParseError err{};
  // The reader checks the UTF-8 of every string as it goes: a reply is
  // scanned a second time only when it was refused and holds bad bytes.
  auto doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError && !QByteArrayView(bytes).isValidUtf8())
    doc = QJsonDocument::fromJson(validUtf8(bytes), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return Rec(doc.object());
}

QByteArray canonical(const QJsonObject& o) {
  QByteArray out;
  canonicalObject(o, out);
  return out;
}

}  // namespace core
