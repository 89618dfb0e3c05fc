#pragma once
// The five collectible tiers of gifts, anonymous numbers and usernames:
// "common", "rare", "epic", "legend" and "myth".
#include <QColor>
#include <QHash>
#include <QString>

namespace core {

// The tiers to their display names.
const QHash<QString, QString>& tierNames();
// A tier's display name; empty for an id outside the table (ids compared exactly).
QString tierName(const QString& tier);
// A tier's chip colour; every other id ("common" and the empty text too,
// ids compared exactly) is the muted grey.
QColor tierColor(const QString& tier);

}  // namespace core
