// What the bot detail does, apart from drawing: the photo, the form's save,
// the token's renewal and copies, the deletion.
#include <QClipboard>
#include <QGuiApplication>

#include "async/Worker.h"
#include "bots/BotDetail.h"
#include "core/AppVm.h"
#include "media/PhotoRead.h"
#include "platform/Picker.h"

namespace bots {

namespace {

const QString kUnreadable = QStringLiteral("Не удалось прочитать фото");

// The clipboard is the one place a token is ever put.
void copy(const QString& text) {
  if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
}

// Reads a picked file, squares it off the main thread and uploads it.
async::Task<void> setPhoto(core::AppVm& vm, std::shared_ptr<BotsVm> b, QString id, QString path) {
  // Read (no further than a photo may be) and decoded off the main thread.
  auto square = async::offMain<std::optional<QByteArray>>([path] {
    const std::optional<QByteArray> data = media::readPicked(path);
    return data ? botSquareJpeg(*data) : std::nullopt;
  });
  std::optional<std::optional<QByteArray>> jpg = co_await square;
  if (!jpg) co_return;  // cancelled
  if (!*jpg) {
    vm.say(kUnreadable);
    co_return;
  }
  auto up = b->avatar(vm, id, **jpg);
  co_await up;
}

// One action of the store; `after` hears whether it was done.
void send(const BotActions& a, QString path, QJsonObject body, std::function<bool()> through,
          std::function<void(bool)> after) {
  auto t = async::spawn([vm = a.vm, b = a.b, path, body, through, after]() -> async::Task<void> {
    auto call = b->act(*vm, path, body, through);
    const bool done = co_await call;
    if (after) after(done);
  });
}

}  // namespace

void BotActions::pickPhoto(platform::Picker* picker) const {
  if (!picker) return;
  platform::Picker::Request req;
  req.images = true;
  req.videos = false;
  req.max = 1;
  req.title = QStringLiteral("Фото бота");
  picker->pick(req, [vm = vm, b = b, id = id](QStringList paths) {
    if (paths.isEmpty()) return;
    auto t = async::spawn([vm, b, id, path = paths.first()]() -> async::Task<void> {
      auto s = setPhoto(*vm, b, id, path);
      co_await s;
    });
  });
}

void BotActions::dropPhoto() const {
  send(
      *this, QStringLiteral("/api/mod/bot/avatar/del"), {{"id", id}},
      [b = b, id = id] {
        const BotItem* cur = b->find(id);
        return cur && cur->avatar.isEmpty();
      },
      nullptr);
}

void BotActions::save(const BotDetail::State& form) const {
  // A form that says what the server already keeps has nothing to send: a
  // second Return on a page just opened (or just saved) changes nothing.
  if (const BotItem* cur = b->find(id); cur && BotDetail::unchanged(*cur, form)) {
    vm->say(QStringLiteral("Сохранено"));
    return;
  }
  // Read back after a lost answer, a bot that says what the form says is saved.
  auto saved = [b = b, id = id, form] {
    const BotItem* cur = b->find(id);
    return cur && BotDetail::unchanged(*cur, form);
  };
  send(*this, QStringLiteral("/api/mod/bot/edit"), BotDetail::editBody(id, form), saved, [vm = vm](bool ok) {
    if (ok) vm->say(QStringLiteral("Сохранено"));
  });
}

void BotActions::copyToken() const {
  // The token as the store holds it now, not as the screen was drawn.
  if (const BotItem* cur = b->find(id)) copy(cur->token);
  vm->say(QStringLiteral("Токен скопирован"));
}

void BotActions::copyAddress() const {
  if (const BotItem* cur = b->find(id)) copy(BotDetail::copiedAddress(b->base(), cur->token));
  vm->say(QStringLiteral("Адрес скопирован"));
}

void BotActions::renewToken(ui::Ctx<BotDetail::State> c) const {
  const BotItem* was = b->find(id);
  const QString before = was ? was->token : QString();
  auto t = async::spawn([c, vm = vm, b = b, id = id, before]() -> async::Task<void> {
    // Each renewal makes a token: sent once, so a try after a lost answer
    // never makes a second one; read back, a token other than the one
    // before is the renewal.
    auto renewed = [b, id, before] {
      const BotItem* cur = b->find(id);
      return cur && !cur->token.isEmpty() && cur->token != before;
    };
    auto call = b->act(*vm, QStringLiteral("/api/mod/bot/token"), QJsonObject{{"id", id}}, renewed);
    if (co_await call) {
      c.set(&BotDetail::State::showToken, true);
      co_return;
    }
    // Not renewed, or not known to be: the list as the server has it now,
    // and the token stays hidden, so the old one is never shown as if it
    // were the new one.
    c.set(&BotDetail::State::showToken, false);
    auto reload = b->load(*vm, [](const QString&) {});
    co_await reload;
  });
}

void BotActions::remove(std::function<void()> onGone) const {
  auto t = async::spawn([vm = vm, b = b, id = id, onGone]() -> async::Task<void> {
    auto call = b->remove(*vm, id);
    if (!co_await call) co_return;
    vm->say(QStringLiteral("Бот удалён"));
    if (onGone) onGone();
  });
}

}  // namespace bots
