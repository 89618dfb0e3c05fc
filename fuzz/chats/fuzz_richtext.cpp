// Arbitrary bytes -> a message text and a list of entities with any offsets
// and lengths (negative, past the end, inside surrogate pairs, overlapping,
// near the integer limits) -> styled spans, and every link of them tapped.
//
// Input layout:
//   byte 0        bit 0: the text is raw UTF-16 (little-endian pairs; lone
//                 surrogates and all); otherwise each byte below 0x80 is
//                 that ASCII character and each byte above picks one of the
//                 awkward units of kUnits. Bits 1-7: the number of entities.
//   6 bytes each  kind (low 4 bits index kKinds; bit 7: extreme offsets),
//                 offset (int16 LE), length (int16 LE), link (index into kUrls)
//   the rest      the text
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <cstdint>
#include <limits>

#include "shell/RichText.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

const char16_t kUnits[] = {
    0xD83D, 0xDE00, 0xD83C, 0xDDF7, 0xDDFA, 0xDFFD, 0xDC4D, 0xDB40, 0xDC61, 0xDC7F,  // surrogate halves
    0x0301, 0x0308, 0x20E3, 0x200D, 0xFE0F, 0x200C,                                  // marks, joiners, selectors
    0x0600, 0x0610, 0x0E33, 0x1100, 0x1161, 0x11A8, 0xAC00,                          // prepend, Thai, Hangul
    0x000D, 0x000A, 0x00A0, 0x2028, 0x0009, 0x3000,                                  // breaks and spaces
    0x00AB, 0x00BB, u'@', u'.', u')', u'_', u'-',                                    // guillemets, punctuation
    0x0430, 0x044F, 0x0401, 0x0451, 0x0410, 0x042F, 0x0439,                          // Cyrillic
    0xFFFD, 0xFFFF, 0x0000, 0x2764, 0x1F1E,                                           // odd ones
};

const char* const kKinds[] = {"b", "i", "u", "s", "c", "pre", "sp", "q", "a", "zz", "", "B", "a", "a", "sp", "c"};
const char* const kUrls[] = {"https://kelvo.app", "", "javascript:alert(1)", "https://a.b/x|y", "pelkomention:iv%5Fan",
                             "mailto:a@b.ru", "kelvo.app", "file:///etc/passwd", "pelkomention:%FF", "http://"};

struct Reader {
  const uint8_t* p;
  size_t n;
  bool take(size_t k) const { return n >= k; }
  uint8_t u8() {
    uint8_t v = *p;
    ++p, --n;
    return v;
  }
  int16_t i16() {
    int16_t v = int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8);
    p += 2, n -= 2;
    return v;
  }
};

qint64 extreme(int16_t v) {
  switch (uint16_t(v) % 6) {
    case 0: return std::numeric_limits<qint64>::max();
    case 1: return std::numeric_limits<qint64>::min();
    case 2: return (qint64(1) << 32) + (v >> 3);
    case 3: return -(qint64(1) << 32) + (v >> 3);
    case 4: return std::numeric_limits<int>::max();
    default: return qint64(std::numeric_limits<int>::min()) - 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  if (!r.take(1)) return 0;
  const uint8_t head = r.u8();
  const bool raw = head & 1;
  int count = head >> 1;

  QList<core::Ent> ents;
  while (count-- > 0 && r.take(6)) {
    const uint8_t k = r.u8();
    int16_t o = r.i16(), l = r.i16();
    const uint8_t u = r.u8();
    core::Ent e;
    e.t = QString::fromLatin1(kKinds[k & 0xF]);
    e.o = (k & 0x80) && (k & 0x20) ? extreme(o) : o;
    e.l = (k & 0x80) && (k & 0x40) ? extreme(l) : l;
    e.u = QString::fromLatin1(kUrls[u % std::size(kUrls)]);
    ents.push_back(e);
  }

  QString text;
  if (raw) {
    while (r.take(2)) text += QChar(char16_t(r.u8() | uint16_t(r.u8()) << 8));
  } else {
    while (r.take(1)) {
      const uint8_t b = r.u8();
      text += b < 0x80 ? QChar(char16_t(b)) : QChar(kUnits[(b - 0x80) % std::size(kUnits)]);
    }
  }

  const QColor link(0x12, 0x34, 0x56);
  const shell::StyledText st = shell::styledText(text, ents, link);
  check(st.text == text);

  // The spans cover the text exactly, in order; each starts on a character
  // boundary, so no styled or linked stretch (a union of spans) splits one.
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
  int at = 0;
  for (qsizetype i = 0; i < st.spans.size(); ++i) {
    const shell::Span& s = st.spans[i];
    check(s.start == at);
    check(s.len >= 1);
    bf.setPosition(s.start);
    check(bf.isAtBoundary());
    if (i > 0) {
      shell::Span probe = s;
      probe.start = st.spans[i - 1].start;
      probe.len = st.spans[i - 1].len;
      check(!(probe == st.spans[i - 1]));
    }
    at += s.len;
  }
  check(at == text.size());
  check(text.isEmpty() == st.spans.isEmpty());

  // Taps on every link: only web and mail addresses leave the app, and
  // mention links never do.
  int mentions = 0;
  const auto mentioned = [&](const QString&) { ++mentions; };
  for (const shell::Span& s : st.spans) {
    if (s.link.isEmpty()) continue;
    const QUrl u(s.link);
    const int before = mentions;
    bool opened = false;
    shell::routeLinkTap(u, [&](const QUrl& out) {
      const QString scheme = out.scheme();
      check(scheme == u"http" || scheme == u"https" || scheme == u"mailto");
      opened = true;
    }, mentioned);
    if (u.scheme() == u"pelkomention") check(!opened && mentions == before + 1);
  }
  return 0;
}
