#include "shell/RichText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <queue>
#include <vector>

#include "core/AppVm.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace shell {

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

// A link that a tap can follow: web, mail and phone addresses and the
// mentions. Anything else ("javascript:", "file:", an app's own scheme) would
// be drawn as a link that does nothing, or worse; it stays plain text.
bool linkable(const QString& s) {
  if (!parsesAsUrl(s)) return false;
  const QString scheme = QUrl(s, QUrl::StrictMode).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel" ||
         scheme == QStringView(kMentionScheme);
}

}  // namespace

QString encodeLink(const QString& s) {
  // Square brackets belong to an IPv6 host; after the host they are encoded.
  const qsizetype scheme = s.indexOf(u"://");
  qsizetype hostEnd = s.size();
  if (scheme >= 0) {
    for (qsizetype i = scheme + 3; i < s.size(); ++i)
      if (s[i] == u'/' || s[i] == u'?' || s[i] == u'#') {
        hostEnd = i;
        break;
      }
  }
  auto hex = [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
  };
  static const QString loose = QStringLiteral(u" \"<>\\^`{|}");
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const bool escape = c == u'%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2]);
    const bool bracket = (c == u'[' || c == u']') && i >= hostEnd;
    if ((c == u'%' && !escape) || loose.contains(c) || bracket) {
      if (out.isNull()) out = s.left(i);
      out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    } else if (!out.isNull()) {
      out += c;
    }
  }
  return out.isNull() ? s : out;
}

namespace {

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

// What the entities, links and mentions do to the text, in the order they
// do it, turned into spans in one sweep: cost grows with the number of
// ranges and cuts, not with their product, so a flood of overlapping
// entities from the server stays cheap.
class Styler {
 public:
  enum Flag { Bold, Italic, Code, Underline, Strike, FlagCount };

  explicit Styler(int n) : n_(n) {}

  void flag(int from, int to, Flag f) { flags_[f].push_back({from, to}); }
  void fg(int from, int to, const QColor& c) { fg_.push_back({from, to, c}); }
  void bg(int from, int to, const QColor& c) { bg_.push_back({from, to, c}); }
  void link(int from, int to, const QString& url) { link_.push_back({from, to, url}); }

  QList<Span> spans() {
    if (n_ <= 0) return {};
    std::vector<int> cuts{0, n_};
    auto addCuts = [&](const auto& list) {
      for (const auto& r : list) cuts.insert(cuts.end(), {r.from, r.to});
    };
    for (const auto& f : flags_) addCuts(f);
    addCuts(fg_);
    addCuts(bg_);
    addCuts(link_);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const std::size_t segs = cuts.size() - 1;
    auto seg = [&](int pos) { return std::size_t(std::lower_bound(cuts.begin(), cuts.end(), pos) - cuts.begin()); };

    std::vector<Span> out(segs);
    for (std::size_t i = 0; i < segs; ++i) {
      out[i].start = cuts[i];
      out[i].len = cuts[i + 1] - cuts[i];
    }
    // Flags add up: a running count over the segments.
    for (int f = 0; f < FlagCount; ++f) {
      if (flags_[f].empty()) continue;
      std::vector<int> diff(segs + 1, 0);
      for (const auto& r : flags_[f]) {
        ++diff[seg(r.from)];
        --diff[seg(r.to)];
      }
      int on = 0;
      for (std::size_t i = 0; i < segs; ++i) {
        on += diff[i];
        if (on > 0) {
          Span& s = out[i];
          (f == Bold ? s.bold : f == Italic ? s.italic : f == Code ? s.code : f == Underline ? s.underline : s.strike) =
              true;
        }
      }
    }
    lastWins(fg_, seg, segs, [&](std::size_t i, const QColor& c) { out[i].fg = c; });
    lastWins(bg_, seg, segs, [&](std::size_t i, const QColor& c) { out[i].bg = c; });
    lastWins(link_, seg, segs, [&](std::size_t i, const QString& u) { out[i].link = u; });

    QList<Span> merged;
    merged.reserve(qsizetype(segs));
    for (Span& s : out) {
      if (!merged.isEmpty()) {
        Span& last = merged.back();
        const int start = s.start, len = s.len;
        s.start = last.start;
        s.len = last.len;
        if (s == last) {
          last.len += len;
          continue;
        }
        s.start = start;
        s.len = len;
      }
      merged.push_back(std::move(s));
    }
    return merged;
  }

