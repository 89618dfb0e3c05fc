// Message text: entities, web links and mentions turned into spans, and the
// view that draws them and routes taps on their links.
#include <gtest/gtest.h>

#include <QDir>
#include <QTextBoundaryFinder>
#include <QUrlQuery>
#include <limits>

#include "shell/RichText.h"
#include "core/Palette.h"
#include "shell/ShellFixture.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace {

using shell::Span;
using shell::StyledText;
using core::Ent;

// The link colour the tests hand to styledText. It has to differ from the muted and code
// background colours, since colourName tests it first and would otherwise print L for them too.
const QColor kLink("#1a2b3c");

// Gives the expected pictures short, stable names: L for the link colour, M for muted, C for white
// at 12% opacity behind code. The comparison includes alpha, so a near miss falls through to its
// #AARRGGBB form and shows up in the failure message.
QString colourName(const QColor& c) {
  if (c == kLink) return "L";
  if (c == core::P::muted()) return "M";
  if (c == QColor::fromRgbF(1, 1, 1, 0.12f)) return "C";
  return c.name(QColor::HexArgb);
}

// A compact picture of the spans: plain text as it is, a styled span as
// [text|attributes], e.g. "see [https://a.ru|u fg:L ->https://a.ru]."
QString picture(const StyledText& st) {
  QString out;
  for (const Span& s : st.spans) {
    const QString part = st.text.mid(s.start, s.len);
    QStringList a;
    if (s.bold) a << "b";
    if (s.italic) a << "i";
    if (s.code) a << "c";
    if (s.underline) a << "u";
    if (s.strike) a << "s";
    if (s.fg) a << "fg:" + colourName(*s.fg);
    if (s.bg) a << "bg:" + colourName(*s.bg);
    if (!s.link.isEmpty()) a << "->" + s.link;
    out += a.isEmpty() ? part : "[" + part + "|" + a.join(' ') + "]";
  }
  return out;
}

// Spans cover the text in order, neighbours differ, and no boundary between
// spans falls inside a user-perceived character.
void expectWellFormed(const StyledText& st) {
  // Where the next span must start. Together with the length check, it rules out gaps, overlaps
  // and empty spans.
  int at = 0;
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, st.text);
  for (qsizetype i = 0; i < st.spans.size(); ++i) {
    const Span& s = st.spans[i];
    EXPECT_EQ(s.start, at);
    EXPECT_GE(s.len, 1);
    bf.setPosition(s.start);
    EXPECT_TRUE(bf.isAtBoundary()) << "span starts inside a character at " << s.start;
    if (i > 0) {
      // Gives a copy of this span its neighbour's position, so that == can differ only in styling.
      // Two equal neighbours mean a merge was missed: b 0..3 and b 3..6 must come out as one span.
      Span probe = s;
      probe.start = st.spans[i - 1].start;
      probe.len = st.spans[i - 1].len;
      EXPECT_FALSE(probe == st.spans[i - 1]) << "equal neighbours at " << s.start;
    }
    at += s.len;
  }
  // Catches an unstyled tail left without a span. For empty text it also demands that there be no
  // spans, because each has a length of at least 1.
  EXPECT_EQ(at, st.text.size());
}

// Builds an entity from kind, offset, length and URL. Offset and length count UTF-16 units, not
// characters or UTF-8 bytes, and stay 64-bit so that the tests can pass values beyond the int
// range.
Ent ent(const char* t, qint64 o, qint64 l, const char* u = "") {
  return Ent{QString::fromUtf8(t), o, l, QString::fromUtf8(u)};
}

// One row of a table test; want is written in the notation of picture().
struct Case {
  const char* name;
  QString text;
  QList<Ent> ents;
  QString want;
};

// Runs each row through styledText and checks it three ways. The checks are EXPECTs, so one bad
// row does not hide the rows after it, and the trace puts the row's name in the failure.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StyledText st = shell::styledText(c.text, c.ents, kLink);
    // Styling must not alter the text: entity offsets and span positions both index into this same
    // string.
    EXPECT_EQ(st.text, c.text);
    expectWellFormed(st);
    EXPECT_EQ(picture(st), c.want);
  }
}

