#pragma once
// Trimming what the user typed. Line breaks inside and at the ends stay:
// they are part of a note or a message.
#include <QString>
#include <QStringView>

namespace core {

// Spaces and tabs off both ends.
QStringView trimSpaceTab(QStringView s);
inline QString trimSpaceTab(const QString& s) { return trimSpaceTab(QStringView(s)).toString(); }
// The first n UTF-16 units of s, a surrogate pair never split (a paste
// past a field's cap is cut to it rather than refused).
QString cutTo(const QString& s, qsizetype n);
// Someone else's text for a place that flows it as one paragraph (a chat
// preview): line breaks, paragraph separators and control characters
// become spaces.
QString oneLine(const QString& s);
// Tabs and every kind of space (no-break, thin, ideographic …) off both ends.
QString trimBlanks(const QString& s);

}  // namespace core
