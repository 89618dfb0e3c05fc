#pragma once
// Percent-encoding of one path part or query value.
#include <QString>
#include <QStringView>

namespace core {

// Keeps letters and digits of any script and "-._~"; every other code point
// becomes its UTF-8 bytes as %XX (upper-case hex). A lone surrogate is
// encoded as U+FFFD. Always gives an encoded text, never the raw input.
QString pct(QStringView s);

}  // namespace core