// Takes a null-terminated UTF-16 literal. Some rows need this form, such as the lone surrogate
// \xD800, which valid UTF-8 cannot express.
QString u16(const char16_t* s) { return QString::fromUtf16(s); }

// Flags add up while colours are replaced by the later entity. With b on 0..4 and i on 2..6 of
// "abcdef", the cuts fall at 2 and 4, giving ab bold, cd both, ef italic. With a quote on 0..3 and
// a link on 1..2 of "abc", the b keeps the quote's italic but takes the link colour. Code, pre,
// spoiler and explicit link ranges keep automatic links out; bold, italic, underline and quote do
// not.
TEST(StyledText, EntitiesByKind) {
  runCases({
      {"no entities: only links and mentions", u16(u"Привет @ivan, см. https://kelvo.app/x."), {},
       u16(u"Привет [@ivan|fg:L ->pelkomention:ivan], см. [https://kelvo.app/x|u fg:L ->https://kelvo.app/x].")},
      {"empty text", "", {ent("b", 0, 1)}, ""},
      {"flags and lines", "bold ital under strike",
       {ent("b", 0, 4), ent("i", 5, 4), ent("u", 10, 5), ent("s", 16, 6)},
       "[bold|b] [ital|i] [under|u] [strike|s]"},
      {"code and pre", "x = 1; y", {ent("c", 0, 6), ent("pre", 7, 1)}, "[x = 1;|c bg:C] [y|c bg:C]"},
      {"spoiler covers", "тайна раскрыта", {ent("sp", 0, 5)}, u16(u"[тайна|fg:M bg:M] раскрыта")},
      {"quote is italic and muted", "цитата", {ent("q", 0, 6)}, u16(u"[цитата|i fg:M]")},
      {"explicit link", "сайт тут", {ent("a", 5, 3, "https://kelvo.app")}, u16(u"сайт [тут|u fg:L ->https://kelvo.app]")},
      {"explicit mailto link", "почта", {ent("a", 0, 5, "mailto:a@b.ru")}, u16(u"[почта|u fg:L ->mailto:a@b.ru]")},
      {"explicit phone link", "звони", {ent("a", 0, 5, "tel:+79990001122")}, u16(u"[звони|u fg:L ->tel:+79990001122]")},
      {"explicit mention link", "Ваня", {ent("a", 0, 4, "pelkomention:ivan")}, u16(u"[Ваня|u fg:L ->pelkomention:ivan]")},
      // A link no tap would follow is plain text, and still keeps the links
      // and mentions inside its range out.
      {"javascript link is plain", "жми @ivan", {ent("a", 0, 9, "javascript:alert(1)")}, u16(u"жми @ivan")},
      {"file link is plain", "файл", {ent("a", 0, 4, "file:///etc/passwd")}, u16(u"файл")},
      {"other schemes are plain", "a b c",
       {ent("a", 0, 1, "data:text/html,x"), ent("a", 2, 1, "ftp://x.ru/f"), ent("a", 4, 1, "JAVASCRIPT:alert(1)")},
       "a b c"},
      {"unknown kind styles and excludes nothing", "см https://a.ru", {ent("zz", 0, 15), ent("", 0, 15)},
       "см [https://a.ru|u fg:L ->https://a.ru]"},
      {"bold then italic overlapping", "abcdef", {ent("b", 0, 4), ent("i", 2, 4)}, "[ab|b][cd|b i][ef|i]"},
      {"italic then bold, same range", "abcdef", {ent("i", 1, 3), ent("b", 1, 3)}, "a[bcd|b i]ef"},
      {"adjacent equal entities merge", "abcdef", {ent("b", 0, 3), ent("b", 3, 3)}, "[abcdef|b]"},
      {"later colour replaces earlier", "abc", {ent("q", 0, 3), ent("a", 1, 1, "https://x.ru")},
       "[a|i fg:M][b|i u fg:L ->https://x.ru][c|i fg:M]"},
      {"link inside bold keeps bold", "жирно https://a.ru жирно", {ent("b", 0, 24)},
       u16(u"[жирно |b][https://a.ru|b u fg:L ->https://a.ru][ жирно|b]")},
      {"link inside quote keeps italic", "\"https://a.ru\"", {ent("q", 0, 14)},
       "[\"|i fg:M][https://a.ru|i u fg:L ->https://a.ru][\"|i fg:M]"},
  });
}

