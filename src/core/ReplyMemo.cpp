#include "core/ReplyMemo.h"

#include <QJsonArray>
#include <cstring>
#include <vector>

#include "core/JsonLater.h"

namespace core {
namespace {

// Walks a reply's text without reading it: where each value starts and
// ends. Anything it does not expect makes it give up, and the reply is then
// read whole as it would be without a memo.
class Scan {
 public:
  explicit Scan(QByteArrayView b) : p_(b.data()), begin_(b.data()), end_(b.data() + b.size()) {}

  qsizetype at() const { return p_ - begin_; }
  void seek(qsizetype at) { p_ = begin_ + at; }
  char peek() const { return p_ < end_ ? *p_ : '\0'; }
  bool eat(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  void bom() {
    if (end_ - p_ >= 3 && uchar(p_[0]) == 0xef && uchar(p_[1]) == 0xbb && uchar(p_[2]) == 0xbf) p_ += 3;
  }

  // From an opening quote to after the closing one.
  bool string() {
    if (!eat('"')) return false;
    while (p_ < end_) {
      // Long texts are most of a reply: to the next quote at memchr's pace,
      // then back over the backslashes before it (an odd run escapes it).
      const auto* q = static_cast<const char*>(std::memchr(p_, '"', std::size_t(end_ - p_)));
      if (!q) return false;
      const char* b = q;
      while (b > p_ && b[-1] == '\\') --b;
      p_ = q + 1;
      if ((q - b) % 2 == 0) return true;
    }
    return false;
  }

  // One value of any kind; `depth` is how deep the deepest container in it
  // lies below where it starts.
  bool value(int& depth) {
    depth = 0;
    int level = 0;
    do {
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '"') {
        if (!string()) return false;
      } else if (c == '{' || c == '[') {
        ++p_;
        depth = std::max(depth, ++level);
      } else if (c == '}' || c == ']') {
        if (level == 0) return false;
        ++p_;
        --level;
      } else {
        ++p_;  // literals, numbers, separators and blanks: Qt's reader judges them
      }
    } while (level > 0);
    // A bare literal or number runs to the next separator.
    if (depth == 0 && p_[-1] != '"')
      while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ' ' && *p_ != '\n' && *p_ != '\r' &&
             *p_ != '\t')
        ++p_;
    return true;
  }

