#include "core/Json.h"

#include <algorithm>
#include <vector>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "core/JsonLater.h"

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

void canonicalUtf8(const QByteArray& u, QByteArray& out) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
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

void canonicalString(const QString& s, QByteArray& out) { canonicalUtf8(s.toUtf8(), out); }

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
  // Keys in the order of their UTF-8 text, each once. Two keys that were
  // different invalid UTF-8 in the answer both read as the same replacement
  // text; written twice, the text would read back as one key and give
  // another key than this one. The later of them stands, as it does when
  // such a text is read.
  std::vector<std::pair<QByteArray, QJsonValue>> fields;
  fields.reserve(std::size_t(o.size()));
  for (auto it = o.begin(); it != o.end(); ++it) fields.emplace_back(it.key().toUtf8(), it.value());
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out += '{';
  bool first = true;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i + 1 < fields.size() && fields[i + 1].first == fields[i].first) continue;
    if (!first) out += ',';
    first = false;
    canonicalUtf8(fields[i].first, out);
    out += ':';
    canonicalValue(fields[i].second, out);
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

struct Rec::Later {
  // A record of a list: where its text lies in the reply.
  QByteArray bytes;
  qsizetype at = 0, len = 0;
  // A reply: its lists of records, each left as text.
  std::vector<std::pair<QString, QList<Rec>>> lists;
  // Read whole once raw() is asked for; every other reader finds its value
  // in the text.
  std::once_flag once;
  std::atomic<bool> done{false};
  QJsonObject whole;

  QByteArrayView text() const { return QByteArrayView(bytes).sliced(at, len); }
};

namespace {

// Qt's reader goes 1024 containers deep; records read alone lie two levels
// higher than in their reply, and deeper replies are left to it whole.
constexpr int kDeepest = 512;

// Checks that a reply is plain JSON that Qt's reader reads as it is, at
// a few instructions a byte, and outlines its top-level object: anything
// it is not sure of (a byte-order mark, escaped surrogates, numbers that
// might not fit a double, noncharacters) sends the reply to the whole read.
class Strict {
 public:
  struct List {
    QByteArrayView key;  // between the quotes, plain ASCII
    qsizetype open = 0, close = 0;  // the brackets
    std::vector<std::pair<qsizetype, qsizetype>> records;  // start, length
  };
  std::vector<List> lists;
  int members = 0;

  explicit Strict(QByteArrayView b)
      : begin_(reinterpret_cast<const uchar*>(b.data())), p_(begin_), end_(begin_ + b.size()) {}

  bool outline() {
    space();
    if (!eat('{')) return false;
    space();
    if (!eat('}')) {
      while (true) {
        ++members;
        const uchar* k = p_;
        if (!string()) return false;
        const QByteArrayView key(reinterpret_cast<const char*>(k + 1), p_ - k - 2);
        space();
        if (!eat(':')) return false;
        space();
        if (peek() == '[') {
          if (!list(key)) return false;
        } else if (!value(1)) {
          return false;
        }
        space();
        if (eat(',')) {
          space();
          continue;
        }
        if (!eat('}')) return false;
        break;
      }
    }
    space();
    return p_ == end_;
  }

  // Past one value of a checked record, at the ',' or '}' after it.
  static const uchar* skip(const uchar* p, const uchar* end) {
    int level = 0;
    while (p < end) {
      const uchar c = *p;
      if (c == '"') {
        p = afterString(p + 1, end);
        continue;
      }
      if (c == '{' || c == '[') {
        ++level;
      } else if (c == '}' || c == ']') {
        if (level == 0) return p;
        --level;
      } else if (c == ',' && level == 0) {
        return p;
      }
      ++p;
    }
    return end;
  }

  // After the closing quote of a checked string whose text starts at p.
  static const uchar* afterString(const uchar* p, const uchar* end) {
    while (p < end) {
      const auto* q = static_cast<const uchar*>(std::memchr(p, '"', std::size_t(end - p)));
      if (!q) return end;
      const uchar* b = q;
      while (b > p && b[-1] == '\\') --b;
      p = q + 1;
      if ((q - b) % 2 == 0) return p;
    }
    return end;
  }