// An entity whose range does not fit the text is dropped whole, not clipped, and a dropped code or
// spoiler entity must not suppress links either. That is why nearly all rows expect the same
// picture as with no entities. The last row marks the limit: offset 0 with length 21 ends exactly
// at the text's end and is valid.
TEST(StyledText, BadRangesAreIgnoredAndExcludeNothing) {
  const QString t = "ab https://x.ru @ivan";  // 21 units
  // Makes offset + length overflow in 64 bits, so a bounds check written as a plain sum would fail
  // here. The 2^32 rows cover the other trap: cut to 32 bits, 2^32 becomes 0 and 2^32 + 21 becomes
  // 21, which would look like good ranges.
  const qint64 big = std::numeric_limits<qint64>::max();
  const QString want = "ab [https://x.ru|u fg:L ->https://x.ru] [@ivan|fg:L ->pelkomention:ivan]";
  runCases({
      {"length 0", t, {ent("c", 3, 0), ent("a", 0, 0, "https://y.ru")}, want},
      {"negative length", t, {ent("c", 5, -3)}, want},
      {"negative offset", t, {ent("c", -1, 10), ent("b", -5, 8)}, want},
      {"end past the text", t, {ent("c", 3, 19), ent("sp", 0, 22), ent("b", 21, 1)}, want},
      {"offset past the text", t, {ent("pre", 22, 1)}, want},
      {"sums that overflow", t, {ent("c", big, big), ent("c", 1, big), ent("sp", big, 1)}, want},
      {"offsets that wrap to small ints", t, {ent("c", qint64(1) << 32, 5), ent("sp", 0, (qint64(1) << 32) + 21)},
       want},
      {"whole text is fine", t, {ent("b", 0, 21)},
       "[ab |b][https://x.ru|b u fg:L ->https://x.ru][ |b][@ivan|b fg:L ->pelkomention:ivan]"},
  });
}

// Both ends of a range must lie on grapheme boundaries; otherwise the entity is dropped rather
// than widened to fit. Bold on 0..1 of the emoji text would cut a surrogate pair, so nothing is
// styled, while 0..2 covers the whole emoji.
TEST(StyledText, RangesMustNotSplitACharacter) {
  const QString emoji = u16(u"😀 жирный");  // the emoji is two units
  // Two regional indicators of two units each, so the flag is 0..4. Offset 2 is a valid code point
  // boundary but still splits the flag.
  const QString flag = u16(u"🇷🇺x");
  // Three emoji of two units and two joiners of one make 8 units. Ranges ending at 2 or 3, or
  // starting at 3, fall inside the single visible character.
  const QString family = u16(u"👨\u200D👩\u200D👧x");
  const QString tone = u16(u"👍🏽x");
  const QString comb = u16(u"e\u0301x");
  runCases({
      {"offsets count UTF-16 units", emoji, {ent("b", 3, 6)}, u16(u"😀 [жирный|b]")},
      {"start inside a surrogate pair", emoji, {ent("b", 1, 4)}, emoji},
      {"end inside a surrogate pair", emoji, {ent("b", 0, 1)}, emoji},
      {"whole emoji", emoji, {ent("b", 0, 2)}, u16(u"[😀|b] жирный")},
      {"between the two halves of a flag", flag, {ent("b", 0, 2), ent("b", 2, 3)}, flag},
      {"whole flag", flag, {ent("i", 0, 4)}, u16(u"[🇷🇺|i]x")},
      {"inside a joined sequence", family, {ent("b", 0, 2), ent("b", 0, 3), ent("b", 3, 5)}, family},
      {"whole joined sequence", family, {ent("b", 0, 8)}, u16(u"[👨\u200D👩\u200D👧|b]x")},
      {"before a skin tone", tone, {ent("b", 0, 2)}, tone},
      {"between letter and combining mark", comb, {ent("b", 0, 1), ent("b", 1, 2)}, comb},
      {"letter with its mark", comb, {ent("b", 0, 2)}, u16(u"[e\u0301|b]x")},
      // A split "c" range excludes nothing either.
      {"skipped code range excludes nothing", u16(u"😀https://a.ru"), {ent("c", 1, 13)},
       u16(u"😀[https://a.ru|u fg:L ->https://a.ru]")},
  });
}

