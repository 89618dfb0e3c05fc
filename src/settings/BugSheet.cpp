#include "settings/BugSheet.h"

#include <QSysInfo>

#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "settings/SettingsScreen.h"
#include "shell/Forms.h"

namespace settings {

using namespace ui;
namespace P = core::P;

bool BugSheet::ready(const QString& text) { return core::graphemes(text.trimmed()) >= 5; }

QString BugSheet::systemLine() {
  // "Debian GNU/Linux 12 (bookworm)"; the kernel's name and version when the
  // system gives no pretty name.
  QString name = QSysInfo::prettyProductName();
  if (name.isEmpty() || name == u"unknown") name = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
  return name;
}

QJsonObject BugSheet::request(const QString& text) {
  return QJsonObject{{"text", text.trimmed()},
                     {"ctx", QJsonObject{{"p", QSysInfo::kernelType()},
                                         {"v", SettingsScreen::appVersion()},
                                         {"os", systemLine()}}}};
}

View BugSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // A change that would pass the limit is dropped whole: a paste is never
  // cut somewhere the user did not choose.
  Binding<QString> text = c.bind(&State::text).filtered([](const QString&, const QString& next) -> std::optional<QString> {
    if (core::graphemes(next) > kMaxText) return std::nullopt;
    return next;
  });
  const bool ok = ready(c->text) && !c->busy;
  const auto close = onClose;
  auto send = [c, &vm, close] {
    if (c->busy || !ready(c->text)) return;
    c.set(&State::busy, true);
    const QJsonObject body = request(c->text);
    auto job = async::spawn([c, &vm, body, close]() -> async::Task<void> {
      // Sent once: a retry after a lost answer carries the same request id,
      // so the staff never get the same report twice.
      auto t = vm.callOnce(QStringLiteral("/api/mod/bug"), body);
      const core::Once r = co_await t;
      c.set(&State::busy, false);
      if (!r.ok()) co_return;
      vm.say(QStringLiteral("Спасибо! Сообщение отправлено"));
      if (close) close();
    });
  };
  View col = VStack({.spacing = 14, .align = HGuide::Leading},
                    {
                        Text(QStringLiteral("Опиши, что пошло не так: где это случилось и что ты делал(а). Сообщение "
                                            "увидят администраторы и сооснователи."))
                            .font(Font::system(14))
                            .foreground(P::muted()),
                        shell::Field{.text = text, .hint = QStringLiteral("Что сломалось?"), .multiline = true},
                        Text(QString::number(core::graphemes(c->text)) + QStringLiteral(" / 1500"))
                            .font(Font::system(12))
                            .foreground(P::dim()),
                        shell::PrimaryBtn{c->busy ? QStringLiteral("Отправка…") : QStringLiteral("Отправить"), ok, P::blue(), send},
                        Spacer().frame({.height = 30}),
                    })
                 .padding(Horizontal, 14);
  return shell::FullSheet{QStringLiteral("Сообщить о баге"), onClose, View(), ScrollView(col)};
}

}  // namespace settings
