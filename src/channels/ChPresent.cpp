// What the channel screen lays over itself: the channel menu and the sheets.
#include "channels/AdCabinetSheet.h"
#include "channels/ChannelInfoSheet.h"
#include "channels/ChannelEditSheet.h"
#include "channels/ChannelScreen.h"
#include "channels/EarnSheets.h"
#include "channels/PostSheets.h"
#include "channels/Sheets.h"
#include "channels/SubsSheet.h"
#include "channels/VerifySheet.h"
#include "shell/Registry.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;

namespace {
// The id the loaded document gives itself, empty before it loads.
QString chId(const ChannelScreen::Cx& c) { return c->feed.info ? c->feed.info->id : QString(); }
}  // namespace

// Binds each sheet to a field of State: a flag, or an optional that also carries what the sheet
// shows. Other code opens a sheet by setting its field, and closing it resets the field. The
// handlers capture the context and not values from it, so they read the state as it is when they
// run.
View ChannelScreen::present(View screen, Cx& c, core::AppVm& vm) const {
  const ChannelScreen self = *this;
  auto close = onClose;
  // 50 for each row plus 32 around them, with one row more than menuItems() returns: 4 items give
  // 32 + 50 * 5 = 282. The menu below takes its rows from the same method, so a new item raises
  // the height by itself.
  const double menuH = 32 + 50.0 * double(menuItems(c, vm).size() + 1);
  // Read when a sheet is built, so it gets the document held at that moment, or an empty record
  // when there is none.
  auto doc = [c] { return c->feed.ch.value_or(core::Rec()); };
  auto off = [c](bool State::*flag) { return [c, flag] { c.set(flag, false); }; };
  // Passes from one sheet to another. The first flag is cleared at once and the second set through
  // later(), so that one cover is not asked to open in the same step in which the other is told to
  // close.
  auto thenLater = [c](bool State::*from, bool State::*to) {
    return [c, from, to] {
      c.set(from, false);
      later([c, to] { c.set(to, true); });
    };
  };
  // Esc and the mouse's back button leave the channel once nothing is open over it.
  return screen
      .onBack([close] {
        if (close) close();
        // Tells whether the press was used: with no onClose there is nothing to leave, and the
        // answer is false.
        return bool(close);
      })
      .sheet(c.bind(&State::menu),
             [c, &vm, self] { return View(ChannelMenu{self.menuItems(c, vm), [c] { c.set(&State::menu, false); }}); },
             {.detents = {Detent::fixed(menuH)}})
      .fullScreenCover(c.bind(&State::info),
                       [c, &vm, self, doc, off, thenLater] {
                         return View(ChannelInfoSheet{doc(), c->feed.posts, off(&State::info), thenLater(&State::info, &State::edit),
                                                      [c, &vm, self] {
                                                        // Looked up at the tap and not at drawing, since the
                                                        // sheet can stay open while the subscription
                                                        // changes. Without a document it counts as not
                                                        // subscribed.
                                                        const bool sub = c->feed.info && c->feed.info->sub;
                                                        self.setSubscribed(c, vm, !sub);
                                                      },
                                                      thenLater(&State::info, &State::subs),
                                                      thenLater(&State::info, &State::menu)});
                       })
      .fullScreenCover(c.bind(&State::edit),
                       [c, doc, off] {
                         return View(ChannelEditSheet{doc(), off(&State::edit), [c](const core::Rec& fresh) {
                                                        // The edited document goes in first, so the screen
                                                        // shows the new fields without waiting for the
                                                        // reload asked for next.
                                                        c.update([&](State& s) { s.feed.setCh(fresh); });
                                                        reload(c);
                                                      }});
                       })
      .fullScreenCover(c.bind(&State::subs), [doc, off] { return View(SubsSheet{doc(), off(&State::subs)}); })
      .fullScreenCover(c.bind(&State::promo),
                       [c, off] { return View(AdCabinetSheet{chId(c), off(&State::promo)}); })
      .fullScreenCover(c.bind(&State::addSt),
                       [c, off] {
                         const auto& make = shell::registry(c).screens.storyComposer;
                         // The story composer comes from the registry and may not be set there; an
                         // empty view stands in for it then.
                         if (!make) return View();
                         return make(chId(c), off(&State::addSt), [c] {
                           // This callback closes the composer and reloads the channel, while the
                           // plain close given before it does not reload.
                           c.set(&State::addSt, false);
                           reload(c);
                         });
                       })
      .fullScreenCover<shell::StoryOpen>(c.bind(&State::stOpen),
                                         [c](const shell::StoryOpen& o) {
                                           const auto& make = shell::registry(c).screens.storyViewer;
                                           if (!make) return View();
                                           return make(o.groups, o.start, [c] {
                                             // Clearing the optional closes the viewer. The reload
                                             // follows because the header draws its ring from the
                                             // document's `stories` and `unseen`, which viewing
                                             // can change.
                                             c.set(&State::stOpen, std::nullopt);
                                             reload(c);
                                           });
                                         })
      .fullScreenCover(c.bind(&State::vreq),
                       [c, doc, off] {
                         return View(VerifySheet{doc(), off(&State::vreq), [c] {
                                                   // Closes the sheet and fetches the channel again;
                                                   // closing through off() leaves what is held as it
                                                   // is.
                                                   c.set(&State::vreq, false);
                                                   reload(c);
                                                 }});
                       })
      .fullScreenCover<Post>(c.bind(&State::editPost),
                             [c, &vm, self](const Post& p) {
                               // The editor closes once the service has the edit.
                               return View(EditPostSheet{p.text, [c] { c.set(&State::editPost, std::nullopt); },
                                                         [c, &vm, self, pid = p.id](const QString& text) {
                                                           // The post's id was copied into this handler, as `p`
                                                           // is a reference that need not last until the text
                                                           // is saved.
                                                           self.editPost(c, vm, pid, text);
                                                         },
                                                         c->postSaving});
                             })
      .fullScreenCover(c.bind(&State::priceSheet),
                       [c, doc, off] {
                         // Opened with the price and teaser already chosen, so a second visit goes
                         // on from them.
                         return View(PricePostSheet{doc(), c->price, c->teaser, off(&State::priceSheet),
                                                    [c](qint64 p, const QString& t) {
                                                      // One update for all three, so the composer is not
                                                      // drawn with the new price beside the old teaser.
                                                      c.update([&](State& s) {
                                                        s.price = p;
                                                        s.teaser = t;
                                                        s.priceSheet = false;
                                                      });
                                                    }});
                       })
      .fullScreenCover(c.bind(&State::earn),
                       [doc, off, thenLater] {
                         // Withdrawing is reached from here: this sheet closes and the withdrawal
                         // sheet opens after it.
                         return View(EarnSheet{doc(), off(&State::earn), thenLater(&State::earn, &State::wd)});
                       })
      .fullScreenCover(c.bind(&State::wd), [c, &vm, self, doc, off] {
        return View(WithdrawSheet{doc(), off(&State::wd), [c, &vm, self](qint64 amt) {
                                    // Closed before the request is sent, unlike the post editor,
                                    // so the sheet is gone by the time the outcome is known and
                                    // the same amount cannot be sent from it again.
                                    c.set(&State::wd, false);
                                    self.withdraw(c, vm, amt);
                                  }});
      });
}

}  // namespace channels
