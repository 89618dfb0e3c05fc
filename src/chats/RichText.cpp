#include "chats/RichText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

#include "core/Palette.h"
#include "shell/Least.h"
#include "ui/Ui.h"

namespace chats {

namespace P = core::P;

namespace {

// Both patterns are built once per process: styled text is rebuilt on every
// draw of a bubble. Unicode properties make \s mean every white space
// character (no-break space, line separator...), not only the ASCII ones;
// the patterns have no \w, \d or case folding, so nothing else changes.
const QRegularExpression& urlRe() {
  static const QRegularExpression re = [] {
    QRegularExpression r(QStringLiteral(u"https?://[^\\s<>\"'«»]+"), QRegularExpression::UseUnicodePropertiesOption);
    r.optimize();
    return r;
  }();
  return re;
}

const QRegularExpression& mnRe() {
  static const QRegularExpression re = [] {
    QRegularExpression r(QStringLiteral(u"@([A-Za-zА-Яа-яЁё0-9_\\-]{2,20})"),
                         QRegularExpression::UseUnicodePropertiesOption);
    r.optimize();
    return r;
  }();
  return re;
}

// The matcher refuses a subject with broken UTF-16 altogether (no match at
// all). A lone surrogate becomes U+FFFD, one unit for one unit, so the match
// positions still point into the original text and one stray unit from the
// server does not turn off every link of the message.
QString matchable(const QString& s) {
  QString out;
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s[i];
    if (!c.isSurrogate()) continue;
    if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (out.isNull()) out = s;
    out[i] = QChar::ReplacementCharacter;
  }
  return out.isNull() ? s : out;
}

// "Parses as a URL": a strict parse that is valid and has a scheme. It takes
// every ordinary web link (also with Cyrillic host or path), mailto and the
// mention links, and turns down texts with characters a URL may not carry
// ("|", "^", a bare "%"...) or without a scheme.
bool parsesAsUrl(const QString& s) {
  const QUrl u(s, QUrl::StrictMode);
  return u.isValid() && !u.scheme().isEmpty();
}

bool keptInMention(char32_t cp) {
  switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// Letters, marks and numbers of any script stay; everything else (of the
// handle characters: "_" and "-") travels as %XX of its UTF-8 bytes. A text
// that is not valid UTF-16 cannot be encoded and is used as it is.
QString mentionPct(const QString& h) {
  QString out;
  const qsizetype n = h.size();
  for (qsizetype i = 0; i < n;) {
    char32_t cp = h[i].unicode();
    qsizetype len = 1;
    if (QChar::isHighSurrogate(cp) && i + 1 < n && h[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(h[i], h[i + 1]);
      len = 2;
    } else if (QChar::isSurrogate(cp)) {
      return h;
    }
    if (keptInMention(cp)) {
      out += QStringView(h).mid(i, len);
    } else {
      static constexpr char16_t kHex[] = u"0123456789ABCDEF";
      for (char b : QStringView(h).mid(i, len).toUtf8()) {
        out += u'%';
        out += QChar(kHex[uchar(b) >> 4]);
        out += QChar(kHex[uchar(b) & 0xF]);
      }
    }
    i += len;
  }
  return out;
}

// The rest of a mention link, percent-decoded; undecoded when the bytes are
// not UTF-8.
QString mentionHandle(const QString& rest) {
  const QByteArray bytes = QByteArray::fromPercentEncoding(rest.toUtf8());
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = dec.decode(bytes);
  return dec.hasError() ? rest : s;
}

// The text as consecutive spans; a range is styled by cutting the spans at
// its ends and changing those in between.
class Spans {
 public:
  explicit Spans(int n) {
    if (n <= 0) return;
    Span all;
    all.len = n;
    v_.push_back(all);
  }
  template <class F>
  void apply(int from, int to, F f) {
    const std::size_t a = cut(from), b = cut(to);
    for (std::size_t k = a; k < b; ++k) f(v_[k]);
  }
  QList<Span> merged() const {
    QList<Span> out;
    out.reserve(qsizetype(v_.size()));
    for (const Span& s : v_) {
      if (!out.isEmpty()) {
        Span& last = out.back();
        Span probe = s;
        probe.start = last.start;
        probe.len = last.len;
        if (probe == last) {
          last.len += s.len;
          continue;
        }
      }
      out.push_back(s);
    }
    return out;
  }

 private:
  // Index of the span that starts at pos, splitting one when pos falls inside.
  std::size_t cut(int pos) {
    auto it = std::upper_bound(v_.begin(), v_.end(), pos, [](int p, const Span& s) { return p < s.start; });
    if (it == v_.begin()) return 0;
    --it;
    if (it->start == pos) return std::size_t(it - v_.begin());
    if (pos >= it->start + it->len) return std::size_t(it - v_.begin()) + 1;
    Span tail = *it;
    tail.start = pos;
    tail.len = it->start + it->len - pos;
    it->len = pos - it->start;
    return std::size_t(v_.insert(it + 1, tail) - v_.begin());
  }
  std::vector<Span> v_;
};

struct Range {
  int at = 0, len = 0;
};

bool overlapsAny(const std::vector<Range>& xs, int at, int len) {
  for (const Range& r : xs)
    if (at < r.at + r.len && r.at < at + len) return true;
  return false;
}

}  // namespace

StyledText styledText(const QString& text, const QList<core::Ent>& ents, const QColor& link) {
  StyledText out;
  out.text = text;
  const int n = int(text.size());
  Spans spans(n);
  std::vector<Range> excluded;

  std::optional<QTextBoundaryFinder> finder;
  auto fits = [&](int from, int to) {
    if (!finder) finder.emplace(QTextBoundaryFinder::Grapheme, text);
    for (int p : {from, to}) {
      if (p == 0 || p == n) continue;
      finder->setPosition(p);
      if (!finder->isAtBoundary()) return false;
    }
    return true;
  };

  static const QColor codeBg = QColor::fromRgbF(1, 1, 1, 0.12f);
  for (const core::Ent& e : ents) {
    if (e.l < 1 || e.o < 0 || e.l > n || e.o > n - e.l) continue;
    const int from = int(e.o), to = int(e.o + e.l);
    if (!fits(from, to)) continue;
    const QString& t = e.t;
    if (t == u"b") {
      spans.apply(from, to, [](Span& s) { s.bold = true; });
    } else if (t == u"i") {
      spans.apply(from, to, [](Span& s) { s.italic = true; });
    } else if (t == u"u") {
      spans.apply(from, to, [](Span& s) { s.underline = true; });
    } else if (t == u"s") {
      spans.apply(from, to, [](Span& s) { s.strike = true; });
    } else if (t == u"c" || t == u"pre") {
      spans.apply(from, to, [](Span& s) {
        s.code = true;
        s.bg = codeBg;
      });
    } else if (t == u"sp") {
      spans.apply(from, to, [](Span& s) { s.bg = s.fg = P::muted(); });
    } else if (t == u"q") {
      spans.apply(from, to, [](Span& s) {
        s.italic = true;
        s.fg = P::muted();
      });
    } else if (t == u"a") {
      if (parsesAsUrl(e.u))
        spans.apply(from, to, [&](Span& s) {
          s.link = e.u;
          s.fg = link;
          s.underline = true;
        });
    }
    if (t == u"c" || t == u"pre" || t == u"sp" || t == u"a") excluded.push_back({from, to - from});
  }

  const QString subject = matchable(text);

  for (auto it = urlRe().globalMatch(subject); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int at = int(m.capturedStart());
    int len = int(m.capturedLength());
    static const QString trailing = QStringLiteral(u".,!?;:)»");
    while (len >= 1 && trailing.contains(text[at + len - 1])) --len;
    if (overlapsAny(excluded, at, len)) continue;
    if (len >= 1 && fits(at, at + len)) {
      const QString url = text.mid(at, len);
      const bool parses = parsesAsUrl(url);
      spans.apply(at, at + len, [&](Span& s) {
        s.fg = link;
        if (parses) {
          s.link = url;
          s.underline = true;
        }
      });
    }
    excluded.push_back({at, len});
  }

  for (auto it = mnRe().globalMatch(subject); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int at = int(m.capturedStart());
    const int len = int(m.capturedLength());
    if (overlapsAny(excluded, at, len)) continue;
    if (!fits(at, at + len)) continue;
    const QString href = QString::fromUtf16(kMentionScheme) + u':' + mentionPct(text.mid(m.capturedStart(1), m.capturedLength(1)));
    const bool parses = parsesAsUrl(href);
    spans.apply(at, at + len, [&](Span& s) {
      s.fg = link;
      if (parses) s.link = href;
    });
  }

  out.spans = spans.merged();
  return out;
}

void routeLinkTap(const QUrl& u, const std::function<void(const QUrl&)>& openURL) {
  if (u.scheme() == QStringView(kMentionScheme)) {
    const QString full = u.toString(QUrl::FullyEncoded);
    const QString prefix = QString::fromUtf16(kMentionScheme) + u':';
    shell::MentionRouter::open(mentionHandle(full.startsWith(prefix) ? full.mid(prefix.size()) : u.path()));
    return;
  }
  openLink(openURL, u.toString(QUrl::FullyEncoded));
}

ui::View MsgText::body(ui::Ctx<>& c) const {
  using namespace ui;
  const StyledText st = styledText(text, ents, P::sky());
  std::optional<Txt> runs;
  for (const Span& s : st.spans) {
    Txt t = Text(st.text.mid(s.start, s.len));
    if (s.code) t = t.font(Font::system(16, Weight::Regular, Design::Monospaced));
    if (s.bold) t = t.weight(Weight::Bold);
    if (s.italic) t = t.italic();
    if (s.underline) t = t.underline();
    if (s.strike) t = t.strikethrough();
    if (s.fg) t = t.foreground(*s.fg);
    if (s.bg) t = t.highlight(*s.bg);
    if (!s.link.isEmpty()) t = t.link(s.link);
    runs = runs ? *runs + t : t;
  }
  if (!runs) runs = Text(QString());
  // Links go through here rather than straight to the environment: mention
  // links stay inside the app, and only web and mail addresses leave it.
  const Ctx<> ctx = c;
  return runs->font(Font::system(16))
      .foreground(color)
      .lineSpacing(2)
      .lineLimit(0)
      .fixedSize(false, true)
      .openURL([ctx](const QUrl& u) { routeLinkTap(u, [ctx](const QUrl& x) { ctx.openURL(x); }); });
}

bool openable(const QUrl& u) {
  const QString s = u.scheme();
  return u.isValid() && (s == u"http" || s == u"https" || s == u"mailto");
}

bool openLink(const std::function<void(const QUrl&)>& openURL, const QString& url) {
  QUrl u(url, QUrl::StrictMode);
  if (!openable(u) || !openURL) return false;
  openURL(u);
  return true;
}

}  // namespace chats