 private:
  const char* p_;
  const char* begin_;
  const char* end_;
};

// A list of records in the reply: its key and where its elements lie.
struct List {
  QByteArrayView key;  // raw, between the quotes
  qsizetype open = 0, close = 0;  // the brackets
  std::vector<std::pair<qsizetype, qsizetype>> records;  // start, length
};

// Qt's reader goes 1024 containers deep; a record read alone lies two
// levels higher than in its reply, so deep ones are left to the whole read.
constexpr int kDeepest = 1000;

bool plainAsciiKey(QByteArrayView k) {
  for (char c : k)
    if (uchar(c) >= 0x80 || c == '\\') return false;
  return true;
}

// The top-level object's lists whose every element is a record, and how
// many members it has (a key given twice counts twice).
struct Outline {
  std::vector<List> lists;
  int members = 0;
};

std::optional<Outline> outline(QByteArrayView bytes) {
  Outline out;
  Scan s(bytes);
  s.bom();
  s.space();
  if (!s.eat('{')) return std::nullopt;
  s.space();
  if (s.eat('}')) return out;
  while (true) {
    ++out.members;
    const qsizetype k0 = s.at();
    if (!s.string()) return std::nullopt;
    const QByteArrayView key = bytes.sliced(k0 + 1, s.at() - k0 - 2);
    s.space();
    if (!s.eat(':')) return std::nullopt;
    s.space();
    bool taken = false;
    if (s.peek() == '[') {
      List l{key, s.at(), 0, {}};
      s.eat('[');
      s.space();
      bool records = plainAsciiKey(key);
      if (s.peek() == ']') records = false;  // nothing to take over
      while (records) {
        if (s.peek() != '{') {
          records = false;
          break;
        }
        const qsizetype r0 = s.at();
        int depth = 0;
        if (!s.value(depth)) return std::nullopt;
        if (depth > kDeepest) return std::nullopt;
        l.records.emplace_back(r0, s.at() - r0);
        s.space();
        if (s.eat(',')) {
          s.space();
          continue;
        }
        if (s.peek() != ']') records = false;
        break;
      }
      if (records) {
        l.close = s.at();
        s.eat(']');
        out.lists.push_back(std::move(l));
        taken = true;
      } else {
        s.seek(l.open);  // read with the rest: walked again as one value
      }
    }
    if (!taken) {
      int depth = 0;
      if (!s.value(depth)) return std::nullopt;
      if (depth > kDeepest) return std::nullopt;
    }
    s.space();
    if (s.eat(',')) {
      s.space();
      continue;
    }
    if (!s.eat('}')) return std::nullopt;
    return out;
  }
}

// One record read alone, as parseRec reads a reply.
std::optional<QJsonObject> readRecord(QByteArrayView text) {
  const QByteArray b = QByteArray::fromRawData(text.data(), text.size());
  std::optional<Rec> r = parseRec(b);
  if (!r) return std::nullopt;
  return r->raw();
}

// The records of `o`, read whole from `text` whose outline is `shape`, by
// their bytes; false (and `out` as it was) when a list's place in `o` is
// not the one outlined (a key given twice).
bool keepByPlace(QHash<QByteArrayView, Rec>& out, QByteArrayView text, const Outline& shape,
                 const QJsonObject& o) {
  if (o.size() != shape.members) return false;
  QHash<QByteArrayView, Rec> kept;
  qsizetype count = 0;
  for (const List& l : shape.lists) count += qsizetype(l.records.size());
  kept.reserve(count);
  for (const List& l : shape.lists) {
    const QJsonArray a = o.value(QLatin1StringView(l.key.data(), l.key.size())).toArray();
    if (a.size() != qsizetype(l.records.size())) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
      const auto [start, length] = l.records[std::size_t(i)];
      kept.insert(text.sliced(start, length), a[i].toObject());
    }
  }
  out = std::move(kept);
  return true;
}

// Registered memos by path, the newest last.
struct Polled {
  std::mutex mu;
  QHash<QString, std::vector<std::shared_ptr<ReplyMemo>>> memos;
};
Polled& polled() {
  // Never destroyed: a poll may end after the statics at exit.
  static auto* p = new Polled;
  return *p;
}

QString pathOf(QStringView request) {
  const qsizetype q = request.indexOf(u'?');
  return (q < 0 ? request : request.first(q)).toString();
}

}  // namespace

