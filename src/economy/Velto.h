#pragma once
// The Velto subscription page with its nickname style editor, the banner
// that advertises it, and buying ЦЮ for roubles: both pages are paid by a
// donation link and confirmed by a screenshot that staff check by hand.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "platform/Picker.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace economy {

// ---- shared look -------------------------------------------------------------

const QColor& vxInk();     // text and icons on silver
const QColor& vxSilver();  // selected outlines and tiles
const QColor& vxGrey();    // secondary text, inactive icons

// Consecutive rows of n (n ≥ 1); the last one shorter.
template <class T>
QList<QList<T>> vxChunks(const QList<T>& list, int n) {
  QList<QList<T>> out;
  for (qsizetype i = 0; i < list.size(); i += n) out.push_back(list.mid(i, std::min<qsizetype>(n, list.size() - i)));
  return out;
}

// A payment screenshot made ready to send: the longer side brought down to
// 1600 pixels (never enlarged), opaque, JPEG at quality 85. Nothing when the
// bytes are not an image.
std::optional<QByteArray> shotJpeg(const QByteArray& bytes);

ui::View vxBtn(const QString& text, bool primary, std::function<void()> action);
ui::View vxNote(const QString& text, bool bad);
// A button in the look of vxBtn, dimmed and inert when not enabled.
ui::View bigBtn(const QString& text, bool primary, bool enabled, std::function<void()> action);
// The screenshot picker's face.
ui::View shotPickerFace(bool busy);

// Opens a link only when it is a web address.
void openWeb(const std::function<void(const QUrl&)>& open, const QString& link);

// ---- picking the screenshot ------------------------------------------------------

struct Picked {
  bool chosen = false;               // false: the user closed the picker
  std::optional<QByteArray> bytes;   // nothing: the chosen file could not be read
  QString failure;                   // the picker itself could not be shown
};
// Asks `picker` (the app's file chooser: shell::registry(c).services.picker)
// for one picture and reads it.
async::Task<Picked> pickShot(std::shared_ptr<platform::Picker> picker);

// Picks (through `picker`), prepares and sends a payment screenshot once;
// `busy` brackets the upload, `sent` hears that the service took it,
// `reloaded` gets the page's document fetched again after a lost answer.
async::Task<void> sendShot(core::AppVm* vm, std::shared_ptr<platform::Picker> picker, std::function<QString()> query, std::function<void(bool)> busy,
                           std::function<void()> sent, std::function<void(const core::Rec&)> reloaded = nullptr);

// The way to pay both pages share: the steps, the button that opens the
// donation link, copying the own ID and the screenshot picker.
struct PayBlock {
  QString steps, payLabel, pub, link;
  bool busy = false;
  std::function<void()> attach;  // the picker's action
};
std::vector<ui::View> payBlock(core::AppVm& vm, const std::function<void(const QUrl&)>& open, PayBlock b);

// ---- the page's document ------------------------------------------------------------
// What both pages read of "/api/mod/velto"; a missing field or one of
// another kind reads as empty, zero or false.

// A pack of ЦЮ for roubles; a subscriber gets `tsyuVelto`.
struct TsyuPack {
  QString id;
  qint64 rub = 0, tsyu = 0, tsyuVelto = 0;
  static TsyuPack parse(const core::Rec& r);
  // The pack as it can be offered, or nothing without its id or with a
  // price or an amount that is no number.
  static std::optional<TsyuPack> read(const core::Rec& r);
};

struct VeltoDoc {
  bool on = false;  // subscribed
  bool forever = false;
  qint64 until = 0;
  QString pub, link;  // the own ID for the payment's comment, the donation link
  QString payStatus;  // the last screenshot's: "pending", "no" or empty
  QString cur;        // "ЦЮ" when empty
  std::optional<qint64> balance;  // none when the document does not tell it
  qint64 month = 0, year = 0;  // the plans' prices (VeltoScreen::price)
  QList<TsyuPack> packs;
  // The saved nickname style; the icon "star" when none is saved.
  QString nc, nc2, nst, nic;
  bool nglow = false;
  // The choices of the style editor: each list only when all of it is texts.
  QStringList colors, icons;
  static VeltoDoc parse(const core::Rec& d);
  // A document whose balance or texts are of another kind (a null balance,
  // a number for the currency) or whose packs are no list cannot be shown:
  // its amounts would be made up.
  static bool readable(const core::Rec& d);
};

// ---- the subscription ------------------------------------------------------------

struct Perk {
  QString icon, title, desc;
};
const QList<Perk>& livePerks();
const QList<Perk>& comingPerks();

struct VeltoBanner {
  bool on = false;
  std::function<void()> action;
  ui::View body() const;
};

struct VeltoScreen {
  std::function<void()> onClose;
  struct State {
    std::optional<VeltoDoc> d;
    QString failed;   // why the first load failed (shown with another try)
    int attempt = 0;  // another try loads again
    QString plan = QStringLiteral("m");
    QString nc, nc2, nst;
    bool nglow = false;
    QString nic = QStringLiteral("star");
    bool busy = false, sent = false;
    bool picking = false;  // a screenshot is being picked, converted or sent
  };
  ui::View body(ui::Ctx<State>& c) const;

  static QString dateText(qint64 secs);
  // Only one space, before the last three digits.
  static QString spaced(qint64 n);
  static qint64 price(const core::Rec& d, const QString& plan);
};

// ---- buying ЦЮ ---------------------------------------------------------------------

struct TsyuBuyScreen {
  std::function<void()> onClose;
  struct State {
    std::optional<VeltoDoc> d;
    QString failed;   // why the first load failed (shown with another try)
    int attempt = 0;  // another try loads again
    QString pack = QStringLiteral("m");
    bool busy = false, sent = false;
    bool picking = false;  // a screenshot is being picked, converted or sent
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Digits grouped in threes by plain spaces (core::Fmt::grouped): prices and
  // balances are written out in full, however large.
  static QString n(qint64 v);
  static qint64 bonus(const TsyuPack& pack);
  // The pack the steps and the pay button are for: the one picked, else the first.
  static std::optional<TsyuPack> chosen(const QList<TsyuPack>& packs, const QString& pack);
};

// What the two pages do apart from drawing (VeltoActions.cpp): each loads
// the page's document, and sends a payment screenshot once, one at a time
// from the tap on.
struct VeltoActions {
  ui::Ctx<VeltoScreen::State> c;
  core::AppVm* vm = nullptr;
  std::shared_ptr<platform::Picker> picker;  // the app's file chooser

  // Loads the page and its saved nickname style, then the own account (the
  // settings banner follows a subscription that changed meanwhile).
  async::Task<void> load() const;
  void attach() const;
  void saveNick() const;
};

struct TsyuBuyActions {
  ui::Ctx<TsyuBuyScreen::State> c;
  core::AppVm* vm = nullptr;
  std::shared_ptr<platform::Picker> picker;

  async::Task<void> load() const;
  // A screenshot must name a pack the service has; the one shown first is
  // only a suggestion.
  void attach() const;
};

}  // namespace economy