 private:
  const uchar* begin_;
  const uchar* p_;
  const uchar* end_;

  uchar peek() const { return p_ < end_ ? *p_ : 0; }
  bool eat(uchar c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool word(const char* w) {
    const auto n = qsizetype(std::strlen(w));
    if (end_ - p_ < n || std::memcmp(p_, w, std::size_t(n)) != 0) return false;
    p_ += n;
    return true;
  }

  // A top-level list: its records outlined when it holds nothing else.
  bool list(QByteArrayView key) {
    List l{key, p_ - begin_, 0, {}};
    bool records = !key.isEmpty();
    for (char c : key)
      if (uchar(c) >= 0x80 || c == '\\') records = false;
    ++p_;
    space();
    if (eat(']')) return true;  // nothing to leave for later
    while (true) {
      const uchar* r = p_;
      if (r == end_) return false;
      if (*r != '{') records = false;
      if (!value(2)) return false;
      if (records) l.records.emplace_back(r - begin_, p_ - r);
      space();
      if (eat(',')) {
        space();
        continue;
      }
      if (peek() != ']') return false;
      break;
    }
    l.close = p_ - begin_;
    ++p_;
    if (records) lists.push_back(std::move(l));
    return true;
  }

  bool value(int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '"':
        return string();
      case '{': {
        if (++depth > kDeepest) return false;
        ++p_;
        space();
        if (eat('}')) return true;
        while (true) {
          if (!string()) return false;
          space();
          if (!eat(':')) return false;
          space();
          if (!value(depth)) return false;
          space();
          if (eat(',')) {
            space();
            continue;
          }
          return eat('}');
        }
      }
      case '[': {
        if (++depth > kDeepest) return false;
        ++p_;
        space();
        if (eat(']')) return true;
        while (true) {
          if (!value(depth)) return false;
          space();
          if (eat(',')) {
            space();
            continue;
          }
          return eat(']');
        }
      }
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? with at most 20 digits
  // before the exponent and two in it: always a finite, normal double.
  bool number() {
    eat('-');
    int digits = 0;
    if (eat('0')) {
      digits = 1;
    } else {
      if (p_ == end_ || *p_ < '1' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_, ++digits;
    }
    if (eat('.')) {
      int frac = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_, ++frac;
      if (frac == 0) return false;
      digits += frac;
    }
    if (digits > 20) return false;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (!eat('+')) eat('-');
      int exp = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_, ++exp;
      if (exp == 0 || exp > 2) return false;
    }
    return p_ < end_;
  }

  static bool hex(uchar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static bool cont(uchar c) { return (c & 0xc0) == 0x80; }

  // What a byte in a string is: 0 a character alone, 1 the first of two
  // (a Cyrillic letter), 2 anything to look at closer.
  static constexpr std::array<uchar, 256> kKinds = [] {
    std::array<uchar, 256> k{};
    for (int c = 0; c < 256; ++c)
      k[std::size_t(c)] = c < 0x20 || c == '"' || c == '\\' ? 2 : c < 0x80 ? 0 : c >= 0xc2 && c <= 0xdf ? 1 : 2;
    return k;
  }();

  // A string with only the escapes JSON has, no control characters, and
  // well-formed UTF-8 without surrogates or noncharacters.
  bool string() {
    if (!eat('"')) return false;
    while (p_ < end_) {
      // Most of a text: characters alone and two-byte letters.
      uchar kind;
      while ((kind = kKinds[*p_]) != 2) {
        if (kind == 0) {
          if (++p_ == end_) return false;
        } else {
          if (end_ - p_ < 3 || !cont(p_[1])) return false;
          p_ += 2;
        }
      }
      const uchar c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (end_ - p_ < 2) return false;
        const uchar e = p_[1];
        if (e == 'u') {
          if (end_ - p_ < 6 || !hex(p_[2]) || !hex(p_[3]) || !hex(p_[4]) || !hex(p_[5])) return false;
          // Escaped surrogates (paired or not) are left to Qt's reader.
          const uchar h = p_[2] | 0x20, h2 = p_[3] | 0x20;
          if (h == 'd' && (h2 == '8' || h2 == '9' || (h2 >= 'a' && h2 <= 'f'))) return false;
          p_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          p_ += 2;
        } else {
          return false;
        }
        continue;
      }
      if (c >= 0xe0 && c <= 0xef) {
        if (end_ - p_ < 3 || !cont(p_[1]) || !cont(p_[2])) return false;
        const uchar c1 = p_[1];
        if (c == 0xe0 && c1 < 0xa0) return false;  // overlong
        if (c == 0xed && c1 >= 0xa0) return false;  // surrogates
        if (c == 0xef && c1 == 0xb7 && p_[2] >= 0x90 && p_[2] <= 0xaf) return false;  // U+FDD0..FDEF
        if (c == 0xef && c1 == 0xbf && p_[2] >= 0xbe) return false;  // U+FFFE, U+FFFF
        p_ += 3;
      } else if (c >= 0xf0 && c <= 0xf4) {
        if (end_ - p_ < 4 || !cont(p_[1]) || !cont(p_[2]) || !cont(p_[3])) return false;
        const uchar c1 = p_[1];
        if (c == 0xf0 && c1 < 0x90) return false;  // overlong
        if (c == 0xf4 && c1 >= 0x90) return false;  // past U+10FFFF
        if ((c1 & 0x0f) == 0x0f && p_[2] == 0xbf && p_[3] >= 0xbe) return false;  // U+xFFFE, U+xFFFF
        p_ += 4;
      } else {
        return false;
      }
    }
    return false;
  }
};

// Where the value of `key` starts in a record's text: null when the key is
// not there; none when it is not sure (a key with escapes, or given twice).
std::optional<const uchar*> findValue(QByteArrayView text, QStringView key) {
  for (QChar ch : key)
    if (ch.unicode() >= 0x80) return std::nullopt;
  const auto* p = reinterpret_cast<const uchar*>(text.data());
  const auto* end = p + text.size();
  auto space = [&] {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  };
  ++p;  // the record's '{'
  space();
  const uchar* found = nullptr;
  while (p < end && *p == '"') {
    const uchar* k = p + 1;
    p = Strict::afterString(k, end);
    const qsizetype n = p - 1 - k;
    if (std::memchr(k, '\\', std::size_t(n))) return std::nullopt;
    bool same = n == key.size();
    for (qsizetype i = 0; same && i < n; ++i) same = k[i] == key[i].unicode();
    space();
    ++p;  // ':'
    space();
    if (same) {
      if (found) return std::nullopt;
      found = p;
    }
    p = Strict::skip(p, end);
    space();
    if (p < end && *p == ',') {
      ++p;
      space();
    }
  }
  return found;
}

// The text of the value that starts at p in a checked record, without the
// white space after it.
QByteArrayView valueText(const uchar* p, const uchar* end) {
  const uchar* q = Strict::skip(p, end);
  while (q > p && (q[-1] == ' ' || q[-1] == '\n' || q[-1] == '\r' || q[-1] == '\t')) --q;
  return QByteArrayView(reinterpret_cast<const char*>(p), q - p);
}

// The kind of the value under `key` in a record's text.
std::optional<QJsonValue::Type> peekType(QByteArrayView text, QStringView key) {
  const std::optional<const uchar*> at = findValue(text, key);
  if (!at) return std::nullopt;
  if (!*at) return QJsonValue::Undefined;
  switch (**at) {
    case '{': return QJsonValue::Object;
    case '[': return QJsonValue::Array;
    case '"': return QJsonValue::String;
    case 't':
    case 'f': return QJsonValue::Bool;
    case 'n': return QJsonValue::Null;
    default: return QJsonValue::Double;
  }
}

// One value of a record's text, when it is a single value that reads the
// same without Qt's reader: a string without escapes, a whole number of at
// most 15 digits, true, false, null, or absent. None otherwise (read the
// record).
std::optional<QJsonValue> peekValue(QByteArrayView text, QStringView key) {
  const std::optional<const uchar*> at = findValue(text, key);
  if (!at) return std::nullopt;
  if (!*at) return QJsonValue(QJsonValue::Undefined);
  const auto* end = reinterpret_cast<const uchar*>(text.data()) + text.size();
  const uchar* p = *at;
  // Anything but a plain text, a short whole number or a word is read
  // alone, as Qt's reader reads it inside the record.
  auto alone = [&]() -> std::optional<QJsonValue> {
    const QByteArrayView v = valueText(p, end);
    QByteArray wrapped;
    wrapped.reserve(v.size() + 2);
    wrapped.append('[').append(v).append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped);
    if (!doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
  };
  switch (*p) {
    case '"': {
      const uchar* q = Strict::afterString(p + 1, end);
      const qsizetype n = q - 1 - (p + 1);
      if (std::memchr(p + 1, '\\', std::size_t(n))) return alone();
      return QJsonValue(QString::fromUtf8(reinterpret_cast<const char*>(p + 1), n));
    }
    case '{':
    case '[':
      return alone();
    case 't':
      return QJsonValue(true);
    case 'f':
      return QJsonValue(false);
    case 'n':
      return QJsonValue(QJsonValue::Null);
    default: {
      const uchar* q = p;
      const bool neg = *q == '-';
      if (neg) ++q;
      qint64 v = 0;
      int digits = 0;
      while (q < end && *q >= '0' && *q <= '9' && digits <= 15) v = v * 10 + (*q++ - '0'), ++digits;
      if (digits == 0 || digits > 15 || (q < end && (*q == '.' || *q == 'e' || *q == 'E' || (*q >= '0' && *q <= '9'))))
        return alone();
      return QJsonValue(neg ? -v : v);
    }
  }
}

QJsonObject readText(QByteArrayView text) {
  // The text was checked: Qt's reader takes it as it is.
  const auto doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()));
  return doc.object();
}

}  // namespace

