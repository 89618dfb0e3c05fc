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

#include "async/Task.h"
#include "core/Json.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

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

// ---- records ---------------------------------------------------------------------
// What the wallet screens read of the server's records; a missing field or
// one of another kind reads as empty, zero or false.

// One entry of the history.
struct WalletEntry {
  QString frm, to, by, note;
  qint64 amt = 0, ts = 0;
  static WalletEntry parse(const core::Rec& r);
  // The entry as its row can show it, or nothing without an amount that is
  // a number or with a party or a time of another kind ("Казна → Казна
  // 0 ЦЮ" is a record gone wrong, not a transfer).
  static std::optional<WalletEntry> read(const core::Rec& r);
  friend bool operator==(const WalletEntry&, const WalletEntry&) = default;
};

// The map-mark reward's terms and today's count.
struct EarnTerms {
  bool on = false;
  qint64 wait = 0, base = 0, n = 0, max = 0, next = 0;
  static EarnTerms parse(const core::Rec& r);
};

// The weekly pay.
struct Salary {
  qint64 weekly = 0;
  bool autoPay = false;
  qint64 next = 0;  // when the next one is paid
  static Salary parse(const core::Rec& r);
};

// The wallet document ("/api/econ/me") as the screen draws it.
struct WalletDoc {
  core::Rec rec;  // as told, for the transfer dialog
  QString cur;    // "ЦЮ" when empty
  QString mePub, card, holder;
  qint64 balance = 0;
  std::optional<qint64> treasury;  // the team's budget, when the viewer may see it
  std::optional<EarnTerms> earn;
  std::optional<Salary> salary;
  QList<WalletEntry> log;  // at most MoneyScreen::kLogRows, newest first as told
  QHash<QString, QString> names;  // MoneyScreen::nameMap
  static WalletDoc parse(const core::Rec& r);
  // A wallet document without a balance that reads as a number cannot be
  // shown: its 0 would pass for the user's money. Nor can one whose card
  // texts or history are of another kind.
  static bool readable(const core::Rec& r);
};

// ---- history ---------------------------------------------------------------------

struct LogRow {
  WalletEntry x;
  QString me;
  QHash<QString, QString> names;
  bool sep = false;
  ui::View body() const;
  // An entry's row rebuilt unchanged (the history laid out again) keeps its
  // views without running body.
  friend bool operator==(const LogRow& a, const LogRow& b) {
    return a.sep == b.sep && a.me == b.me && a.x == b.x && a.names == b.names;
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
  EarnTerms e;
  QString cur;
  QString txt() const;
  ui::View body() const;
};

struct MoneyScreen {
  std::function<void()> onClose;
  struct State {
    std::optional<WalletDoc> eco;
    // Why the first load failed (shown with another try); empty otherwise.
    QString failed;
    int tick = 0;
    bool recv = false, send = false, rtg = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Display names of accounts for the history rows.
  static QHash<QString, QString> nameMap(const core::Rec& d);
  // At most this many history entries are shown.
  static constexpr int kLogRows = 200;
};

// What the wallet screen does apart from drawing (MoneyActions.cpp).
struct MoneyActions {
  ui::Ctx<MoneyScreen::State> c;
  core::AppVm* vm = nullptr;

  // Loads the wallet document; a failure (an unreadable document too) is
  // told over what was shown, which stays, else in its place.
  async::Task<void> load() const;
  // Another try after a failed first load.
  void retry() const;
  // The document the transfer dialog reloaded after a lost answer.
  void show(const core::Rec& d) const;
  // The transfer dialog closed; a transfer that went through reloads.
  void sendClosed(bool sent) const;
};

// ---- sending ---------------------------------------------------------------------------

// One person the recipient field may suggest.
struct Payee {
  QString pub, nick, username, city;
};

// What the transfer dialog reads of the wallet document.
struct SendTerms {
  qint64 balance = 0;
  qint64 fee = 0;  // per cent; below 1: none
  qint64 min = 0;  // the smallest fee
  bool lite = false;
  QList<Payee> people;
  static SendTerms parse(const core::Rec& d);

  QString balanceLine(const QString& cur) const;
  // The people the recipient field suggests for its text; empty when the list is hidden.
  QList<Payee> suggestions(const QString& to) const;
  // The local checks in their order; an empty text means the transfer may go.
  QString check(const QString& to, const QString& amt, const QString& cur) const;
};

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

  // The amount field keeps numerals only, at most 12 of them.
  static QString amountFilter(const QString& typed);
  // The message field keeps its first 120 characters.
  static QString noteFilter(const QString& typed);
};

// What the transfer dialog does apart from drawing (SendActions.cpp).
struct SendActions {
  ui::Ctx<SendDialog::State> c;
  core::AppVm* vm = nullptr;
  SendTerms terms;
  QString cur;
  std::function<void(bool sent)> onClose;
  std::function<void(const core::Rec&)> onDoc;

  // Checks what was typed and sends it once: one transfer at a time, a
  // retry of the same transfer carries the same request id, and a lost
  // answer reloads the wallet before another try.
  void submit() const;
};

}  // namespace economy
