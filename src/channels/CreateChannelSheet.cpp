#include "channels/CreateChannelSheet.h"

#include "async/Clock.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {
constexpr qint64 kCheckWaitMs = 350;
}  // namespace

QString handleField(const QString& typed) {
  return core::firstGraphemes(core::trimSpaceTab(typed).toLower(), kHandleMax);
}

QString cleanHandle(const QString& h) { return core::trimSpaceTab(h).remove(u'@'); }

bool nameReady(const QString& name) { return core::graphemes(core::trimSpaceTab(name)) >= 2; }

View HandleStatus::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const HandleStatus self = *this;
  c.task(h, [c, &vm, self]() -> async::Task<void> {
    if (self.onOk) self.onOk(false);
    c.set(&State::good, false);
    const QString addr = cleanHandle(self.h);
    if (addr.isEmpty()) {
      c.set(&State::st, QString());
      co_return;
    }
    c.set(&State::st, QStringLiteral("Проверяю…"));
    bool slept = co_await async::sleep(kCheckWaitMs);
    if (!slept) co_return;
    bool gone = co_await async::cancelled{};
    if (gone) co_return;
    QString path = QStringLiteral("/api/mod/ch/check?h=") + core::pct(addr);
    if (!self.cid.isEmpty()) path += QStringLiteral("&id=") + core::pct(self.cid);
    auto call = vm.call(path, std::nullopt, [c](const QString& text) { c.set(&State::st, text); });
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    const bool good = r->bool_(u"ok");
    c.update([&](State& s) {
      s.good = good;
      s.st = good ? QStringLiteral("Свободно") : QStringLiteral("Занято");
    });
    if (self.onOk) self.onOk(good);
  });
  if (c->st.isEmpty()) return EmptyView();
  return Text(c->st).font(Font::system(13)).foreground(c->good ? P::green() : P::muted()).padding(Top, top);
}

View CreateChannelSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const bool ready = c->ok && nameReady(c->name) && !c->busy;
  auto created = onCreated;
  auto create = [c, &vm, created] {
    if (c->busy) return;
    const QJsonObject body{{"name", core::trimSpaceTab(c->name)},
                           {"handle", cleanHandle(c->handle)},
                           {"about", core::trimSpaceTab(c->about)}};
    c.set(&State::busy, true);
    auto t = async::spawn([c, &vm, body, created]() -> async::Task<void> {
      // After a lost answer the own channels are asked for: one with this
      // address means the channel was made.
      auto found = std::make_shared<QString>();
      const QString handle = body.value(u"handle").toString().toLower();
      auto reload = [&vm, handle, found]() -> async::Task<bool> {
        auto call = vm.call(QStringLiteral("/api/mod/ch"), std::nullopt, [](const QString&) {});
        std::optional<core::Rec> r = co_await call;
        if (!r) co_return false;
        for (const auto& ch : r->arr(u"items"))
          if (ch.bool_(u"mine") && !handle.isEmpty() && ch.str(u"handle").toLower() == handle) {
            *found = ch.str(u"id");
            co_return true;
          }
        co_return false;
      };
      // Sent once: pressing again after a lost answer makes no second channel.
      auto call = vm.callOnce(QStringLiteral("/api/mod/ch/new"), body, nullptr, reload);
      core::Once o = co_await call;
      c.set(&State::busy, false);
      if (!o.ok()) co_return;
      vm.say(QStringLiteral("Канал создан"));
      if (created) created(o.rec ? o.rec->str(u"id") : *found);
    });
  };
  const QString h = c->handle;
  return shell::FullSheet{
      QStringLiteral("Новый канал"), onClose, View(),
      ScrollView(VStack({.spacing = 10, .align = HGuide::Leading},
                        {
                            shell::fieldLabel(QStringLiteral("Название")),
                            shell::Field{shell::capped(c.bind(&State::name), kNameMax),
                                         QStringLiteral("Например, Новости района")},
                            shell::fieldLabel(QStringLiteral("Адрес канала")),
                            VStack({.spacing = 0, .align = HGuide::Leading},
                                   {
                                       shell::Field{c.bind(&State::handle).filtered([](const QString&, const QString& next) {
                                                      return std::optional<QString>(handleField(next));
                                                    }),
                                                    QStringLiteral("latin_name")},
                                       HandleStatus{h, QString(), [c, h](bool ok) { c.set(&State::ok, ok && c->handle == h); }, 10},
                                   }),
                            shell::fieldLabel(QStringLiteral("Описание")),
                            shell::Field{shell::capped(c.bind(&State::about), kAboutMax), QStringLiteral("О чём канал"), true},
                            View(shell::PrimaryBtn{QStringLiteral("Создать канал"), ready, P::blue(), [ready, create] {
                                                if (ready) create();
                                              }}).defaultAction(),
                        })
                     .padding(Horizontal, 14))};
}

}  // namespace channels
