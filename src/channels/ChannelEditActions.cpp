// What the channel's edit sheet does, apart from drawing: the new photo
// (read and encoded off the main thread, sent once) and the channel's edit
// actions with the fresh channel of their answers.
#include <QtConcurrent/QtConcurrentRun>

#include "async/Clock.h"
#include "async/Task.h"
#include "channels/ChDoc.h"
#include "channels/ChannelEditSheet.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "media/SquareJpeg.h"
#include "platform/Picker.h"
#include "shell/ImgCache.h"
#include "shell/Registry.h"

namespace channels {

namespace {
const QString kUnreadable = QStringLiteral("Не удалось прочитать фото");
}  // namespace

void ChannelEditSheet::send(core::AppVm& vm, const QString& id, std::function<void(const core::Rec&)> saved,
                            QJsonObject body, std::function<void()> then) {
  const QString actPath = chBase(id) + QStringLiteral("/act");
  auto t = async::spawn([&vm, actPath, saved, body, then]() -> async::Task<void> {
    auto call = vm.call(actPath, body);
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    if (auto ch = r->obj(u"ch"))
      if (saved) saved(*ch);
    if (then) then();
  });
}

void ChannelEditSheet::pickPhoto(Cx cx, const QString& id) const {
  auto* vmp = cx.objectOrNull<core::AppVm>();
  if (!vmp) return;
  core::AppVm& vm = *vmp;
  auto saved = onSaved;
  platform::Picker::Request req;
  req.images = true;
  req.videos = false;
  req.max = 1;
  req.title = QStringLiteral("Фото канала");
  const auto& picker = shell::registry(cx).services.picker;
  if (!picker) return;
  picker->pick(req, [cx, &vm, id, saved](QStringList paths) {
    if (paths.isEmpty()) return;
    const QString path = paths.first();
    auto t = async::spawn([cx, &vm, id, saved, path]() -> async::Task<void> {
      // Reading (no further than a photo may be), decoding and encoding a
      // large photo happen off the main thread.
      QFuture<std::optional<QByteArray>> job = QtConcurrent::run([path] { return media::squareJpegFile(path); });
      while (!job.isFinished()) {
        bool ok = co_await async::sleep(5);
        if (!ok) co_return;
      }
      const std::optional<QByteArray> jpeg = job.result();
      if (!jpeg) {
        vm.say(kUnreadable);
        co_return;
      }
      // Sent once: the same picture picked again after a lost answer is the
      // same upload.
      const QString path = chBase(id) + QStringLiteral("/ava");
      auto up = vm.uploadOnce(path, *jpeg, QStringLiteral("image/jpeg"), QStringLiteral("Не получилось"),
                              [&vm](const QString& why) { vm.say(why); }, nullptr, nullptr, path);
      const core::Once once = co_await up;
      if (!once.ok()) co_return;
      shell::ImgCache::c().removeAllObjects();
      const core::Rec r = once.rec.value_or(core::Rec());
      if (auto ch = r.obj(u"ch")) {
        cx.set(&State::ava, Channel::parse(*ch).ava);
        if (saved) saved(*ch);
      }
      vm.say(QStringLiteral("Фото канала обновлено"));
    });
  });
}

}  // namespace channels
