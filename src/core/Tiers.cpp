/*
 * Turns tier ids into display names and chip colours. The names sit in a table built once and
 * shared by reference, while the colours come from a separate chain of comparisons, so a new tier
 * has to be added in both places.
 */
#include "core/Tiers.h"

#include "core/Color.h"
#include "core/Palette.h"

namespace core {

const QHash<QString, QString>& tierNames() {
  static const QHash<QString, QString> names{
      {QStringLiteral("common"), QStringLiteral("Обычный")},  {QStringLiteral("rare"), QStringLiteral("Редкий")},
      {QStringLiteral("epic"), QStringLiteral("Эпический")},  {QStringLiteral("legend"), QStringLiteral("Легендарный")},
      {QStringLiteral("myth"), QStringLiteral("Мифический")},
  };
  return names;
}

QString tierName(const QString& tier) { return tierNames().value(tier); }

QColor tierColor(const QString& tier) {
  if (tier == u"rare") return P::sky();
  if (tier == u"epic") return colorArgb(0xFFB388FF);
  if (tier == u"legend") return P::warn();
  if (tier == u"myth") return colorArgb(0xFFFF6B8B);
  return P::muted();
}

}  // namespace core
