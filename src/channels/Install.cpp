#include "channels/Install.h"

#include <QApplication>
#include <QFileDialog>

#include "async/Task.h"
#include "channels/ChDoc.h"
#include "channels/ChannelScreen.h"
#include "channels/Identity.h"
#include "chats/Pick.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Least.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

void install() {
  shell::screens().channels = [] { return View(ChannelsTab{}); };
  // The composer attaches photos and videos through the app's picker; the
  // desktop's file chooser when nobody installed one.
  if (!chats::Picker::installed())
    chats::Picker::install([](int max, std::function<void(QStringList)> done) {
      if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        done({});
        return;
      }
      const QStringList paths = QFileDialog::getOpenFileNames(
          nullptr, QStringLiteral("Фото и видео"), QString(),
          QStringLiteral("Фото и видео (*.jpg *.jpeg *.png *.webp *.gif *.heic *.mp4 *.mov *.m4v *.webm)"));
      done(paths.mid(0, max));
    });
}

namespace {

void take(ChannelsTab::State& s, core::AppVm& vm) {
  const std::optional<QString> key = vm.openChannel();
  if (!key) return;
  vm.openChannel = std::nullopt;
  if (validKey(*key)) s.open = key;
}

View channelRow(const core::Rec& r, std::function<void()> tap) {
  return Button(HStack({.spacing = 12},
                       {
                           ChAvatar{r.str(u"id"), r.str(u"ava"), 48},
                           VStack({.spacing = 3, .align = HGuide::Leading},
                                  {
                                      ChName{r.str(u"name"), r.bool_(u"ver"), 16},
                                      Text(r.str(u"last").isEmpty() ? QStringLiteral("@") + r.str(u"handle") : r.str(u"last"))
                                          .font(Font::system(14))
                                          .foreground(P::muted())
                                          .lineLimit(1),
                                  }),
                           Spacer(),
                       })
                    .padding(Insets{8, 16, 8, 16})
                    .contentShape(Rectangle()),
                std::move(tap));
}

}  // namespace

View ChannelsTab::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.onChange<std::optional<QString>>(vm.openChannel(), [&vm, c](const auto&, const auto&) {
    c.update([&](State& s) { take(s, vm); });
  });
  c.onAppear([&vm, c] { c.update([&](State& s) { take(s, vm); }); });
  // The list follows what the channel screen changed once it closes.
  c.task(c->tick, [c, &vm]() -> async::Task<void> {
    auto call = vm.call(QStringLiteral("/api/mod/ch"), std::nullopt, [](const QString&) {});
    std::optional<core::Rec> r = co_await call;
    if (r) c.set(&State::mine, r->arr(u"items"));
  });
  std::vector<View> rows;
  for (const auto& r : c->mine)
    rows.push_back(channelRow(r, [c, id = r.str(u"id")] { c.set(&State::open, std::optional<QString>(id)); }).id(r.str(u"id")));
  View list = ScrollView(VStack({.spacing = 0}, std::move(rows)));
  return View(shell::least::TabPage{QStringLiteral("Лента"), list})
      .fullScreenCover<QString>(c.bind(&State::open), [c](const QString& key) {
        return View(ChannelScreen{key, [c] {
                                    c.update([](State& s) {
                                      s.open = std::nullopt;
                                      ++s.tick;
                                    });
                                  }})
            .id(key);
      });
}

}  // namespace channels
