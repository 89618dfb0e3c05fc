// What the channel's edit sheet does, apart from drawing: the new photo
// (read and encoded off the main thread, sent once) and the channel's edit
// actions, sent once, with the fresh channel of their answers (or the one
// read back after a lost answer).
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "async/Clock.h"
#include "async/Task.h"
#include "channels/ChChange.h"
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
  auto t = async::spawn([&vm, id, saved, body, then]() -> async::Task<void> {
    auto through = [body](const core::Rec& doc) { return shows(doc.obj(u"ch").value_or(core::Rec()), body); };
    // The cover, the photo and the form are each one thing of the channel:
    // another choice never brings back an earlier one's request id. The
    // photo shares its slot with its uploads.
    const QString act = body.value(u"act").toString();
    const QString slot = act == u"delava" ? chBase(id) + QStringLiteral("/ava") : QStringLiteral("ch/") + act + u'\n' + id;
    auto call = changeChannel(vm, chBase(id), body, through, nullptr, slot);
    const ChChanged r = co_await call;
    if (!r.ok()) co_return;
    // The channel of the answer, or the one read back that shows the change.
    const std::optional<core::Rec> doc = r.answer ? r.answer : r.doc;
    if (auto ch = doc ? doc->obj(u"ch") : std::nullopt)
      if (saved) saved(*ch);
    if (then) then();
  });
}

bool ChannelEditSheet::shows(const core::Rec& ch, const QJsonObject& body) {
  const QString act = body.value(u"act").toString();
  const Channel c = Channel::parse(ch);
  if (act == u"delava") return c.ava.isEmpty();
  if (act == u"cover") return Covers::parse(ch).chosen == body.value(u"cov").toInt(-2);
  if (act != u"edit") return false;
  // The service keeps the address in small letters.
  return c.name == body.value(u"name").toString() && c.about == body.value(u"about").toString() &&
         c.handle.compare(body.value(u"handle").toString(), Qt::CaseInsensitive) == 0 &&
         c.cmOff == body.value(u"cm_off").toBool();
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
      // same upload. Read back after a lost answer, a photo other than the
      // one shown before is this one.
      const QString path = chBase(id) + QStringLiteral("/ava");
      const QString before = cx->ava;
      auto doc = std::make_shared<std::optional<core::Rec>>();
      auto reload = [&vm, id, before, doc]() -> async::Task<bool> {
        auto read = readChannel(vm, chBase(id));
        *doc = co_await read;
        const QString now = *doc ? Channel::parse((*doc)->obj(u"ch").value_or(core::Rec())).ava : QString();
        co_return !now.isEmpty() && now != before;
      };
      auto up = vm.uploadOnce(path, *jpeg, QStringLiteral("image/jpeg"), QStringLiteral("Не получилось"),
                              [&vm](const QString& why) { vm.say(why); }, reload, nullptr, path);
      const core::Once once = co_await up;
      if (!once.ok()) co_return;
      shell::ImgCache::c().removeAllObjects();
      const core::Rec r = once.rec.value_or(doc->value_or(core::Rec()));
      if (auto ch = r.obj(u"ch")) {
        cx.set(&State::ava, Channel::parse(*ch).ava);
        if (saved) saved(*ch);
      }
      vm.say(QStringLiteral("Фото канала обновлено"));
    });
  });
}

}  // namespace channels
