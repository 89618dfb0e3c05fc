#pragma once
// Percent-encoding of one path part or query value.
#include <QString>
#include <QStringView>

namespace core {

// Keeps letters and digits of any script and "-._~"; every other code point
// becomes its UTF-8 bytes as %XX (upper-case hex). A lone surrogate is
// encoded as U+FFFD. Always gives an encoded text, never the raw input.
QString pct(QStringView s);

// One path part made from an id the server or a link gave: pct(id), or an
// empty text when the id is empty or only dots. Percent-encoding keeps dots,
// and even an encoded dot is read back as a dot when the address is parsed,
// so "." and ".." would still mean "this folder" and "the folder above" to
// whatever normalises the path: such an id names nothing.
QString pathPart(QStringView id);

// True when every part of the path of `path` (up to "?") is a real name: not
// empty, not "." or ".." (also when written as %2E). The query is not looked at.
bool cleanPath(QStringView path);

}  // namespace core
