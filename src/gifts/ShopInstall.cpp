// The gift shop, the transfer picker and the sale price dialog in the
// registry, for the profile, the conversation and the gift detail.
#include "gifts/Block.h"
#include "gifts/Install.h"
#include "gifts/Picker.h"
#include "gifts/PriceDialog.h"
#include "gifts/Shop.h"
#include "shell/Registry.h"

namespace gifts {

void installShop(shell::Registry& r, std::shared_ptr<Gifts> g) {
  auto& s = r.screens;
  s.giftShop = [g](const QString& to, const QString& name, const QString& initial, std::function<void()> close,
                   std::function<void()> done) {
    return ui::View(GiftShop{g, to, name, initial, std::move(close), std::move(done)});
  };
  s.giftTransferPicker = [](const QString& what, std::function<void(const QString&, const QString&)> pick,
                            std::function<void()> close) {
    return ui::View(TransferSheet{what, std::move(close), std::move(pick)});
  };
  s.giftSalePrice = [](const QString& what, qint64 initial, std::function<void(qint64)> done,
                       std::function<void()> cancel) {
    return ui::View(PriceDialog{std::max<qint64>(0, initial), what, std::move(cancel), std::move(done)});
  };
  r.profile.giftsBlock = [g](const QString& pub, bool isMe, const QString& name) {
    return ui::View(GiftsBlock{g, pub, isMe, name});
  };
}

}  // namespace gifts