TEST(StyledText, WebLinks) {
  runCases({
      {"trailing full stop", "см. https://a.ru/x.", {}, "см. [https://a.ru/x|u fg:L ->https://a.ru/x]."},
      {"in parentheses with a full stop", "(см. https://a.ru/x).", {}, "(см. [https://a.ru/x|u fg:L ->https://a.ru/x])."},
      {"own closing parenthesis lost too", "https://a.ru/wiki/Foo_(bar)", {},
       "[https://a.ru/wiki/Foo_(bar|u fg:L ->https://a.ru/wiki/Foo_(bar])"},
      {"a run of punctuation", u16(u"https://a.ru/x!?;:,»"), {}, u16(u"[https://a.ru/x|u fg:L ->https://a.ru/x]!?;:,»")},
      {"stops at guillemets and quotes", u16(u"«https://a.ru/x» 'http://b.ru'"), {},
       u16(u"«[https://a.ru/x|u fg:L ->https://a.ru/x]» '[http://b.ru|u fg:L ->http://b.ru]'")},
      {"stops at angle brackets and white space", u16(u"<https://a.ru>\u00A0x\thttps://b.ru\u2028y"), {},
       u16(u"<[https://a.ru|u fg:L ->https://a.ru]>\u00A0x\t[https://b.ru|u fg:L ->https://b.ru]\u2028y")},
      {"Cyrillic, emoji and inner comma belong to it", u16(u"https://a.ru/путь,да😀 x"), {},
       u16(u"[https://a.ru/путь,да😀|u fg:L ->https://a.ru/путь,да😀] x")},
      {"capital scheme is not a link", "HTTP://A.RU Https://a.ru", {}, "HTTP://A.RU Https://a.ru"},
      {"a bar is encoded, not refused", "https://a.ru/x|y ok", {}, "[https://a.ru/x|y|u fg:L ->https://a.ru/x%7Cy] ok"},
      {"a host that is no host: coloured, no link", "https://a|b/ ok", {}, "[https://a|b/|fg:L] ok"},
      {"bare scheme", "http://.", {}, "[http://|u fg:L ->http://]."},
      {"link inside code", "`https://a.ru`", {ent("c", 0, 14)}, "[`https://a.ru`|c bg:C]"},
      {"link inside pre", "https://a.ru", {ent("pre", 0, 3)}, "[htt|c bg:C]ps://a.ru"},
      {"link inside spoiler", "https://a.ru", {ent("sp", 8, 1)}, "https://[a|fg:M bg:M].ru"},
      {"link inside an explicit link", "https://a.ru", {ent("a", 0, 12, "https://b.ru")},
       "[https://a.ru|u fg:L ->https://b.ru]"},
      {"explicit link that does not parse still excludes", "см https://a.ru @ivan",
       {ent("a", 0, 21, "https://a.b/x|y"), ent("a", 0, 2, "")}, "см https://a.ru @ivan"},
      {"explicit link without a scheme is no link", "сайт", {ent("a", 0, 4, "kelvo.app")}, u16(u"сайт")},
      // A prefix mark glues itself to the next character: the link does not
      // fit the text's characters, so it stays plain, yet it still keeps
      // the mention inside it from being made.
      {"link not on character boundaries still excludes", u16(u"\u0600https://a.ru/@ivan"), {},
       u16(u"\u0600https://a.ru/@ivan")},
      {"lone surrogate elsewhere does not turn links off", u16(u"\xD800 https://a.ru @ivan"), {},
       u16(u"\xD800 [https://a.ru|u fg:L ->https://a.ru] [@ivan|fg:L ->pelkomention:ivan]")},
  });
}