const QJsonObject& Rec::raw() const {
  if (!later_) return o_;
  Later& l = *later_;
  std::call_once(l.once, [&] {
    l.whole = object();
    l.done.store(true, std::memory_order_release);
  });
  return l.whole;
}

QJsonObject Rec::object() const {
  if (!later_) return o_;
  const Later& l = *later_;
  if (l.done.load(std::memory_order_acquire)) return l.whole;
  if (l.lists.empty()) return readText(l.text());
  QJsonObject w = o_;
  for (const auto& [key, recs] : l.lists) {
    QJsonArray a;
    for (const Rec& r : recs) a.append(r.object());
    w.insert(key, a);
  }
  return w;
}

const QList<Rec>* Rec::laterList(QStringView key) const {
  if (!later_) return nullptr;
  for (const auto& [k, recs] : later_->lists)
    if (k == key) return &recs;
  return nullptr;
}

namespace {
// A record of a list left as the text of its reply, read whole since or not.
bool ofText(const std::shared_ptr<Rec::Later>& l) { return l && l->lists.empty() && !l->bytes.isNull(); }
// A record left as text and not read whole: its values are found in the
// text, each as it is asked for, and nothing read is kept.
bool asText(const std::shared_ptr<Rec::Later>& l) {
  return l && l->lists.empty() && !l->done.load(std::memory_order_acquire);
}
}  // namespace