 private:
  struct Range {
    int from, to;
  };
  template <class V>
  struct Write {
    int from, to;
    V value;
  };

  // A value that replaces earlier ones: each segment takes the value of the
  // latest write covering it, found with a heap of the writes open there.
  template <class V, class Seg, class Set>
  static void lastWins(const std::vector<Write<V>>& ws, Seg seg, std::size_t segs, Set set) {
    if (ws.empty()) return;
    std::vector<std::pair<std::size_t, std::size_t>> opens;  // (first segment, write index)
    opens.reserve(ws.size());
    for (std::size_t k = 0; k < ws.size(); ++k) opens.push_back({seg(ws[k].from), k});
    std::sort(opens.begin(), opens.end());
    std::vector<std::size_t> ends(ws.size());
    for (std::size_t k = 0; k < ws.size(); ++k) ends[k] = seg(ws[k].to);
    std::priority_queue<std::size_t> open;  // later writes on top
    std::size_t next = 0;
    for (std::size_t i = 0; i < segs; ++i) {
      while (next < opens.size() && opens[next].first == i) open.push(opens[next++].second);
      while (!open.empty() && ends[open.top()] <= i) open.pop();
      if (!open.empty()) set(i, ws[open.top()].value);
    }
  }

  int n_;
  std::vector<Range> flags_[FlagCount];
  std::vector<Write<QColor>> fg_, bg_;
  std::vector<Write<QString>> link_;
};

// The ranges that keep web links and mentions out, as a count of covered
// units up to each position, so a test costs the same however many ranges
// there are.
class Excluded {
 public:
  explicit Excluded(int n) : diff_(std::size_t(n) + 1, 0) {}
  void add(int at, int len) {
    if (len <= 0) return;
    ++diff_[std::size_t(at)];
    --diff_[std::size_t(at + len)];
    sealed_ = false;
  }
  bool hits(int at, int len) {
    if (len <= 0) return false;
    if (!sealed_) seal();
    return upTo_[std::size_t(at + len)] - upTo_[std::size_t(at)] > 0;
  }

 private:
  void seal() {
    upTo_.assign(diff_.size(), 0);
    int depth = 0;
    for (std::size_t i = 0; i + 1 < diff_.size(); ++i) {
      depth += diff_[i];
      upTo_[i + 1] = upTo_[i] + (depth > 0 ? 1 : 0);
    }
    sealed_ = true;
  }
  std::vector<int> diff_, upTo_;
  bool sealed_ = false;
};

}  // namespace

StyledText styledText(const QString& text, const QList<core::Ent>& ents, const QColor& link) {
  StyledText out;
  out.text = text;
  const int n = int(text.size());
  Styler st(n);
  Excluded excluded(n);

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
      st.flag(from, to, Styler::Bold);
    } else if (t == u"i") {
      st.flag(from, to, Styler::Italic);
    } else if (t == u"u") {
      st.flag(from, to, Styler::Underline);
    } else if (t == u"s") {
      st.flag(from, to, Styler::Strike);
    } else if (t == u"c" || t == u"pre") {
      st.flag(from, to, Styler::Code);
      st.bg(from, to, codeBg);
    } else if (t == u"sp") {
      st.bg(from, to, P::muted());
      st.fg(from, to, P::muted());
    } else if (t == u"q") {
      st.flag(from, to, Styler::Italic);
      st.fg(from, to, P::muted());
    } else if (t == u"a") {
      if (linkable(e.u)) {
        st.link(from, to, e.u);
        st.fg(from, to, link);
        st.flag(from, to, Styler::Underline);
      }
    }
    if (t == u"c" || t == u"pre" || t == u"sp" || t == u"a") excluded.add(from, to - from);
  }

  const QString subject = matchable(text);

  // Matches never overlap one another, so a web link only ever meets the
  // entity ranges; its own range joins them after all links are placed,
  // before the mentions are tested.
  std::vector<std::pair<int, int>> links;
  for (auto it = urlRe().globalMatch(subject); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int at = int(m.capturedStart());
    int len = int(m.capturedLength());
    static const QString trailing = QStringLiteral(u".,!?;:)»");
    while (len >= 1 && trailing.contains(text[at + len - 1])) --len;
    if (excluded.hits(at, len)) continue;
    if (len >= 1 && fits(at, at + len)) {
      const QString url = encodeLink(text.mid(at, len));
      st.fg(at, at + len, link);
      if (parsesAsUrl(url)) {
        st.link(at, at + len, url);
        st.flag(at, at + len, Styler::Underline);
      }
    }
    links.push_back({at, len});
  }
  for (const auto& [at, len] : links) excluded.add(at, len);

  for (auto it = mnRe().globalMatch(subject); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int at = int(m.capturedStart());
    const int len = int(m.capturedLength());
    if (excluded.hits(at, len)) continue;
    if (!fits(at, at + len)) continue;
    const QString href =
        QString::fromUtf16(kMentionScheme) + u':' + mentionPct(text.mid(m.capturedStart(1), m.capturedLength(1)));
    st.fg(at, at + len, link);
    if (parsesAsUrl(href)) st.link(at, at + len, href);
  }

  out.spans = st.spans();
  return out;
}

