#pragma once
// Who sees the user's presence, who may write, who sees the photo and the
// "about" text, whether stories show in the chats, and the block list. The
// screen loads the privacy document each time it is shown, sends every
// change at once (once: its request id kept across retries) and shows what
// the service answers; after a failure it shows what the service holds.
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

#include "core/Json.h"
#include "ui/Ui.h"

namespace settings {

// The round selection mark of option and reason rows.
struct RadioDot {
  bool on = false;
  ui::View body() const;
};

struct PrivacyScreen {
  std::function<void()> onClose;

  struct Doc {
    QString seen = "all", write = "all", pf = "all", stories = "0";
    QList<QPair<QString, QString>> blk;  // public key, name
    friend bool operator==(const Doc&, const Doc&) = default;
  };
  struct State {
    Doc doc;
    bool loaded = false;
    // Answers may come back in another order than their requests went out
    // (each tap sends its own). Every request takes the next number; an
    // answer older than the one already shown is dropped, so a slow answer
    // never puts back a choice the user has since changed.
    qint64 sent = 0;
    qint64 shown = 0;
    // Why the first load failed (shown with another try); empty otherwise.
    QString failed;
    // Raised when a change's outcome is unknown and the document could not
    // be loaded to tell: the screen loads it again in the background.
    int resettle = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The document as the screen reads it: missing or empty texts fall back
  // to "all" ("0" for stories); block-list names and keys by the lenient rule.
  static Doc parse(const core::Rec& r);
  // Whether every setting the document gives is one the screen offers: one
  // that is not (another kind of value, an unknown choice) would leave its
  // group with nothing marked, so the document counts as unreadable. So
  // does one that gives none of the settings, or a block list that is no
  // list.
  static bool readable(const core::Rec& r);
  // The value of one setting ("seen", "write", "pf", "stories") in `d`.
  static QString valueOf(const Doc& d, const QString& key);
};

}  // namespace settings
