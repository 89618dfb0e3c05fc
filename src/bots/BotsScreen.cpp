/*
 * Draws the list of the user's bots and leads on to the creation form, a bot's details and a chat.
 * A load task keyed on the attempt number fills the store held in the state; the body then shows a
 * failure, a loading text, an empty text or the list, depending on the store's loaded flag and the
 * failure text. The form and the details are covers bound to state fields, so setting or clearing
 * a field opens or closes them. Both are given the same store the list is drawn from.
 */
#include "bots/BotsScreen.h"

#include "async/Clock.h"
#include "bots/BotDetail.h"
#include "bots/BotNewSheet.h"
#include "bots/BotParts.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/App.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"

namespace bots {

using namespace ui;
namespace P = core::P;

View BotRow::body() const {
  std::vector<View> row{
      shell::Avatar{it.pub, it.avatar, it.name, 44},
      VStack({.spacing = 1, .align = HGuide::Leading},
             {
                 Text(it.name).font(Font::system(16, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                 Text(QStringLiteral("@") + it.username).font(Font::system(14)).foreground(P::blue()).lineLimit(1),
             }),
      Spacer(6),
  };
  if (it.pending >= 1)
    row.push_back(shell::GiftChip{QString::number(it.pending) + QStringLiteral(" в очереди"), P::warn()});
  row.push_back(shell::Ico{QStringLiteral("chv"), 16, P::muted()});
  // The content shape makes the whole padded rectangle take the tap, including the empty stretch
  // left by the Spacer.
  return PlainButton(HStack({.spacing = 12}, std::move(row))
                         .padding(Horizontal, 14)
                         .padding(Vertical, 10)
                         .contentShape(Rectangle()),
                     onTap);
}

View BotsScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The load task and the covers capture this shared pointer, which keeps the store alive for as
  // long as one of them still needs it.
  const std::shared_ptr<BotsVm> b = c->b;
  c.observe(*b);

  // A failed load is shown as one, never as an empty list; the list shown
  // before stays, with the failure as a toast.
  c.task(c->attempt, [c, b, &vm]() -> async::Task<void> {
    // Filled by the failure callback while the load runs and read after it; being shared, it does
    // not tie the callback to this coroutine's frame.
    auto why = std::make_shared<QString>();
    auto load = b->load(vm, [why](const QString& t) { *why = t; });
    const bool got = co_await load;
    if (!got) shell::tellLoadFailure(vm, c, &State::failed, b->loaded(), *why);
  });

  auto close = onClose;
  // Closes the screen, then opens the chat once the cover has gone.
  auto openChat = [&vm, close](const QString& pub) {
    if (close) close();
    // The task captures the view model and the account but nothing of the screen, which is being
    // closed while it sleeps.
    auto t = async::spawn([&vm, pub]() -> async::Task<void> {
      co_await async::sleep(kChatDelayMs);
      vm.open(core::Conv::dm(pub));
    });
  };

  std::vector<View> col;
  col.push_back(VStack({.spacing = 8},
                       {
                           shell::Ico{QStringLiteral("bot"), 38, P::blue()},
                           Text(QStringLiteral("Свои боты и API")).font(Font::system(18, Weight::Bold)).foreground(P::text()),
                           Text(QStringLiteral("Создай бота, получи токен и пиши для него код по простому REST API. Можно до ") +
                                QString::number(b->max()) + QStringLiteral(" ботов на человека."))
                               .font(Font::system(14))
                               .foreground(P::muted())
                               .multilineTextAlignment(HGuide::Center)
                               .padding(Horizontal, 24),
                       })
                    .padding(Top, 6));

  const QList<BotItem> list = b->items();
  // The order of the branches matters: an empty list means "no bots yet" only once a document has
  // been taken over, so both cases without one are ruled out before the list is looked at.
  if (!b->loaded() && !c->failed.isEmpty()) {
    col.push_back(shell::loadFailed(
                      c->failed,
                      [c] {
                        // One update does both: clearing the text brings the loading line back,
                        // and the new number makes the task run again.
                        c.update([](State& s) {
                          s.failed.clear();
                          ++s.attempt;
                        });
                      },
                      12)
                      .padding(Vertical, 10));
  } else if (!b->loaded()) {
    col.push_back(Text(QStringLiteral("Загрузка…")).font(Font::system(15)).foreground(P::muted()).padding(Vertical, 10));
  } else if (list.isEmpty()) {
    col.push_back(Text(QStringLiteral("Ботов пока нет")).font(Font::system(15)).foreground(P::muted()).padding(Vertical, 10));
  } else if (!list.isEmpty()) {
    // Built as they scroll in: a list the service got wrong may be long.
    auto shared = std::make_shared<const QList<BotItem>>(list);
    // The estimate follows from a row's parts: the avatar of 44 with 10 of padding above and below
    // makes 64, and the separator brings it to about 65. Rows are keyed by the bot's id, not by
    // position, so a row keeps its identity when the list changes around it.
    col.push_back(BCard({LazyStack({.spacing = 0, .estimate = 65},
                                   LazyRows{int(shared->size()),
                                            [shared](int i) { return Key(QStringLiteral("bot:") + (*shared)[i].id); },
                                            [shared, c](int i) {
                                              // The handler keeps the id, not the index, so a tap
                                              // opens the bot drawn in this row even if the
                                              // store's list has been replaced since.
                                              const QString id = (*shared)[i].id;
                                              View row = BotRow{(*shared)[i], [c, id] {
                                                                  c.set(&State::detail, std::optional<QString>(id));
                                                                }};
                                              if (i + 1 == shared->size()) return row;
                                              // The separator starts 70 in, where the text does:
                                              // 14 of row padding, 44 of avatar and 12 of spacing.
                                              // The last row returned above without one.
                                              return VStack({.spacing = 0},
                                                            {row, Rectangle()
                                                                      .fill(P::line2())
                                                                      .frame({.maxWidth = inf, .height = 0.5})
                                                                      .padding(Leading, 70)});
                                            }})}));
  }

  // Before the first load both hold the store's starting value of 3, so the button already reads
  // as creation but is disabled. Once loaded, a remainder of zero or less swaps the label for the
  // limit.
  const qint64 left = b->left(), max = b->max();
  // Until the list is there the creation waits: the first bot would appear
  // where its button is, and a tap meant for the bot would open the form.
  std::vector<View> actions{
      GBtn{left >= 1 ? QStringLiteral("Создать бота")
                     : QStringLiteral("Лимит — ") + QString::number(max) + QStringLiteral(" бота"),
           0, left > 0 && b->loaded(), [c] { c.set(&State::creating, true); }},
      GBtn{QStringLiteral("Чат с @BotFather"), 1, true, [openChat] { openChat(kBotFather); }},
  };
  if (auto u = docsUrl(b->docs(), shell::webBase())) actions.push_back(DocLink{*u, 12});
  col.push_back(VStack({.spacing = 10}, std::move(actions)).padding(Horizontal, 14));

  // Closes the form and opens the details in one state change. BotsVm::create passes the server's
  // document to the store before it hands out the id, so the list is refreshed ahead of the
  // details page.
  auto created = [c](const QString& id) {
    c.update([&](State& s) {
      s.creating = false;
      s.detail = id;
    });
  };
  return View(shell::FullSheet{QStringLiteral("Мои боты"), onClose, View(),
                               ScrollView(VStack({.spacing = 14}, std::move(col)).padding(Bottom, 24))})
      .fullScreenCover(c.bind(&State::creating),
                       [b, c, created] {
                         return View(BotNewSheet{b, [c] { c.set(&State::creating, false); }, created});
                       })
      .fullScreenCover<QString>(c.bind(&State::detail), [b, c, openChat](const QString& id) {
        // The id given to the page sets the details of one bot apart from those of another, so
        // view state is not carried over between them.
        return View(BotDetail{b, id, [c] { c.set(&State::detail, std::optional<QString>()); },
                              [c, openChat](const QString& pub) {
                                // The details cover is taken down first; openChat then closes the
                                // screen beneath it and waits before opening the chat.
                                c.set(&State::detail, std::optional<QString>());
                                openChat(pub);
                              }})
            .id(QStringLiteral("detail:") + id);
      });
}

}  // namespace bots
