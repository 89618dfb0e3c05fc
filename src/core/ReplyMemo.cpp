#include "core/ReplyMemo.h"

#include <QJsonArray>
#include <cstring>
#include <vector>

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

// The top-level lists whose every element is a record.
std::optional<std::vector<List>> lists(QByteArrayView bytes) {
  std::vector<List> out;
  Scan s(bytes);
  s.bom();
  s.space();
  if (!s.eat('{')) return std::nullopt;
  s.space();
  if (s.eat('}')) return out;
  while (true) {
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
        out.push_back(std::move(l));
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
  if (!memo) return parseRec(bytes);
  QByteArray held = bytes;
  if (!held.data_ptr().isMutable()) return parseRec(bytes);
  std::lock_guard lock(memo->mu_);
  memo->reused_ = 0;
  const QByteArrayView view(bytes);
  std::optional<std::vector<List>> found = lists(view);
  auto whole = [&] {
    memo->bytes_.clear();
    memo->records_.clear();
    return parseRec(bytes);
  };
  if (!found || found->empty()) return whole();

  // The reply with those lists left empty: read as a reply without memo is.
  QByteArray rest;
  rest.reserve(bytes.size());
  qsizetype from = 0;
  for (const List& l : *found) {
    rest.append(view.sliced(from, l.open + 1 - from));
    from = l.close;
  }
  rest.append(view.sliced(from));
  std::optional<Rec> top = parseRec(rest);
  if (!top) return whole();
  QJsonObject o = top->raw();
  // A key given twice would make the order of filling matter.
  int keys = 0;
  {
    Scan s{QByteArrayView(rest)};
    s.bom();
    s.space();
    s.eat('{');
    s.space();
    while (s.peek() == '"') {
      ++keys;
      int depth = 0;
      s.string();
      s.space();
      s.eat(':');
      s.space();
      s.value(depth);
      s.space();
      if (s.eat(',')) s.space();
    }
  }
  if (keys != o.size()) return whole();

  QHash<QByteArrayView, QJsonObject> records;
  qsizetype count = 0;
  for (const List& l : *found) count += qsizetype(l.records.size());
  records.reserve(count);
  int reused = 0;
  for (const List& l : *found) {
    QJsonArray a;
    for (const auto& [start, length] : l.records) {
      const QByteArrayView text = view.sliced(start, length);
      auto was = memo->records_.constFind(text);
      QJsonObject r;
      if (was != memo->records_.cend()) {
        r = *was;
        ++reused;
      } else {
        std::optional<QJsonObject> read = readRecord(text);
        if (!read) return whole();
        r = *read;
      }
      records.insert(text, r);
      a.append(r);
    }
    o.insert(QLatin1StringView(l.key.data(), l.key.size()), a);
  }
  memo->bytes_ = std::move(held);  // the views in `records` point into these
  memo->records_ = std::move(records);
  memo->reused_ = reused;
  return Rec(std::move(o));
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
