#include "channels/PaySheet.h"

#include "async/Task.h"
#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

QString PaySheet::filter(const QString& typed) { return digitsOnly(typed, kMaxDigits); }

std::optional<qint64> PaySheet::amount(const QString& amt) {
  const auto n = readAmount(amt);
  if (!n || *n < 1) return std::nullopt;
  return n;
}

View PaySheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto amt = amount(c->amt);
  Binding<QString> field([c] { return c->amt; }, [c](QString s) { c.set(&State::amt, filter(s)); });
  // A channel id that names nothing gives no path, and nothing is sent.
  const QString base = chBase(cid);
  const QString path = base.isEmpty() ? QString() : base + QStringLiteral("/act");
  const qint64 post = pid;
  auto done = onDone;
  auto send = [c, &vm, path, post, done] {
    const auto n = amount(c->amt);
    if (!n || c->busy || path.isEmpty()) return;
    c.set(&State::busy, true);
    auto t = async::spawn([c, &vm, path, post, done, n]() -> async::Task<void> {
      // Sent once: tapping again after a lost answer never pays twice. The
      // balance is reloaded before another try is offered.
      auto reload = [&vm]() -> async::Task<bool> {
        auto m = vm.loadMe();
        co_await m;
        co_return false;
      };
      auto call = vm.callOnce(path, QJsonObject{{"act", "pay"}, {"id", post}, {"amt", *n}}, nullptr, reload);
      core::Once o = co_await call;
      c.set(&State::busy, false);
      if (!o.rec) co_return;
      vm.say(QStringLiteral("Спасибо, отправлено"));
      vm.reloadMe();
      if (done) done();
    });
  };
  return shell::FullSheet{
      QStringLiteral("Поддержать пост"), onClose, View(),
      VStack({.spacing = 10, .align = HGuide::Leading},
             {
                 Text(QStringLiteral("Сумма уйдёт на счёт канала. От 1 до 1000 ЦЮ за раз."))
                     .font(Font::system(13))
                     .foreground(P::muted()),
                 // The filter keeps digits of any script, so the input itself takes every key.
                 shell::Field{field, QStringLiteral("Сколько ЦЮ"), false},
                 View(shell::PrimaryBtn{QStringLiteral("Отправить"), bool(amt) && !c->busy, P::orange(), send})
                     .defaultAction(),
                 Spacer(),
             })
          .padding(Horizontal, 14)};
}

}  // namespace channels
