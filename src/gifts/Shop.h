#pragma once
// The gift shop: the service's gifts for sale, one chosen and shown large,
// a short message, the sender hidden or not, a limited gift's upgrade paid
// at once, and the purchase sent to a person (or to oneself).
#include <QList>
#include <QString>
#include <functional>

#include "async/Task.h"
#include "core/Json.h"
#include "gifts/Gifts.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace gifts {

struct GiftShop {
  GiftsRef g;
  QString to;       // the recipient's public key
  QString name;     // the recipient's name, for the title
  QString initial;  // the gift to choose first; empty: the default one
  std::function<void()> onClose;
  std::function<void()> onDone;  // after a gift was sent

  static constexpr int kDefaultMsgLen = 60;

  struct State {
    QList<core::Rec> cat;
    qint64 balance = 0;
    int msgLen = kDefaultMsgLen;
    QString sel = QStringLiteral("star");
    bool anon = false;
    bool up = false;
    QString text;
    bool busy = false;
    // The chosen gift turns live; false for good once the live model failed.
    bool live = true;
    int loads = 0;  // loads started; only the latest one's answer is taken
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The gift the sheet shows: the one chosen, else the first of the list.
  static core::Rec shown(const QList<core::Rec>& cat, const QString& sel);
  // The price with a limited gift's upgrade when it is paid at once.
  static qint64 total(const core::Rec& item, bool up);
  static bool limited(const core::Rec& item) { return item.int_(u"limit") > 0; }
  // The recipient is the own account (keys compared without letter case).
  static bool toSelf(const QString& to, const QString& ownPub);
  // The message as typed, cut to at most `len` characters (none below 0).
  static QString cut(const QString& typed, int len);

  // Loads the shop's document into the sheet's state; an answer to a load
  // that a newer one has overtaken is dropped.
  static async::Task<void> load(ui::Ctx<State> c, core::AppVm& vm, GiftsRef g);
};

}  // namespace gifts
