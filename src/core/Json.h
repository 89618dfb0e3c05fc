#pragma once
// Lenient readers of a JSON record from the server. A missing key, null or a
// value of an unexpected kind gives a neutral value, never a failure; numbers
// sent as text are accepted where a number is asked for.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace core {

// A record may come from a large reply with its lists' records left as
// text until first asked (core/ReplyMemo.h): every reader gives what
// reading the whole reply at once would have given.
class Rec {
 public:
  Rec() = default;
  Rec(QJsonObject o) : o_(std::move(o)) {}  // NOLINT: a record is its object

  // Whole-number readers: numbers truncated toward zero, booleans 1/0, texts
  // of an optionally signed decimal integer; anything else (or overflow) 0.
  qint64 int_(QStringView key) const;
  qint64 i64(QStringView key) const { return int_(key); }
  // Whether the value is a whole number as int_ reads one: a number, or a
  // text of an integer (not a boolean, a null or anything else). For a
  // field a record cannot be read without.
  bool isInt(QStringView key) const;
  // Whether the value is a text (a number sent there is not one). For a
  // text a record cannot be read without.
  bool isStr(QStringView key) const { return type(key) == QJsonValue::String; }
  // Absent, null or a text: a text that may be left out but, when sent, is
  // never of another kind (a name given as a number is a record gone wrong).
  bool strOrNone(QStringView key) const;
  // Absent or a whole number as isInt reads one: a number that may be left
  // out but, when sent, is one (a null or a word in its place is not).
  bool intOrAbsent(QStringView key) const { return type(key) == QJsonValue::Undefined || isInt(key); }
  // Whether the value is a list (of any elements). For a list a document
  // cannot be read without: a missing list or one given as a text or null
  // is no empty list.
  bool isList(QStringView key) const { return type(key) == QJsonValue::Array; }
  // Absent or a list: a list the service may leave out but, when sent, is
  // never of another kind (a history given as a word is no empty history).
  bool listOrAbsent(QStringView key) const { return type(key) == QJsonValue::Undefined || isList(key); }
  // Numbers as they are, booleans 1/0, texts read whole as a double; else 0.
  double dbl(QStringView key) const;
  // Texts unchanged, numbers in their shortest decimal form, booleans 1/0.
  QString str(QStringView key) const;
  // Booleans; numbers non-zero after truncation; only the texts "true", "1".
  bool bool_(QStringView key) const;
  // The nested record, absent when the value is not a record.
  std::optional<Rec> obj(QStringView key) const;
  // The record elements of an array, other elements skipped.
  QList<Rec> arr(QStringView key) const;
  // The text elements of an array, other elements skipped.
  QStringList strs(QStringView key) const;
  // Present and not null.
  bool has(QStringView key) const;
  // The kind of value under `key` (Undefined when there is none).
  QJsonValue::Type type(QStringView key) const;

  // The whole object. A record of a long reply's list, left as text, is
  // read whole here and keeps what it read: for a record a view holds and
  // looks over as a whole, not for one pass over every record of a list.
  const QJsonObject& raw() const;
  // The whole object, read afresh from the text and not kept when the
  // record is one left as text: a pass over the records of a long list then
  // keeps them as small as their text.
  QJsonObject object() const;
  QJsonValue value(QStringView key) const;
  bool isEmpty() const;
  // How many keys it has.
  qsizetype size() const;

  // Equal objects; two records of one reply's text with the same bytes are
  // equal without reading either.
  friend bool operator==(const Rec& a, const Rec& b);

  // What is not read yet (Json.cpp).
  struct Later;

 private:
  friend struct RecLater;
  // The value under `key` for the readers of single values.
  QJsonValue field(QStringView key) const;
  // For a reply whose lists are left as text: that list's records.
  const QList<Rec>* laterList(QStringView key) const;

  // The object; for a reply whose lists are left as text, everything but
  // those lists (each there as an empty list).
  QJsonObject o_;
  std::shared_ptr<Later> later_;
};

// Reads value v by the rules above (shared with code that holds bare values).
qint64 toInt(const QJsonValue& v);
double toDbl(const QJsonValue& v);
QString toStr(const QJsonValue& v);
bool toBool(const QJsonValue& v);

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
QByteArray validUtf8(const QByteArray& bytes);

// The first `most` records of a list, each kept apart from the reply it
// came in: a page cut from an answer longer than was asked for keeps
// nothing of the rest (a record of a large reply holds the reply's text).
QList<Rec> firstApart(const QList<Rec>& recs, qsizetype most);

// Parses a document (invalid UTF-8 read as U+FFFD); gives an absent value
// unless it is a JSON object.
std::optional<Rec> parseRec(const QByteArray& bytes);

// Canonical text of a record: keys sorted at every depth, compact, UTF-8.
QByteArray canonical(const QJsonObject& o);

}  // namespace core