TEST(StyledText, Mentions) {
  // The letters a to y. The match stops after t, the 20th, and "uvwxy" remains as plain text
  // instead of voiding the mention.
  const QString longRun = "@abcdefghijklmnopqrstuvwxy";  // 25 handle characters
  runCases({
      {"one character is no mention", "@a и @", {}, u16(u"@a и @")},
      {"two characters", "@ab", {}, "[@ab|fg:L ->pelkomention:ab]"},
      {"only the first 20 characters", longRun, {},
       "[@abcdefghijklmnopqrst|fg:L ->pelkomention:abcdefghijklmnopqrst]uvwxy"},
      {"inside an e-mail address", "ivan@mail.ru", {}, "ivan[@mail|fg:L ->pelkomention:mail].ru"},
      {"underscore and hyphen travel encoded", "@ivan_o-k", {}, "[@ivan_o-k|fg:L ->pelkomention:ivan%5Fo%2Dk]"},
      {"Russian letters stay as they are", u16(u"@Ёжик_ёж"), {}, u16(u"[@Ёжик_ёж|fg:L ->pelkomention:Ёжик%5Fёж]")},
      {"@ inside a web link", "https://a.ru/@ivan", {}, "[https://a.ru/@ivan|u fg:L ->https://a.ru/@ivan]"},
      {"inside code and spoiler", "@ivan @petr", {ent("c", 0, 5), ent("sp", 7, 1)},
       "[@ivan|c bg:C] @[p|fg:M bg:M]etr"},
      {"inside an explicit link", "@ivan", {ent("a", 1, 2, "https://x.ru")}, "@[iv|u fg:L ->https://x.ru]an"},
      {"mention in bold keeps bold, no underline", "@ivan", {ent("b", 0, 5)}, "[@ivan|b fg:L ->pelkomention:ivan]"},
      {"mention followed by a combining mark stays plain", u16(u"@ivan\u0301 @petr"), {},
       u16(u"@ivan\u0301 [@petr|fg:L ->pelkomention:petr]")},
      {"mentions exclude nothing", "@ivan", {ent("u", 0, 5)}, "[@ivan|u fg:L ->pelkomention:ivan]"},
  });
}

// ---- Taps --------------------------------------------------------------

// What a tap hands a mention to: it keeps the handles.
struct MentionSpy {
  // The returned function captures this, so the spy must outlive every call made through it.
  std::function<void(const QString&)> fn() {
    return [this](const QString& h) { handles << h; };
  }
  QStringList handles;
};

// routeLinkTap sends a tap one of three ways: a mention's decoded handle to the router, web, mail
// and phone addresses to the opener, and anything else nowhere. The rows check both receivers, so
// a mention that also opened a URL would fail.
TEST(LinkTaps, RouteMentionsInsideAndOpenOnlyWebAndMail) {
  struct TapCase {
    const char* url;
    QString handle;  // empty: the router is not called
    bool opens;
  };
  const TapCase cases[] = {
      {"pelkomention:ivan%5Fo%2Dk", "ivan_o-k", false},
      {"pelkomention:ivan", "ivan", false},
      {"pelkomention:%D0%B8%D0%B2%D0%B0%D0%BD", u16(u"иван"), false},
      {"pelkomention:%FF%FE", "%FF%FE", false},  // not UTF-8: undecoded
      {"https://kelvo.app/a", {}, true},
      {"http://x.ru", {}, true},
      {"mailto:a@b.ru", {}, true},
      {"tel:+79990001122", {}, true},
      {"javascript:alert(1)", {}, false},
      {"file:///etc/passwd", {}, false},
      {"kelvo://x", {}, false},
      {"kelvo.app", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh spy and list for each row, so calls cannot carry over from the row before.
    MentionSpy spy;
    std::vector<QUrl> opened;
    shell::routeLinkTap(QUrl(QString::fromUtf8(c.url)), [&](const QUrl& u) { opened.push_back(u); }, spy.fn());
    EXPECT_EQ(spy.handles, c.handle.isEmpty() ? QStringList{} : QStringList{c.handle});
    // Must stop the test on a mismatch, because the next line reads opened[0].
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u);
    if (c.opens) EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.url)));
  }
}

