/*
 * Builds the page of one owned bot and the confirmation dialogs over it. Each draw looks the bot
 * up by id in the observed store and copies it, while the text being typed lives in the page's
 * State, filled from the store once. Handlers either change State, which also holds the token's
 * visibility and the dialog flags, or call BotActions, which works on the store. The static
 * helpers turn the form into a request body and compare it with the stored bot, so sending and
 * comparing use the same trimming.
 */
#include "bots/BotDetail.h"

#include "bots/BotParts.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/App.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"

namespace bots {

using namespace ui;
namespace P = core::P;

namespace {

// Cuts an overlong edit instead of refusing it: with n = 64, pasting 70 graphemes keeps the first
// 64. Graphemes are counted, not QChars, so an emoji of several code units is not split.
Binding<QString> capped(Binding<QString> b, int n) {
  return b.filtered([n](const QString&, const QString& next) { return std::optional<QString>(core::firstGraphemes(next, n)); });
}

View tokBtn(const QString& title, const QString& icon, std::function<void()> action) {
  return PlainButton(HStack({.spacing = 5},
                            {
                                shell::Ico{icon, 15, P::blue()},
                                Text(title).font(Font::system(14, Weight::Semibold)).foreground(P::blue()).lineLimit(1),
                            })
                         .frame({.maxWidth = inf})
                         .padding(Vertical, 9)
                         .background(RoundedRectangle(10).fill(P::card2())),
                     std::move(action));
}

}  // namespace

// The name and webhook go through trimBlanks and the description through trimmed(), but the
// commands are sent exactly as typed.
QJsonObject BotDetail::editBody(const QString& id, const State& s) {
  return QJsonObject{{"id", id},
                     {"name", core::trimBlanks(s.name)},
                     {"about", s.about.trimmed()},
                     {"cmds", s.cmds},
                     {"webhook", core::trimBlanks(s.hook)}};
}

// Compares what would be sent, not the raw form: with "Hi" stored, a description typed as " Hi "
// is unchanged, while a newline added to the commands is a change. BotActions::save relies on
// this, so a field added to editBody has to be compared here too.
bool BotDetail::unchanged(const BotItem& it, const State& s) {
  const QJsonObject body = editBody(it.id, s);
  return body.value("name").toString() == it.name && body.value("about").toString() == it.about &&
         body.value("cmds").toString() == it.cmds && body.value("webhook").toString() == it.webhook;
}

QString BotDetail::shownAddress(const QString& base) { return base + QStringLiteral("<токен>/метод"); }

// Puts nothing between base and token, so the base must already end where the token starts. The
// closing slash lets a method name follow directly. Unlike the shown address, the result contains
// the real token and is as secret as it.
QString BotDetail::copiedAddress(const QString& base, const QString& token) { return base + token + u'/'; }

View BotDetail::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const std::shared_ptr<BotsVm> b = this->b;
  const QString id = this->id;
  // Done before the early return below, so a page opened before its bot is known still follows the
  // store.
  c.observe(*b);
  const BotItem* found = b->find(id);

  // The form is filled once, as soon as the bot is known; later changes of
  // the store never overwrite what the user typed.
  c.task(found != nullptr, [c, b, id]() -> async::Task<void> {
    // Keeps typed text if the task runs again: its key can go back to false and then true when the
    // bot leaves the store and returns.
    if (c->filled) co_return;
    // Searched again by id, since the pointer found while drawing may no longer be valid when this
    // runs.
    if (const BotItem* it = b->find(id))
      c.update([&](State& s) {
        s.name = it->name;
        s.about = it->about;
        s.cmds = it->cmds;
        s.hook = it->webhook;
        s.filled = true;
      });
    co_return;
  });

  const QString title = found ? QStringLiteral("@") + found->username : QStringLiteral("Бот");
  if (!found)
    return View(shell::FullSheet{title, onClose, View(), Rectangle().fill(QColor(Qt::transparent))});
  const BotItem it = *found;
  // Copied into the handlers. The copies share ownership of the store, but vm is a raw pointer and
  // must outlive them.
  const BotActions act{&vm, b, id};

  // 1. Header.
  std::vector<View> photoRow{
      PlainButton(HStack({.spacing = 6},
                         {
                             shell::Ico{QStringLiteral("cam"), 17, P::blue()},
                             Text(it.avatar.isEmpty() ? QStringLiteral("Поставить фото") : QStringLiteral("Сменить фото"))
                                 .font(Font::system(15, Weight::Semibold))
                                 .foreground(P::blue()),
                         }),
                  [c, act] { act.pickPhoto(shell::registry(c).services.picker.get()); }),
  };
  if (!it.avatar.isEmpty())
    photoRow.push_back(PlainButton(Text(QStringLiteral("Убрать")).font(Font::system(15, Weight::Semibold)).foreground(P::red()),
                                   [act] { act.dropPhoto(); }));
  QString counters = QStringLiteral("Получил сообщений: ") + QString::number(it.msgs);
  if (it.pending >= 1) counters += QStringLiteral(" · в очереди ") + QString::number(it.pending);

  std::vector<View> col;
  col.push_back(VStack({.spacing = 8},
                       {
                           shell::Avatar{it.pub, it.avatar, it.name, 96},
                           HStack({.spacing = 18}, std::move(photoRow)),
                           Text(counters).font(Font::system(13)).foreground(P::muted()),
                       })
                    .padding(Top, 4));

  // 2. Chat with the bot.
  auto chat = onChat;
  const QString pub = it.pub;
  col.push_back(View(GBtn{QStringLiteral("Написать боту"), 0, true, [chat, pub] {
                          if (chat) chat(pub);
                        }})
                    .padding(Horizontal, 14));

