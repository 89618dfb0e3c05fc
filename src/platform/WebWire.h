#pragma once
// What the app and its web engine helper (kelvo-web, platform/webengine/)
// say to each other over the helper's standard input and output: frames of
// a 32-bit big-endian length and a QDataStream body that starts with one of
// the operations below. The helper's answers carry what the page's scripts
// returned: outside input, read with the same care as any.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace platform::webwire {

enum Op : quint8 {
  // app -> helper
  Make = 'M',  // page id, origin (QUrl), size (QSize)
  Load = 'L',  // page id, html (QString), base (QUrl)
  Run = 'R',   // page id, call id, script (QString)
  Drop = 'D',  // page id
  // helper -> app
  Loaded = 'l',  // page id, ok (bool)
  Ran = 'r',     // call id, value (QVariant)
};

// Far above any answer a page gives (a live frame of 1024 px square is
// about 11 MB as text); a longer frame means the stream is broken.
inline constexpr quint32 kMaxFrame = 64u << 20;
inline constexpr QDataStream::Version kStream = QDataStream::Qt_6_4;

// One frame: the length, then what `write` puts in the body.
template <typename F>
QByteArray frame(F&& write) {
  QByteArray body;
  {
    QDataStream s(&body, QIODevice::WriteOnly);
    s.setVersion(kStream);
    write(s);
  }
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(quint32(body.size()), out.data());
  return out + body;
}

enum class Next { Frame, Wait, Broken };

// Takes the first whole frame's body off the front of `buf`.
inline Next take(QByteArray& buf, QByteArray& body) {
  if (buf.size() < 4) return Next::Wait;
  const quint32 n = qFromBigEndian<quint32>(buf.constData());
  if (n > kMaxFrame) return Next::Broken;
  if (quint64(buf.size()) < 4 + quint64(n)) return Next::Wait;
  body = buf.mid(4, n);
  buf.remove(0, 4 + n);
  return Next::Frame;
}

}  // namespace platform::webwire
