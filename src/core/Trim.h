#pragma once
// Trimming what the user typed. Line breaks inside and at the ends stay:
// they are part of a note or a message.
#include <QString>
#include <QStringView>

namespace core {

// Spaces and tabs off both ends.
QStringView trimSpaceTab(QStringView s);
inline QString trimSpaceTab(const QString& s) { return trimSpaceTab(QStringView(s)).toString(); }
// Tabs and every kind of space (no-break, thin, ideographic …) off both ends.
QString trimBlanks(const QString& s);

}  // namespace core
