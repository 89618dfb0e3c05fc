#pragma once
// Text rules the people forms share: trimming and the length limits of their
// fields, counted in characters as the user sees them (core/Graphemes.h).
#include <QString>

#include "ui/State.h"

namespace people {

// Spaces and tabs cut from both ends; line breaks stay.
QString trimSpaces(const QString& s);
// A binding that keeps only the first n characters of whatever is written
// through it: over-long typing or pasting is cut, never refused.
ui::Binding<QString> capped(ui::Binding<QString> b, int n);

}  // namespace people
