/*
 * Encodes and checks the pieces of a request path. The encoder walks UTF-16 text one code point at
 * a time, copying what may stay and passing the rest through a UTF-8 step that writes each byte as
 * %XX. The id helper refuses dot-only ids before encoding, and the path check judges a finished
 * path part by part.
 */
#include "core/Pct.h"

namespace core {
namespace {

void appendByte(QString& out, unsigned char b) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out += u'%';
  out += QChar(kHex[b >> 4]);
  out += QChar(kHex[b & 0xF]);
}

// The lead byte's high bits give the length and each later byte carries six bits: U+20AC takes the
// three-byte branch and becomes %E2%82%AC.
void appendUtf8(QString& out, char32_t cp) {
  if (cp < 0x80) {
    appendByte(out, (unsigned char)cp);
  } else if (cp < 0x800) {
    appendByte(out, (unsigned char)(0xC0 | (cp >> 6)));
    appendByte(out, (unsigned char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    appendByte(out, (unsigned char)(0xE0 | (cp >> 12)));
    appendByte(out, (unsigned char)(0x80 | ((cp >> 6) & 0x3F)));
    appendByte(out, (unsigned char)(0x80 | (cp & 0x3F)));
  } else {
    appendByte(out, (unsigned char)(0xF0 | (cp >> 18)));
    appendByte(out, (unsigned char)(0x80 | ((cp >> 12) & 0x3F)));
    appendByte(out, (unsigned char)(0x80 | ((cp >> 6) & 0x3F)));
    appendByte(out, (unsigned char)(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

QString pct(QStringView s) {
  QString out;
  out.reserve(s.size());
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = s[i];
    char32_t cp = c.unicode();
    qsizetype len = 1;
    if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(c, s[i + 1]);
      len = 2;
    } else if (c.isSurrogate()) {
      cp = 0xFFFD;  // unpaired: not encodable as UTF-8
    }
    const bool keep = cp == u'-' || cp == u'.' || cp == u'_' || cp == u'~' ||
                      (cp != 0xFFFD && QChar::isLetterOrNumber(cp));
    if (keep)
      out += s.mid(i, len);
    else
      appendUtf8(out, cp);
    i += len;
  }
  return out;
}

QString pathPart(QStringView id) {
  // An empty id has 0 dots and size 0, so this one comparison catches it together with "." and
  // "..".
  if (id.count(u'.') == id.size()) return {};
  return pct(id);
}

bool cleanPath(QStringView path) {
  const qsizetype q = path.indexOf(u'?');
  if (q >= 0) path = path.left(q);
  if (!path.startsWith(u'/')) return false;
  // Empty parts are kept by the split, so "/", "/a/" and "/a//b" are all refused.
  for (QStringView part : path.mid(1).split(u'/')) {
    if (part.isEmpty()) return false;
    qsizetype chars = 0, dots = 0;
    // An encoded dot counts as one character: ".%2E" gives 2 dots in 2 characters and is refused,
    // "a.b" gives 1 in 3 and passes.
    for (qsizetype i = 0; i < part.size(); ++chars) {
      const bool encodedDot = part.mid(i, 3).compare(u"%2e", Qt::CaseInsensitive) == 0;
      if (encodedDot || part[i] == u'.') ++dots;
      i += encodedDot ? 3 : 1;
    }
    if (dots == chars) return false;
  }
  return true;
}

}  // namespace core