std::optional<Rec> parseRec(const QByteArray& bytes, ReplyMemo* memo) {
  // The memo keeps the reply's bytes to find its records by: bytes it could
  // not hold (raw data owned elsewhere) are read without it.
  if (!memo) {
    // A large reply keeps its lists' records as their text until asked.
    if (std::optional<Rec> r = RecLater::read(bytes)) return r;
    return parseRec(bytes);
  }
  std::lock_guard lock(memo->mu_);
  memo->reused_ = 0;
  QByteArray held = bytes;
  if (!held.data_ptr().isMutable()) return parseRec(bytes);
  // The first reply has nothing to take over: it is read whole, and its
  // records are found in it only when a later reply asks (a view opened
  // afresh pays nothing for the memo).
  if (memo->records_.isEmpty() && !memo->unsorted_) {
    std::optional<Rec> r = RecLater::read(held);
    if (!r) r = parseRec(bytes);
    if (r) {
      memo->bytes_ = std::move(held);
      memo->unsorted_ = std::move(r);
      return memo->unsorted_;
    }
    return r;
  }
  if (memo->unsorted_) {
    const Rec o = *std::exchange(memo->unsorted_, std::nullopt);
    const QByteArrayView was(memo->bytes_);
    if (!RecLater::byText(o, memo->records_))
      if (const std::optional<Outline> shape = outline(was)) keepByPlace(memo->records_, was, *shape, o.raw());
  }
  // A reply that is not a list (an unchanged mark, a refusal) or that
  // cannot be read leaves the memo as it was.
  const QByteArrayView view(bytes);
  const std::optional<Outline> shape = outline(view);
  if (!shape || shape->lists.empty()) return parseRec(bytes);

  // The records as they were, where the last reply had them.
  qsizetype count = 0;
  for (const List& l : shape->lists) count += qsizetype(l.records.size());
  std::vector<const Rec*> was;
  was.reserve(std::size_t(count));
  int hits = 0;
  for (const List& l : shape->lists)
    for (const auto& [start, length] : l.records) {
      auto it = memo->records_.constFind(view.sliced(start, length));
      was.push_back(it == memo->records_.cend() ? nullptr : &*it);
      hits += it != memo->records_.cend();
    }
  QHash<QByteArrayView, Rec> records;
  records.reserve(count);

  // Mostly new (the first reply, a page of older posts): read whole by Qt's
  // reader, which is quicker at it than record by record, and the records
  // kept by their place in their lists.
  if (hits * 2 < count) {
    // A large one is read with its records left as text; those the last
    // reply had keep what was read of them.
    int taken = 0;
    if (std::optional<Rec> r = RecLater::read(held, &memo->records_, &records, &taken)) {
      memo->bytes_ = std::move(held);  // the views in `records` point into these
      memo->records_ = std::move(records);
      memo->reused_ = taken;
      return r;
    }
    std::optional<Rec> r = parseRec(bytes);
    if (r && keepByPlace(records, view, *shape, r->raw())) {
      memo->bytes_ = std::move(held);  // the views in `records` point into these
      memo->records_ = std::move(records);
    }
    return r;
  }

  // Mostly as it was: the reply with those lists left empty is read as a
  // reply is, then each list filled with the records taken over or read.
  QByteArray rest;
  rest.reserve(bytes.size());
  qsizetype from = 0;
  for (const List& l : shape->lists) {
    rest.append(view.sliced(from, l.open + 1 - from));
    from = l.close;
  }
  rest.append(view.sliced(from));
  std::optional<Rec> top = parseRec(rest);
  // A key given twice would make the order of filling matter.
  if (!top || top->raw().size() != shape->members) return parseRec(bytes);
  QJsonObject o = top->raw();
  int reused = 0;
  std::size_t k = 0;
  // Records taken over that were never read stay text (the same text as
  // the last reply's, which was checked then).
  bool asText = false;
  std::vector<std::pair<QString, QList<Rec>>> lists;
  lists.reserve(shape->lists.size());
  for (const List& l : shape->lists) {
    QList<Rec> recs;
    recs.reserve(qsizetype(l.records.size()));
    for (const auto& [start, length] : l.records) {
      const QByteArrayView text = view.sliced(start, length);
      Rec r;
      if (const Rec* old = was[k++]) {
        if (RecLater::unread(*old)) {
          r = RecLater::leftAsText(held, start, length);
          asText = true;
        } else {
          r = Rec(old->raw());
        }
        ++reused;
      } else {
        std::optional<QJsonObject> read = readRecord(text);
        if (!read) return parseRec(bytes);
        r = Rec(*read);
      }
      records.insert(text, r);
      recs.push_back(std::move(r));
    }
    lists.emplace_back(QString::fromLatin1(l.key), std::move(recs));
  }
  memo->bytes_ = std::move(held);
  memo->records_ = std::move(records);
  memo->reused_ = reused;
  Rec reply = RecLater::withLists(std::move(o), std::move(lists));
  // Every record read: the reply is read whole too.
  return asText ? reply : Rec(reply.raw());
}

PolledPath::PolledPath(QString path) : path_(pathOf(path)), memo_(std::make_shared<ReplyMemo>()) {
  std::lock_guard lock(polled().mu);
  polled().memos[path_].push_back(memo_);
}

PolledPath::~PolledPath() {
  std::lock_guard lock(polled().mu);
  auto& memos = polled().memos;
  auto it = memos.find(path_);
  if (it == memos.end()) return;
  std::erase(*it, memo_);
  if (it->empty()) memos.erase(it);
}

std::shared_ptr<ReplyMemo> replyMemoFor(QStringView request) {
  std::lock_guard lock(polled().mu);
  const auto& memos = polled().memos;
  if (memos.isEmpty()) return nullptr;
  auto it = memos.constFind(pathOf(request));
  return it == memos.cend() || it->empty() ? nullptr : it->back();
}

}  // namespace core
