#pragma once
// What promoted content shares: the report of an ad event and the orange
// "Реклама" label.
#include <QString>

#include "core/AppVm.h"
#include "ui/View.h"

namespace channels {

// Reports that the advertised channel was opened ("open") or subscribed to
// from an ad ("sub"). Returns at once; the report is never retried, and a
// failure stays silent. Without a campaign id nothing is sent.
void adHit(core::AppVm& vm, const QString& id, const QString& k);

struct AdTag {
  ui::View body() const;
  friend bool operator==(const AdTag&, const AdTag&) = default;
};

}  // namespace channels