// With a null router a mention tap must be dropped, not passed to the URL opener instead.
TEST(LinkTaps, MentionWithNoRouterDoesNothing) {
  int opened = 0;
  shell::routeLinkTap(QUrl("pelkomention:ivan"), [&](const QUrl&) { ++opened; }, nullptr);
  EXPECT_EQ(opened, 0);
}

// openLink's return value must agree with whether it called the opener. Unlike routeLinkTap it has
// no router, so a mention address is simply refused, as are an empty string and a host with a
// space in it.
TEST(ChatLinks, OpensOnlyWebMailAndPhone) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {{"https://example.org/a", true}, {"http://x.ru", true},         {"mailto:a@b.ru", true},
                        {"javascript:alert(1)", false},  {"file:///etc/passwd", false}, {"pelkomention:ivan", false},
                        {"tel:+79990001122", true},      {"", false},                   {"https://a b", false}};
  for (const auto& c : cases) {
    int n = 0;
    EXPECT_EQ(shell::openLink([&](const QUrl&) { ++n; }, c.url), c.opens) << c.url;
    EXPECT_EQ(n, c.opens ? 1 : 0) << c.url;
  }
}

// ---- The view in the harness --------------------------------------------

// Mounted under a view model (over a transport that answers every request
// with an empty object): a mention tap reaches it as a resolve request.
class MsgTextTest : public shelltest::ShellTest {
 protected:
  // Puts the view under a view model and a URL recorder, the two places a tap can end up. Both go
  // into the environment before the options are moved into mountWith. The view model is passed as
  // a raw pointer and remains owned by the fixture.
  ui::Harness& mount(ui::View v, double width = 300) {
    ui::Harness::Options o = testsupport::phone({.safeArea = {}});
    o.env.setObject<core::AppVm>(vm.get());
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    return mountWith(
        ui::VStack({.spacing = 12, .align = ui::HGuide::Leading}, {std::move(v)}).frame({.width = width}).padding(20),
        std::move(o));
  }
  ui::Harness& mountText(const QString& text, QList<Ent> ents = {}) {
    return mount(shell::MsgText{text, std::move(ents), core::P::text()});
  }
  // The first node named "Text", or an empty Found when there is none, which callers can test as a
  // bool.
  ui::Found textNode() {
    auto all = h->findAll([](const ui::Node& n) { return n.name() == "Text"; });
    return all.empty() ? ui::Found{} : all[0];
  }
  // A point just inside the top left corner, on the first characters of the first line. Tests that
  // use it must therefore put the link or mention at the very start of the text.
  QPointF start(const ui::Found& f) { return {f.frame.left() + 4, f.frame.top() + 10}; }
  // The handles the view model was asked to open, in order.
  QStringList mentioned() {
    // Lets work started by a tap run before the recorded requests are read; without it a mention
    // could be missed. Requests to other paths are ignored, and the handle is decoded from the
    // query, so results compare with the handle as typed.
    h->advance(20);
    QStringList out;
    for (const auto& q : fake->requests())
      if (q.url.path().endsWith(QStringLiteral("/api/mod/resolve")))
        out << QUrlQuery(q.url).queryItemValue(QStringLiteral("h"), QUrl::FullyDecoded);
    return out;
  }
};

