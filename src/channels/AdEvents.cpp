/*
 * Sends ad events in a spawned task and draws the label that marks promoted content.
 */
#include "channels/AdEvents.h"

#include "async/Task.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

void adHit(core::AppVm& vm, const QString& id, const QString& k) {
  if (id.isEmpty()) return;
  const QJsonObject body{{"id", id}, {"k", k}};
  // The task owns a copy of the body, so the caller's strings may go; vm is held by reference and
  // must outlive the call.
  auto t = async::spawn([&vm, body]() -> async::Task<void> {
    auto call = vm.call(QStringLiteral("/api/mod/ads/hit"), body, [](const QString&) {});
    co_await call;
  });
}

// Takes no presses itself, since it sits inside AdCard's head button.
View AdTag::body() const {
  return Text(QStringLiteral("Реклама"))
      .font(Font::system(11, Weight::Bold))
      .foreground(P::orange())
      .padding(Insets{1, 6, 1, 6})
      .background(RoundedRectangle(6).fill(withAlpha(P::orange(), 0.2)))
      .allowsHitTesting(false);
}

}  // namespace channels
