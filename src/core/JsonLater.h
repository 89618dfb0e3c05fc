#pragma once
// Reading a large reply with the records of its top-level lists left as
// their text until first asked (Json.cpp); shared with the reply memo.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <optional>
#include <utility>
#include <vector>

#include "core/Json.h"

namespace core {

struct RecLater {
  // Replies smaller than this are read whole at once.
  static constexpr qsizetype kMinBytes = 16 * 1024;

  // The reply with its top-level lists of records left as text, or none
  // when it is not plain JSON of that shape (it is then to be read whole).
  // With `before` (the records of the last reply of the same list, by their
  // text), a record whose text is there keeps what was read of it, and
  // `taken` counts those; `now` gets this reply's records by their text.
  static std::optional<Rec> read(const QByteArray& bytes, const QHash<QByteArrayView, Rec>* before = nullptr,
                                 QHash<QByteArrayView, Rec>* now = nullptr, int* taken = nullptr);

  // A record left as the text at [at, at + len) of `bytes`: a text that
  // read() or Qt's reader took as a record.
  static Rec leftAsText(const QByteArray& bytes, qsizetype at, qsizetype len);
  // Whether `r` is a record left as text and not read yet.
  static bool unread(const Rec& r);
  // A reply: `rest` with these lists (there as empty lists) of records.
  static Rec withLists(QJsonObject rest, std::vector<std::pair<QString, QList<Rec>>> lists);

  // The record on its own: one left as the text of a reply gets a copy of
  // its own text (a few hundred bytes, where reading it whole makes an
  // object of several times that) and holds nothing of the reply; any other
  // is given back as it is.
  static Rec apart(const Rec& r);

  // A digest of the texts of these records when every one is a record of a
  // reply so read (read since or not): lists with the same digest came as
  // the same bytes. None when a record was read whole from the start.
  static std::optional<QByteArray> digest(const QList<Rec>& recs);

  // The records of a reply so read that are still text, by their text;
  // false (and `out` as it was) for a reply read whole.
  static bool byText(const Rec& reply, QHash<QByteArrayView, Rec>& out);
};

}  // namespace core
