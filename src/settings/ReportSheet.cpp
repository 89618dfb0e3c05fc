/*
 * Draws the sheet that sends a complaint about one person, and the pair of profile buttons that
 * open it or block that person. The sheet keeps the chosen reason, the note and a busy flag in its
 * state; its send button turns the first two into one request and, when that succeeds, says so and
 * calls onClose. The profile buttons only raise flags in their own state: one brings up an alert
 * whose destructive action does the blocking, the other covers the screen with the sheet, and the
 * sheet's onClose lowers that flag again.
 */
#include "settings/ReportSheet.h"

#include <QJsonObject>

#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "settings/PrivacyScreen.h"
#include "shell/Forms.h"

namespace settings {

using namespace ui;
namespace P = core::P;

// Built on the first call and handed out by reference, so the loop in body walks the same pairs at
// every draw. "spam" has to stay among the keys: it is the reason a new State starts with, and
// without it the sheet would open with no row marked.
const std::vector<std::pair<QString, QString>>& ReportSheet::reasons() {
  static const std::vector<std::pair<QString, QString>> r{{"spam", "Спам"},
                                                          {"scam", "Мошенничество"},
                                                          {"abuse", "Оскорбления"},
                                                          {"porn", "Неприемлемое содержание"},
                                                          {"other", "Другое"}};
  return r;
}

View ReportSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  std::vector<View> reasonRows;
  for (const auto& [key, label] : reasons()) {
    reasonRows.push_back(Button(HStack({Text(label).font(Font::system(17)).foreground(P::text()), Spacer(), RadioDot{key == c->why}})
                                    .padding(Insets{12, 14, 12, 14})
                                    .contentShape(Rectangle()),
                                [c, k = key] { c.set(&State::why, k); }));
  }
  // Each edit is cut to its first 600 graphemes instead of being turned down: a pasted text of 700
  // keeps the first 600. Counting graphemes keeps the cut from splitting an emoji made of several
  // code units.
  Binding<QString> text = c.bind(&State::text).filtered([](const QString&, const QString& next) -> std::optional<QString> {
    return core::firstGraphemes(next, kMaxText);
  });
  // Copied out of the view because the send closure runs after this call has returned, and must
  // not reach back through `this`.
  const QString pub = this->pub;
  const auto close = onClose;
  auto send = [c, &vm, pub, close] {
    // Stops a second tap that comes before the button has been redrawn as disabled.
    if (c->busy) return;
    c.set(&State::busy, true);
    // Put together before the job starts, so edits made while the request is out do not alter it,
    // and askAgain below gets exactly the body that was sent. A note of nothing but spaces goes
    // out as an empty text.
    const QJsonObject body{{"pub", pub}, {"why", c->why}, {"text", c->text.trimmed()}};
    auto job = async::spawn([c, &vm, body, close]() -> async::Task<void> {
      // A report creates a case at the service: sent once, its request id
      // kept for the user's next try when the answer was lost. Nothing the
      // app loads shows the reports made, so a lost answer is settled by
      // asking again with that id: the service answers from its memory when
      // the report is already there.
      const QString path = QStringLiteral("/api/mod/report");
      auto t = vm.callOnce(path, body, nullptr, vm.askAgain(path, body));
      const core::Once r = co_await t;
      // Cleared before the result is looked at, so that a failed report leaves the sheet open with
      // its reason and note, ready for another try.
      c.set(&State::busy, false);
      if (!r.ok()) co_return;
      vm.say(QStringLiteral("Жалоба отправлена"));
      if (close) close();
    });
  };
  View col = VStack({.spacing = 10, .align = HGuide::Leading},
                    {
                        Text(QStringLiteral("К жалобе приложатся последние сообщения этого человека вам в личке."))
                            .font(Font::system(13))
                            .foreground(P::muted()),
                        VStack({.spacing = 0}, std::move(reasonRows)).frame({.maxWidth = inf}).cardBG(16),
                        shell::Field{.text = text, .hint = QStringLiteral("Что случилось (необязательно)"), .multiline = true},
                        View(shell::PrimaryBtn{QStringLiteral("Отправить"), !c->busy, P::blue(), send}).defaultAction(),
                    })
                 .padding(Insets{0, 14, 24, 14});
  return shell::FullSheet{QStringLiteral("Пожаловаться"), onClose, View(), ScrollView(col)};
}

View ProfileSafety::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  auto btn = [](const QString& t, QColor col, std::function<void()> tap) {
    return Button(Text(t)
                      .font(Font::system(15, Weight::Semibold))
                      .foreground(col)
                      .frame({.maxWidth = inf})
                      .padding(13)
                      .background(RoundedRectangle(14).fill(P::card())),
                  std::move(tap));
  };
  // The alert's action and the cover's builder run later than this call, so they hold their own
  // copy of the key.
  const QString key = pub;
  // The question comes as an alert: the buttons' row inside the profile is
  // too small to hold the confirmation card.
  return HStack({.spacing = 10},
                {
                    btn(QStringLiteral("Пожаловаться"), P::text(), [c] { c.set(&State::report, true); }),
                    btn(QStringLiteral("Заблокировать"), P::red(), [c] { c.set(&State::confirm, true); }),
                })
      .alert(c.bind(&State::confirm), QStringLiteral("Заблокировать этого человека? Он не сможет тебе писать."), QString(),
             {{.title = QStringLiteral("Отмена"), .role = AlertButton::Cancel},
              {.title = QStringLiteral("Заблокировать"),
               .action = [&vm, key] { vm.blockUser(key, true, nullptr); },
               .role = AlertButton::Destructive}})
      .fullScreenCover(c.bind(&State::report), [c, key] { return View(ReportSheet{key, [c] { c.set(&State::report, false); }}); });
}

}  // namespace settings
