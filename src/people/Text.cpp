/*
 * Trims and shortens form text through the core helpers; a capped binding cuts each write to n
 * graphemes before storing it.
 */
#include "people/Text.h"
#include "core/Graphemes.h"
#include "core/Trim.h"

namespace people {

QString trimSpaces(const QString& s) { return core::trimSpaceTab(s); }

ui::Binding<QString> capped(ui::Binding<QString> b, int n) {
  return b.filtered([n](const QString&, const QString& next) { return std::optional<QString>(core::firstGraphemes(next, n)); });
}

}  // namespace people
