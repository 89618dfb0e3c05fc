#pragma once
// The wallet: the screen with the virtual card, receiving and sending, the
// reward and weekly pay cards and the history, all drawn from one wallet
// document the server sends ("/api/econ/me"), plus the small helpers they
// share.
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "ui/Ui.h"

namespace economy {

// ---- helpers -----------------------------------------------------------------

// The wallet's action blue (#3A7CF0).
const QColor& ecoBlue();
// "мар 07 в 09:15": month, two-digit day and the local time.
QString eDate(qint64 ts);
// A blank before every fourth character after the first: "1234 5678 9012".
QString cardNo(const QString& s);
// Puts a text on the desktop's clipboard.
void copyText(const QString& text);
// The currency label of a document: its "cur", "ЦЮ" when empty.
QString curOf(const core::Rec& d);

// ---- the card and receiving ----------------------------------------------------

struct BankCard {
  qint64 balance = 0;
  QString cur, sub, holder, last4;
  std::function<void()> onQr;
  ui::View body() const;
};

struct EcoBtn {
  QString text;
  std::function<void()> action;
  ui::View body() const;
};

// A code with its copy button; `v` is copied, `shown` is what the row shows.
struct CodeRow {
  QString v, shown;
  ui::View body(ui::Ctx<>& c) const;
};

struct ReceiveDialog {
  QString pub, card, cur;
  std::function<void()> onClose;
  ui::View body() const;
};

// ---- history ---------------------------------------------------------------------

struct LogRow {
  core::Rec x;
  QString me;
  QHash<QString, QString> names;
  bool sep = false;
  ui::View body() const;
  // An entry's row rebuilt unchanged (the history laid out again) keeps its
  // views without running body.
  friend bool operator==(const LogRow& a, const LogRow& b) {
    return a.sep == b.sep && a.me == b.me && a.x.raw() == b.x.raw() && a.names == b.names;
  }

  // What a row shows for an entry, decided apart from drawing it.
  enum class Dir { In, Out, Between };
  struct Look {
    Dir dir = Dir::Between;
    QString title, subtitle, icon, amount;  // amount: sign and grouped figure
    QColor disc;
  };
  Look look() const;
  QString nm(const QString& key) const;
};

// ---- the screen --------------------------------------------------------------------

struct EarnCard {
  core::Rec e;
  QString cur;
  QString txt() const;
  ui::View body() const;
};

struct MoneyScreen {
  std::function<void()> onClose;
  struct State {
    std::optional<core::Rec> eco;
    int tick = 0;
    bool recv = false, send = false, rtg = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Display names of accounts for the history rows.
  static QHash<QString, QString> nameMap(const core::Rec& d);
  // At most this many history entries are shown.
  static constexpr int kLogRows = 200;
};

// ---- sending ---------------------------------------------------------------------------

struct SendDialog {
  core::Rec d;
  QString cur;
  std::function<void(bool sent)> onClose;
  // The wallet document reloaded after a transfer's answer was lost: the
  // presenter shows it (and hands it back as `d`) before another try.
  std::function<void(const core::Rec&)> onDoc;
  struct State {
    QString to, amt, note, err;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  QString balanceLine() const;
  // The people the recipient field suggests for its text; empty when the list is hidden.
  QList<core::Rec> suggestions(const QString& to) const;
  // The amount field keeps numerals only, at most 12 of them.
  static QString amountFilter(const QString& typed);
  // The message field keeps its first 120 characters.
  static QString noteFilter(const QString& typed);
  // The local checks in their order; an empty text means the transfer may go.
  QString check(const QString& to, const QString& amt) const;
};

}  // namespace economy