void routeLinkTap(const QUrl& u, const std::function<void(const QUrl&)>& openURL,
                  const std::function<void(const QString& handle)>& openMention) {
  if (u.scheme() == QStringView(kMentionScheme)) {
    const QString full = u.toString(QUrl::FullyEncoded);
    const QString prefix = QString::fromUtf16(kMentionScheme) + u':';
    if (openMention) openMention(mentionHandle(full.startsWith(prefix) ? full.mid(prefix.size()) : u.path()));
    return;
  }
  openLink(openURL, u.toString(QUrl::FullyEncoded));
}

ui::View MsgText::body(ui::Ctx<>& c) const {
  using namespace ui;
  const StyledText st = styledText(text, ents, P::sky());
  // One run per span (what Text("a") + Text("b").bold() builds, without
  // copying the runs again for every span added).
  TextDesc desc;
  desc.runs.reserve(std::size_t(st.spans.size()));
  for (const Span& s : st.spans) {
    TextRun r;
    r.text = st.text.mid(s.start, s.len);
    if (s.code) r.font = Font::system(16, Weight::Regular, Design::Monospaced);
    if (s.bold) r.weight = Weight::Bold;
    if (s.italic) r.italic = true;
    r.underline = s.underline;
    r.strike = s.strike;
    if (s.fg) r.fill = *s.fg;
    if (s.bg) r.background = *s.bg;
    r.link = s.link;
    desc.runs.push_back(std::move(r));
  }
  if (desc.runs.empty()) desc.runs.push_back(TextRun{});
  const Txt runs(std::move(desc));
  // Links go through here rather than straight to the environment: mention
  // links stay inside the app (the environment's view model opens the
  // person; nothing happens where there is none), and only web and mail
  // addresses leave it.
  const Ctx<> ctx = c;
  std::function<void(const QString&)> openMention;
  if (auto* vm = c.env().object<core::AppVm>())
    // openMention starts its own task on the main thread.
    openMention = [vm](const QString& h) { vm->openMention(h); };
  return runs.font(Font::system(16))
      .foreground(color)
      .lineSpacing(2)
      .lineLimit(0)
      .fixedSize(false, true)
      .openURL([ctx, openMention](const QUrl& u) {
        routeLinkTap(u, [ctx](const QUrl& x) { ctx.openURL(x); }, openMention);
      });
}

bool openable(const QUrl& u) {
  const QString s = u.scheme();
  return u.isValid() && (s == u"http" || s == u"https" || s == u"mailto" || s == u"tel");
}

bool openLink(const std::function<void(const QUrl&)>& openURL, const QString& url) {
  QUrl u(encodeLink(url), QUrl::StrictMode);
  if (!openable(u) || !openURL) return false;
  openURL(u);
  return true;
}

// ---- CapWidth -----------------------------------------------------------------

ui::Size CapWidth::sizeThatFits(ui::Proposal p, ui::Subviews& s) const {
  if (s.empty()) return {};
  return s[0].sizeThatFits({p.w ? std::min(cap, *p.w) : cap, p.h});
}

void CapWidth::placeSubviews(QRectF b, ui::Proposal, ui::Subviews& s) const {
  if (!s.empty()) s[0].place(b.topLeft(), ui::Proposal{b.width(), b.height()});
}

}  // namespace shell