QJsonValue Rec::field(QStringView key) const {
  if (!later_) return o_.value(key);
  // A reply's other members are as read; its lists hold records, which
  // every single-value reader takes for nothing.
  if (!later_->lists.empty()) return o_.value(key);
  if (asText(later_))
    if (std::optional<QJsonValue> v = peekValue(later_->text(), key)) return *v;
  return raw().value(key);
}

QJsonValue::Type Rec::type(QStringView key) const {
  if (asText(later_))
    if (std::optional<QJsonValue::Type> t = peekType(later_->text(), key)) return *t;
  if (laterList(key)) return QJsonValue::Array;
  return value(key).type();
}

QJsonValue Rec::value(QStringView key) const {
  if (later_ && !later_->lists.empty()) {
    const QList<Rec>* recs = laterList(key);
    if (!recs) return o_.value(key);
    QJsonArray a;
    for (const Rec& r : *recs) a.append(r.object());
    return a;
  }
  return field(key);
}

qsizetype Rec::size() const {
  if (later_ && !later_->lists.empty()) return o_.size();  // the lists are there, empty
  if (asText(later_)) return isEmpty() ? 0 : object().size();
  return raw().size();
}

bool Rec::isEmpty() const {
  if (asText(later_)) {
    // Its text is checked: '{', maybe blanks, then a key or the '}'.
    for (const char c : later_->text().sliced(1))
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c == '}';
  }
  return size() == 0;
}