  // 3. Token.
  const bool show = c->showToken;
  // The mask is made without the token, so it cannot reveal the token's length. Copying works
  // while the token is hidden, because copyToken reads the store rather than this text.
  col.push_back(BLabel{QStringLiteral("Токен для API")});
  col.push_back(VStack({.spacing = 10, .align = HGuide::Leading},
                       {
                           Text(show ? it.token : maskedToken())
                               .font(Font::system(14, Weight::Regular, Design::Monospaced))
                               .foreground(P::text())
                               .lineLimit(3)
                               .frame({.maxWidth = inf, .alignment = align::leading}),
                           HStack({.spacing = 8},
                                  {
                                      tokBtn(show ? QStringLiteral("Скрыть") : QStringLiteral("Показать"), QStringLiteral("key"),
                                             [c] { c.update([](State& s) { s.showToken = !s.showToken; }); }),
                                      tokBtn(QStringLiteral("Копировать"), QStringLiteral("copy"), [act] { act.copyToken(); }),
                                      tokBtn(QStringLiteral("Новый"), QStringLiteral("refresh"), [c] { c.set(&State::confirmRevoke, true); }),
                                  }),
                           Text(QStringLiteral("Токен — это пароль бота. Никому его не показывай."))
                               .font(Font::system(12.5))
                               .foreground(P::muted()),
                       })
                    .padding(14)
                    .cardBG(14)
                    .padding(Horizontal, 14));

  // 4. API address.
  col.push_back(BLabel{QStringLiteral("Адрес API")});
  col.push_back(PlainButton(HStack({.spacing = 8},
                                   {
                                       shell::Ico{QStringLiteral("link"), 18, P::blue()},
                                       Text(shownAddress(b->base()))
                                           .font(Font::system(14, Weight::Regular, Design::Monospaced))
                                           .foreground(P::text())
                                           .lineLimit(1),
                                       Spacer(4),
                                       shell::Ico{QStringLiteral("copy"), 16, P::muted()},
                                   })
                                .padding(14)
                                .cardBG(14),
                            [act] { act.copyAddress(); })
                    .padding(Horizontal, 14));

  // 5–8. The form.
  col.push_back(BLabel{QStringLiteral("Имя")});
  // The caps act on edits made through the bindings. Text filled in from the store is written
  // straight to State and is not shortened until it is edited.
  col.push_back(View(shell::Field{capped(c.bind(&State::name), 64), QStringLiteral("Имя бота")}).padding(Horizontal, 14));
  col.push_back(BLabel{QStringLiteral("Описание")});
  col.push_back(View(shell::Field{capped(c.bind(&State::about), 512), QStringLiteral("Что умеет бот"), true}).padding(Horizontal, 14));
  col.push_back(BLabel{QStringLiteral("Команды — по одной в строке: команда - описание")});
  col.push_back(View(shell::Field{capped(c.bind(&State::cmds), 4000), QStringLiteral("start - Начать"), true}).padding(Horizontal, 14));
  col.push_back(BLabel{QStringLiteral("Вебхук (необязательно) — сюда придут события. Пусто — забирай через getUpdates")});
  col.push_back(View(shell::Field{capped(c.bind(&State::hook), kHookMax), QStringLiteral("https://example.ru/hook")}).padding(Horizontal, 14));

  // 9. Save.
  const bool busy = b->busy();
  // Counted after trimming, so a name of one letter and a space has one grapheme and cannot be
  // saved.
  const bool canSave = !busy && core::graphemes(core::trimBlanks(c->name)) >= 2;
  col.push_back(View(shell::PrimaryBtn{busy ? QStringLiteral("Сохраняю…") : QStringLiteral("Сохранить"), canSave, P::blue(),
                                       [c, act, canSave] {
                                         // Checked in the handler too, so a press that gets past
                                         // the disabled button sends nothing. canSave dates from
                                         // this draw, while the form is read through c at the
                                         // press.
                                         if (canSave) act.save(*c);
                                       }}).defaultAction()
                    .padding(Horizontal, 14));

  // 10. Documentation.
  if (auto u = docsUrl(b->docs(), shell::webBase())) col.push_back(View(DocLink{*u, 8}).padding(Horizontal, 14));

  // 11. Deletion.
  col.push_back(View(GBtn{QStringLiteral("Удалить бота"), 2, true, [c] { c.set(&State::confirmDel, true); }})
                    .padding(Horizontal, 14)
                    .padding(Bottom, 24));

  const View page = View(shell::FullSheet{title, onClose, View(), ScrollView(VStack({.spacing = 12}, std::move(col)))});

  // The dialogs lie over the page in places of their own, so the page keeps
  // its scroll position and its fields while one comes and goes.
  View revoke, del;
  if (c->confirmRevoke)
    revoke = View(shell::ConfirmDialog{QStringLiteral("Выпустить новый токен? Старый перестанет работать сразу."),
                                       QStringLiteral("Выпустить"), [c] { c.set(&State::confirmRevoke, false); },
                                       [c, act] {
                                         // Cleared before the request goes out, so the dialog does
                                         // not wait for the answer and invite a second press,
                                         // which would ask for another token.
                                         c.set(&State::confirmRevoke, false);
                                         // Takes c because the answer decides showToken: true
                                         // after a renewal, false otherwise.
                                         act.renewToken(c);
                                       }});
  if (c->confirmDel)
    del = View(shell::ConfirmDialog{QStringLiteral("Удалить бота? Это нельзя отменить."), QStringLiteral("Удалить"),
                                    [c] { c.set(&State::confirmDel, false); },
                                    [c, act, close = onClose] {
                                      c.set(&State::confirmDel, false);
                                      // The page's close callback runs only once the removal has
                                      // succeeded; after a failure the page stays open.
                                      act.remove(close);
                                    }});
  return ZStack({page, revoke, del});
}

}  // namespace bots
