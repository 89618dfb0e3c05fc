#pragma once
// Reaching beyond the open conversation: the search of its messages on the
// server, and forwarding one message to another chat or a channel.
#include <QList>
#include <QString>
#include <functional>

#include "core/Json.h"
#include "core/Models.h"
#include "ui/State.h"
#include "ui/View.h"

namespace media {

struct SearchPanel {
  core::Conv c;
  std::function<void(qint64)> onPick;
  std::function<void()> onClose;
  struct State {
    QString q;
    QList<core::Rec> res;
    bool empty = false;
    bool focused = true;  // the field takes the keys as the panel opens
    QString failed;       // why the search of `q` failed (the hits of an earlier one stay)
    int tries = 0;        // another try of the same text, asked for by hand
  };
  ui::View body(ui::Ctx<State>& cx) const;

  // The request of a query; empty when the query (spaces and tabs trimmed)
  // is shorter than two characters.
  static QString path(const core::Conv& c, const QString& q);
};

struct ForwardSheet {
  core::Conv from;
  core::Msg m;
  std::function<void()> onClose;
  struct State {
    QString q;
    QList<core::Rec> chans;
    QString failed;  // why the load of `chans` failed, while none came
    int tries = 0;   // another try of that load, asked for by hand
  };
  ui::View body(ui::Ctx<State>& cx) const;

  // The filter: the query with spaces and tabs trimmed, lower-cased, found
  // anywhere in the lower-cased name; an empty query lets everything pass.
  static bool ok(const QString& q, const QString& name);
};

}  // namespace media
