/*
 * Draws the form for a new bot and sends it. Each change of the username starts a task that asks
 * the server about that name and writes userOk and hint into the state. That flag, the length of
 * the display name and the store's busy flag together decide whether the button and the Return key
 * do anything. Sending goes through BotsVm::create, whose outcome comes back either as text under
 * the fields or as an id passed to onCreated.
 */
#include "bots/BotNewSheet.h"

#include "async/Clock.h"
#include "bots/BotParts.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "shell/Forms.h"

namespace bots {

using namespace ui;
namespace P = core::P;

QString cleanUser(const QString& typed) {
  QString s = typed;
  // The "@" signs go before the trimming, so a blank that stood behind one ends up at the edge and
  // is cut too: "@ weather_bot" becomes "weather_bot".
  s.remove(u'@');
  return core::trimBlanks(s);
}

// Counts graphemes, not UTF-16 units, so one emoji made of several units is still a single
// character and too short a name.
bool nameReady(const QString& name) { return core::graphemes(core::trimBlanks(name)) >= 2; }

namespace {

Binding<QString> capped(Binding<QString> b, int n) {
  // The filter shortens the proposed text instead of refusing it, so a paste that is too long
  // keeps its first n characters.
  return b.filtered([n](const QString&, const QString& next) { return std::optional<QString>(core::firstGraphemes(next, n)); });
}

// Trims blanks and line breaks off both ends.
QString trimAll(const QString& s) { return s.trimmed(); }

}  // namespace

View BotNewSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const std::shared_ptr<BotsVm> b = this->b;
  c.observe(*b);

  // The username check: after every change of the field, once it has stayed
  // the same for a moment. A newer change cancels the older check.
  c.task(c->user, [c, &vm]() -> async::Task<void> {
    const QString name = c->user;
    // The earlier verdict is withdrawn before any waiting; otherwise the button could send an
    // edited username on the strength of the check of the old one.
    c.update([](State& s) {
      s.userOk = false;
      s.err.clear();
    });
    if (name.isEmpty()) {
      c.set(&State::hint, QString());
      co_return;
    }
    bool slept = co_await async::sleep(kUserCheckMs);
    if (!slept) co_return;
    bool gone = co_await async::cancelled{};
    if (gone) co_return;
    // Taken before the request and compared after it: an answer, or an authorization error, that
    // belongs to an earlier session must not touch the present one.
    const quint64 epoch = vm.epoch();
    core::Rec r;
    try {
      auto call = vm.net().call(QStringLiteral("/api/mod/bot/check?u=") + core::pct(name), std::nullopt, std::nullopt, 25);
      r = co_await call;
    } catch (const core::AuthError&) {
      if (vm.epoch() == epoch) vm.dropSession();
      co_return;
    } catch (...) {
      // A check that could not be made leaves the button disabled; the next
      // change of the field tries again.
      co_return;
    }
    gone = co_await async::cancelled{};
    // The answer counts only if the task still runs, the session is the same and the field still
    // holds the name that was asked about.
    if (gone || vm.epoch() != epoch || c->user != name) co_return;
    const bool ok = r.bool_(u"ok");
    c.update([&](State& s) {
      s.userOk = ok;
      s.hint = ok ? QStringLiteral("Свободно") : r.str(u"error");
    });
  });

  const bool busy = b->busy();
  // Worked out anew at each drawing and captured by value in go and submit, so both follow the
  // same rule as the button's enabled look.
  const bool canGo = nameReady(c->name) && c->userOk && !busy;
  auto created = onCreated;
  auto go = [c, &vm, b, created, canGo] {
    if (!canGo) return;
    c.set(&State::err, QString());
    // The fields are read at the moment of sending, so typing during the request does not change
    // what is sent. The username goes as it stands, since its field has already cleaned it.
    const QJsonObject body{{"name", core::trimBlanks(c->name)},
                           {"username", c->user},
                           {"about", trimAll(c->about)},
                           {"cmds", parseCmds(c->cmds)}};
    // Not tied to the form: a bot made after the form closed still opens.
    auto t = async::spawn([c, &vm, b, created, body]() -> async::Task<void> {
      auto call = b->create(vm, body);
      Created out = co_await call;
      if (!out.error.isEmpty()) {
        c.set(&State::err, out.error);
        co_return;
      }
      // Neither an error nor an id means the session ended meanwhile, so nothing is announced or
      // opened.
      if (out.id.isEmpty()) co_return;
      vm.say(QStringLiteral("Бот создан"));
      if (created) created(out.id);
    });
  };

  // Return in the name or the username creates the bot, as the button would.
  auto submit = [canGo, go] {
    if (canGo) go();
  };
  std::vector<View> col{
      BLabel{QStringLiteral("Имя бота")},
      View(shell::Field{.text = capped(c.bind(&State::name), kNameMax), .hint = QStringLiteral("Например, Погода"), .onSubmit = submit})
          .padding(Horizontal, 14),
      BLabel{QStringLiteral("Юзернейм — латиница, цифры, _ и обязательно «bot» на конце")},
      HStack({.spacing = 4},
             {
                 Text(QStringLiteral("@")).font(Font::system(17, Weight::Semibold)).foreground(P::muted()),
                 shell::Field{c.bind(&State::user).filtered([](const QString&, const QString& next) {
                                // Cleaned first and cut second, so an "@" takes up none of the 32
                                // places: "@" followed by 32 characters keeps all 32.
                                return std::optional<QString>(core::firstGraphemes(cleanUser(next), kUserMax));
                              }),
                              QStringLiteral("weather_bot"), false, ui::FieldOpts::Keys::Default, submit},
             })
          .padding(Horizontal, 14),
  };
  if (!c->hint.isEmpty())
    col.push_back(Text(c->hint)
                      .font(Font::system(13))
                      .foreground(c->userOk ? P::green() : P::red())
                      .frame({.maxWidth = inf, .alignment = align::leading})
                      .padding(Horizontal, 20));
  col.push_back(BLabel{QStringLiteral("Описание (необязательно)")});
  col.push_back(View(shell::Field{capped(c.bind(&State::about), kAboutMax), QStringLiteral("Что умеет бот"), true})
                    .padding(Horizontal, 14));
  col.push_back(BLabel{QStringLiteral("Команды (необязательно) — по одной в строке: команда - описание")});
  col.push_back(View(shell::Field{capped(c.bind(&State::cmds), kCmdsMax), QStringLiteral("start - Начать\nhelp - Помощь"), true})
                    .padding(Horizontal, 14));
  if (!c->err.isEmpty())
    col.push_back(Text(c->err).font(Font::system(14)).foreground(P::red()).padding(Horizontal, 20));
  col.push_back(View(shell::PrimaryBtn{busy ? QStringLiteral("Создаю…") : QStringLiteral("Создать бота"), canGo, P::blue(), go})
                    .defaultAction()
                    .padding(Horizontal, 14)
                    .padding(Top, 6));

  return View(shell::FullSheet{QStringLiteral("Новый бот"), onClose, View(),
                               ScrollView(VStack({.spacing = 10}, std::move(col)).padding(Bottom, 24))});
}

}  // namespace bots