TEST_F(MsgTextTest, TapOnWebLinkOpensIt) {
  mountText("https://kelvo.app/a");
  ASSERT_TRUE(h->tap(start(textNode())));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("https://kelvo.app/a"));
  EXPECT_TRUE(mentioned().isEmpty());
}

// Whatever the pattern finds opens: characters a strict parser refuses are
// sent percent-encoded (and only web addresses still leave the app).
TEST_F(MsgTextTest, TapOnLooselyWrittenLinksOpensThem) {
  struct Case {
    QString text, url;
  };
  // A percent sign is encoded only when it does not begin a valid escape: "100%" becomes "100%25",
  // but "100%25" is left alone rather than becoming "100%2525". Square brackets are encoded in a
  // path yet kept around an IPv6 host.
  const Case cases[] = {
      {"https://a.ru/x|y", "https://a.ru/x%7Cy"},
      {"https://a.ru/2^10", "https://a.ru/2%5E10"},
      {"https://a.ru/{id}", "https://a.ru/%7Bid%7D"},
      {"https://a.ru/`q`", "https://a.ru/%60q%60"},
      {"https://a.ru/a\\b", "https://a.ru/a%5Cb"},
      {"https://a.ru/100%", "https://a.ru/100%25"},
      {"https://a.ru/100%25", "https://a.ru/100%25"},
      {"https://a.ru/?q=%zz", "https://a.ru/?q=%25zz"},
      {"https://a.ru/x[1]", "https://a.ru/x%5B1%5D"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {u16(u"https://пример.рф/путь|1"), u16(u"https://пример.рф/путь%7C1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // The recorder belongs to the fixture and outlives each mount, so it is emptied to keep the
    // count at one per row.
    opened.clear();
    mountText(c.text);
    ASSERT_TRUE(h->tap(start(textNode())));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isValid());
    // Both sides are compared fully encoded, which gives Cyrillic hosts and paths one form. The
    // expected address is parsed strictly, so a badly written row yields an invalid URL and cannot
    // pass by being repaired.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QUrl(c.url, QUrl::StrictMode).toString(QUrl::FullyEncoded));
  }
  // The same rule for links from elsewhere (link cards, buttons).
  int n = 0;
  EXPECT_TRUE(shell::openLink([&](const QUrl&) { ++n; }, "https://a.ru/100%"));
  EXPECT_FALSE(shell::openLink([&](const QUrl&) { ++n; }, "javascript:alert(`x`)"));
  // The count spans both calls above: one opened, one refused.
  EXPECT_EQ(n, 1);
}

// Follows a handle all the way round: the link holds ivan%5Fo%2Dk, the tap decodes it, and the
// request must carry ivan_o-k again.
TEST_F(MsgTextTest, TapOnMentionGoesToTheViewModelOnly) {
  mountText("@ivan_o-k привет");
  ASSERT_TRUE(h->tap(start(textNode()))) << "the mention run takes the tap";
  EXPECT_EQ(mentioned(), QStringList{"ivan_o-k"});
  EXPECT_TRUE(opened.empty()) << "a mention never leaves the app";
}

TEST_F(MsgTextTest, TapOnUnsafeExplicitLinkOpensNothing) {
  for (const char* u : {"javascript:alert(1)", "file:///etc/passwd"}) {
    SCOPED_TRACE(u);
    mountText("нажми сюда", {ent("a", 0, 10, u)});
    // Runs the same input through styledText to check how it is drawn, while the tap below checks
    // what it does. The entity covers all 10 units, so exactly one span is expected.
    const StyledText st = shell::styledText("нажми сюда", {ent("a", 0, 10, u)}, kLink);
    ASSERT_EQ(st.spans.size(), 1);
    EXPECT_TRUE(st.spans[0].link.isEmpty()) << "drawn as plain text";
    EXPECT_FALSE(st.spans[0].fg) << "in the text's own colour";
    EXPECT_FALSE(st.spans[0].underline);
    // The result is not checked, since only the effects matter here: no URL opened and no handle
    // requested.
    h->tap(start(textNode()));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(mentioned().isEmpty());
  }
}

TEST_F(MsgTextTest, TapOnSpoilerDoesNothing) {
  // The spoiler spans all 24 units, including the web link and the mention, so neither may become
  // a tap target.
  mountText("тайна https://a.ru @ivan", {ent("sp", 0, 24)});
  const auto f = textNode();
  EXPECT_FALSE(h->tap(start(f)));
  // Near the right edge, where the mention is drawn; the tap before it hits the hidden word at the
  // start.
  EXPECT_FALSE(h->tap(QPointF(f.frame.right() - 4, f.frame.top() + 10)));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(mentioned().isEmpty());
}

TEST_F(MsgTextTest, WrapsAndIsNeverTruncated) {
  QString longText;
  // 180 units of words plus a link, far more than fits on one line at width 200.
  for (int i = 0; i < 30; ++i) longText += u16(u"слово ");
  longText += "https://kelvo.app/end";
  // A parent that limits lines must not cut message text short.
  mount(ui::View(shell::MsgText{longText, {}, core::P::text()}).lineLimit(1).frame({.height = 20}), 200);
  const auto f = textNode();
  ASSERT_TRUE(f);
  EXPECT_EQ(f.text, longText) << "nothing cut off";
  // More than 80 high, so neither the line limit nor the 20-high frame around the text has
  // squeezed it.
  EXPECT_GT(f.frame.height(), 16 * 5) << "several lines";
  // Text must wrap at the 200 it was given; the extra half allows for rounding.
  EXPECT_LE(f.frame.width(), 200.5);
}

TEST_F(MsgTextTest, DrawsEveryStyle) {
  const QString a = u16(u"Жирный, курсив, подчёркнутый, зачёркнутый и код x = 1; и спойлер тайна.");
  // Offsets are counted by hand in UTF-16 units. The last entry repeats the range of the italic
  // one, so that word is drawn both bold and italic.
  const QList<Ent> ae = {ent("b", 0, 6),   ent("i", 8, 6),   ent("u", 16, 12), ent("s", 30, 11), ent("c", 48, 6),
                         ent("sp", 65, 5), ent("b", 8, 6)};
  const QString b = u16(u"Ссылка https://kelvo.app/новости, упоминание @ivan_ok и @ёжик, почта ivan@mail.ru, "
                        u"явная ссылка и цитата. 😀🇷🇺👍🏽 e\u0301");
  const QList<Ent> be = {ent("a", 83, 12, "https://kelvo.app"), ent("q", 98, 6)};
  // Guards the hand-counted offsets: if the wording changes, these fail at once instead of the
  // picture quietly styling the wrong words. Only the ranges checked here are covered, so recount
  // the others after an edit.
  ASSERT_EQ(b.mid(83, 12), u16(u"явная ссылка"));
  ASSERT_EQ(b.mid(98, 6), u16(u"цитата"));
  ASSERT_EQ(a.mid(65, 5), u16(u"тайна"));
  mount(ui::VStack({.spacing = 12, .align = ui::HGuide::Leading},
                   {shell::MsgText{a, ae, core::P::text()}, shell::MsgText{b, be, core::P::text()},
                    shell::MsgText{"pre:\nfor (;;) {}", {ent("pre", 5, 11)}, core::P::text()}})
            .padding(12)
            .background(core::P::card()),
        340);
  const QString dir = QString(KELVO_TEST_OUT);
  // The output folder may not exist yet, and it has to before the image is written.
  QDir().mkpath(dir);
  // The image is for looking at: the test checks that it was written, not its pixels.
  EXPECT_TRUE(h->png(dir + "/chats-richtext.png"));
  // Confirms from the node tree that URL opening is wired into the mounted texts, which the image
  // cannot show.
  const QString dump = h->dumpTree();
  EXPECT_TRUE(dump.contains("OpenURL"));
}

}  // namespace
