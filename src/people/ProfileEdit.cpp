// Editing the own nick and about text, and choosing the own handle.
#include "people/ProfileEdit.h"

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/App.h"
#include "shell/Forms.h"

namespace people {

using namespace ui;
namespace P = core::P;


// Blanks at either end are cut before the count, so they cannot help a nick reach two: one letter
// between blanks counts as 1 and leaves the button disabled, two letters pass.
bool ProfileEditSheet::canSave(const QString& nick) { return core::graphemes(core::trimBlanks(nick)) >= 2; }

View ProfileEditSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The fields are a copy taken when the sheet appears, so typing changes only this State until
  // the save. With no own profile both start empty, and canSave then keeps the button disabled.
  c.onAppear([c, &vm] {
    const auto me = vm.me();
    c.update([&me](State& s) {
      s.nick = me ? me->display() : QString();
      s.about = me ? me->about : QString();
    });
  });
  auto close = onClose;
  // The state is read when this runs, not when it is built, so the text goes out as it stands at
  // the tap. Closing is left to saveProfile, which gets the callback.
  auto save = [c, &vm, close] { vm.saveProfile(c->nick, c->about, close); };
  return shell::FullSheet{"Профиль", onClose, View(),
                          VStack({.spacing = 10, .align = HGuide::Leading},
                                 {
                                     shell::fieldLabel("Ник"),
                                     shell::Field{shell::capped(c.bind(&State::nick), kNickMax), "Ник"},
                                     shell::fieldLabel("О себе"),
                                     shell::Field{shell::capped(c.bind(&State::about), kAboutMax), "Пара слов о себе", true},
                                     shell::PrimaryBtn{"Сохранить", canSave(c->nick), P::blue(), save},
                                     Spacer(),
                                 })
                              .padding(Horizontal, 14)};
}

const QRegularExpression& HandleSheet::handleRe() {
  // One letter, 2 to 18 middle characters and one closing letter or digit make 4 to 20 in all.
  // "ab_1" passes; "abc" is too short, "1abc" starts with a digit and "abc_" ends with an
  // underscore.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{2,18}[A-Za-z0-9]$"));
  return re;
}

// Trimming comes first so that blanks in front use up none of the kMax places: two blanks and 20
// letters keep all 20 letters, where cutting first would keep 18.
QString HandleSheet::normalise(const QString& typed) { return core::firstGraphemes(core::trimBlanks(typed), kMax); }

QString HandleSheet::linkLine(const QString& web, const QString& h) {
  QString site = web;
  for (const char* scheme : {"https://", "http://"})
    if (site.startsWith(QLatin1String(scheme))) site.remove(0, int(qstrlen(scheme)));
  return QStringLiteral("Ссылка на тебя: ") + site + QStringLiteral("/#@") + (h.isEmpty() ? QStringLiteral("имя") : h);
}

View HandleSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto me = vm.me();
  // The text set here is the own handle, which the task below treats as nothing to check, so an
  // untouched sheet asks the service nothing.
  c.onAppear([c, &vm] {
    const auto m = vm.me();
    c.set(&State::h, m ? m->handle : QString());
  });

  // Checks the text as it stands: the local rule at once, the service once
  // typing has paused; a newer text cancels the check of an older one.
  const QString h = c->h;
  c.task(h, [c, &vm, h]() -> async::Task<void> {
    // The answer for the previous text is dropped before anything else. The claim button follows
    // ok, so a stale true would offer a name that has not been checked.
    c.update([](State& s) {
      s.ok = false;
      s.failed = false;
    });
    const auto m = vm.me();
    // Without an own profile this compares with an empty string. The comparison minds letter case,
    // so the own handle typed in another case goes on to the checks below.
    if (h.isEmpty() || h == (m ? m->handle : QString())) {
      c.set(&State::status, QString());
      co_return;
    }
    if (!handleRe().match(h).hasMatch()) {
      c.set(&State::status, QStringLiteral("Латиница, цифры и _, от 4 до 20 символов, начинается с буквы"));
      co_return;
    }
    c.set(&State::status, QStringLiteral("Проверяю…"));
    // Letters typed less than 350 ms apart cancel each other's wait here, so a quickly typed name
    // costs one request, for its last text.
    const bool waited = co_await async::sleep(kQuietMs);
    if (!waited) co_return;
    bool gone = co_await async::cancelled();
    if (gone) co_return;
    auto check = vm.handleCheck(h);
    const std::pair<bool, QString> answer = co_await check;
    // The text may have changed while the service was answering; without this second test an old
    // answer could set ok for a newer name.
    gone = co_await async::cancelled();
    if (gone) co_return;
    const bool free = answer.first;
    const QString said = answer.second.isEmpty() ? QStringLiteral("Занято") : answer.second;
    c.update([free, said](State& s) {
      s.ok = free;
      s.status = free ? QStringLiteral("Свободно") : said;
    });
  });

  auto close = onClose;
  auto claim = [c, &vm, close, h] {
    vm.setHandle(h, [c, close](std::optional<QString> err) {
      if (err) {
        // A refusal stays in the status line, in the error colour; the button
        // stays for another try.
        c.update([&err](State& s) {
          s.status = *err;
          s.failed = true;
        });
        return;
      }
      if (close) close();
    });
  };
  auto remove = [&vm, close] {
    vm.setHandle(QString(), [close](std::optional<QString>) {
      if (close) close();
    });
  };
  // A refused claim leaves ok true, so failed has to be tested first; the other way round the
  // refusal would be painted green.
  const QColor statusColor = c->failed ? P::red() : c->ok ? P::green() : P::muted();
  auto field = c.bind(&State::h).filtered(
      [](const QString&, const QString& next) { return std::optional<QString>(normalise(next)); });
  return shell::FullSheet{
      "Имя пользователя", onClose, View(),
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 shell::Field{field, "username"},
                 when(!c->status.isEmpty(), Text(c->status).font(Font::system(14)).foreground(statusColor)),
                 Text(linkLine(shell::webBase(), c->h)).font(Font::system(13)).foreground(P::muted()),
                 shell::PrimaryBtn{"Занять имя", c->ok, P::blue(), claim},
                 when(me && !me->handle.isEmpty(), Text("Убрать имя")
                                                       .font(Font::system(16, Weight::Semibold))
                                                       .foreground(P::red())
                                                       .frame({.maxWidth = inf})
                                                       .padding(14)
                                                       .cardBG(14)
                                                       .contentShape(Rectangle())
                                                       .onTap(remove)),
                 Spacer(),
             })
          .padding(Horizontal, 14)};
}

}  // namespace people