bool operator==(const Rec& a, const Rec& b) {
  if (a.later_ && a.later_ == b.later_) return true;
  if (a.later_ && b.later_ && a.later_->lists.empty() && b.later_->lists.empty() &&
      a.later_->text() == b.later_->text())
    return true;
  // Two replies with their lists left as text: member by member, record by
  // record, without reading the records that are the same text.
  if (a.later_ && b.later_ && !a.later_->lists.empty() && !b.later_->lists.empty()) {
    const auto& la = a.later_->lists;
    const auto& lb = b.later_->lists;
    if (a.o_ != b.o_ || la.size() != lb.size()) return false;
    for (std::size_t i = 0; i < la.size(); ++i)
      if (la[i].first != lb[i].first || la[i].second != lb[i].second) return false;
    return true;
  }
  return a.object() == b.object();
}

qint64 Rec::int_(QStringView key) const { return toInt(field(key)); }
bool Rec::isInt(QStringView key) const {
  const QJsonValue v = field(key);
  if (v.isDouble()) return std::isfinite(v.toDouble());
  return v.isString() && parseInteger(v.toString()).has_value();
}
bool Rec::strOrNone(QStringView key) const {
  const QJsonValue::Type t = type(key);
  return t == QJsonValue::Undefined || t == QJsonValue::Null || t == QJsonValue::String;
}
double Rec::dbl(QStringView key) const { return toDbl(field(key)); }
QString Rec::str(QStringView key) const { return toStr(field(key)); }
bool Rec::bool_(QStringView key) const { return toBool(field(key)); }

std::optional<Rec> Rec::obj(QStringView key) const {
  // A record left as text gives the records in it left as text too.
  if (asText(later_)) {
    const QByteArrayView text = later_->text();
    const std::optional<const uchar*> at = findValue(text, key);
    if (at && !*at) return std::nullopt;
    if (at && **at != '{') return std::nullopt;
    if (at) {
      const auto* end = reinterpret_cast<const uchar*>(text.data()) + text.size();
      const QByteArrayView v = valueText(*at, end);
      return RecLater::leftAsText(later_->bytes, later_->at + (v.data() - text.data()), v.size());
    }
  }
  auto v = value(key);
  if (!v.isObject()) return std::nullopt;
  return Rec(v.toObject());
}

QList<Rec> Rec::arr(QStringView key) const {
  if (const QList<Rec>* later = laterList(key)) return *later;
  QList<Rec> out;
  if (asText(later_)) {
    const QByteArrayView text = later_->text();
    const std::optional<const uchar*> at = findValue(text, key);
    if (at && (!*at || **at != '[')) return out;
    if (at) {
      const auto* end = reinterpret_cast<const uchar*>(text.data()) + text.size();
      auto space = [&](const uchar* p) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        return p;
      };
      const uchar* p = space(*at + 1);
      while (p < end && *p != ']') {
        const QByteArrayView v = valueText(p, end);
        if (*p == '{') out.push_back(RecLater::leftAsText(later_->bytes, later_->at + (v.data() - text.data()), v.size()));
        p = space(reinterpret_cast<const uchar*>(v.data() + v.size()));
        if (p < end && *p == ',') p = space(p + 1);
      }
      return out;
    }
  }
  auto v = value(key);
  if (!v.isArray()) return out;
  const QJsonArray a = v.toArray();
  out.reserve(a.size());
  for (const auto& e : a)
    if (e.isObject()) out.push_back(Rec(e.toObject()));
  return out;
}

QStringList Rec::strs(QStringView key) const {
  QStringList out;
  if (laterList(key)) return out;  // records only
  auto v = value(key);
  if (!v.isArray()) return out;
  for (const auto& e : v.toArray())
    if (e.isString()) out.push_back(e.toString());
  return out;
}

