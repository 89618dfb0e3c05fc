#include "channels/AdCard.h"

#include "core/Palette.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

View AdCard::body() const {
  return VStack({.spacing = 8, .align = HGuide::Leading},
                {
                    Text(ad.str(u"head")).font(Font::system(16, Weight::Semibold)).foreground(P::text()),
                    Text(ad.str(u"text")).font(Font::system(14)).foreground(P::muted()),
                })
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(14);
}

}  // namespace channels