bool Rec::has(QStringView key) const {
  auto v = field(key);
  return !v.isUndefined() && !v.isNull();
}

Rec RecLater::leftAsText(const QByteArray& bytes, qsizetype at, qsizetype len) {
  auto e = std::make_shared<Rec::Later>();
  e->bytes = bytes;
  e->at = at;
  e->len = len;
  Rec r;
  r.later_ = std::move(e);
  return r;
}

bool RecLater::unread(const Rec& r) { return asText(r.later_); }

Rec RecLater::apart(const Rec& r) {
  if (!ofText(r.later_)) return r;
  const QByteArrayView text = r.later_->text();
  if (text.size() == r.later_->bytes.size()) return r;
  return leftAsText(text.toByteArray(), 0, text.size());
}

std::optional<QByteArray> RecLater::digest(const QList<Rec>& recs) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (const Rec& r : recs) {
    if (!ofText(r.later_)) return std::nullopt;
    const QByteArrayView text = r.later_->text();
    const qint64 n = text.size();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
    hash.addData(text);
  }
  return hash.result();
}

Rec RecLater::withLists(QJsonObject rest, std::vector<std::pair<QString, QList<Rec>>> lists) {
  Rec top(std::move(rest));
  auto later = std::make_shared<Rec::Later>();
  later->lists = std::move(lists);
  top.later_ = std::move(later);
  return top;
}

bool RecLater::byText(const Rec& reply, QHash<QByteArrayView, Rec>& out) {
  if (!reply.later_ || reply.later_->lists.empty()) return false;
  QHash<QByteArrayView, Rec> kept;
  for (const auto& [key, recs] : reply.later_->lists)
    for (const Rec& r : recs)
      if (r.later_) kept.insert(r.later_->text(), r);
  out = std::move(kept);
  return true;
}

std::optional<Rec> RecLater::read(const QByteArray& bytes, const QHash<QByteArrayView, Rec>* before,
                                  QHash<QByteArrayView, Rec>* now, int* taken) {
  // The records keep the reply's bytes: bytes owned elsewhere are not held.
  if (bytes.size() < kMinBytes || !QByteArray(bytes).data_ptr().isMutable()) return std::nullopt;
  const QByteArrayView view(bytes);
  Strict s(view);
  if (!s.outline() || s.lists.empty()) return std::nullopt;

  // The reply with those lists left empty, read as a reply is.
  QByteArray rest;
  rest.reserve(bytes.size() / 8);
  qsizetype from = 0;
  for (const auto& l : s.lists) {
    rest.append(view.sliced(from, l.open + 1 - from));
    from = l.close;
  }
  rest.append(view.sliced(from));
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(rest, &err);
  // A key given twice: which one counts is left to the whole read.
  if (err.error != QJsonParseError::NoError || !doc.isObject() || doc.object().size() != s.members)
    return std::nullopt;

  std::vector<std::pair<QString, QList<Rec>>> lists;
  lists.reserve(s.lists.size());
  int kept = 0;
  for (const auto& l : s.lists) {
    QList<Rec> recs;
    recs.reserve(qsizetype(l.records.size()));
    for (const auto& [start, length] : l.records) {
      const QByteArrayView text = view.sliced(start, length);
      const Rec* was = nullptr;
      if (before) {
        auto it = before->constFind(text);
        if (it != before->cend()) was = &*it;
      }
      // Read already: taken as it is. Else left as text in these bytes (not
      // the last reply's, which would then be held as long as the record is).
      Rec r = was && !unread(*was) ? Rec(was->raw()) : leftAsText(bytes, start, length);
      kept += was != nullptr;
      if (now) now->insert(text, r);
      recs.push_back(std::move(r));
    }
    lists.emplace_back(QString::fromLatin1(l.key), std::move(recs));
  }
  if (taken) *taken = kept;
  return withLists(doc.object(), std::move(lists));
}

QList<Rec> firstApart(const QList<Rec>& recs, qsizetype most) {
  QList<Rec> out;
  out.reserve(std::min(recs.size(), most));
  for (qsizetype i = 0; i < recs.size() && i < most; ++i) out.push_back(Rec(recs[i].object()));
  return out;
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
