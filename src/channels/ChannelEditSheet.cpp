#include "channels/ChannelEditSheet.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "async/Clock.h"
#include "async/Task.h"
#include "channels/ChDoc.h"
#include "channels/CreateChannelSheet.h"
#include "channels/Identity.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "media/SquareJpeg.h"
#include "core/Trim.h"
#include "platform/Picker.h"
#include "shell/Registry.h"
#include "shell/Forms.h"
#include "shell/ImgCache.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

const QString kUnreadable = QStringLiteral("Не удалось прочитать фото");


View ring(bool on) { return Circle().strokeBorder(on ? QColor(Qt::white) : QColor(Qt::transparent), 2); }

View swatch(View fill, bool on, std::function<void()> tap) {
  return PlainButton(ZStack({std::move(fill), ring(on)}).frame(40, 40).contentShape(Circle()), std::move(tap));
}

View setFill(const QStringList& set) {
  QList<QColor> cols;
  for (const auto& t : set)
    if (auto col = hexColor(t)) cols << *col;
  if (cols.isEmpty()) return Circle().fill(QColor(Qt::transparent));
  Stops stops;
  for (int i = 0; i < cols.size(); ++i)
    stops.push_back({cols.size() == 1 ? 0.0 : double(i) / double(cols.size() - 1), cols[i]});
  if (cols.size() == 1) stops.push_back({1.0, cols[0]});
  return Circle().fill(LinearGradient{stops, UnitPoint::topLeading(), UnitPoint::bottomTrailing()});
}

}  // namespace

std::optional<QList<QStringList>> ChannelEditSheet::covers(const core::Rec& c) {
  const QJsonValue v = c.value(u"covs");
  if (!v.isArray()) return std::nullopt;
  QList<QStringList> out;
  for (const auto& set : v.toArray()) {
    if (!set.isArray()) return std::nullopt;
    QStringList cols;
    for (const auto& t : set.toArray()) {
      if (!t.isString()) return std::nullopt;
      cols << t.toString();
    }
    out << cols;
  }
  return out;
}

int ChannelEditSheet::coverIndex(const core::Rec& c) {
  const QJsonValue v = c.value(u"covi");
  if (!v.isDouble()) return -1;
  const double d = v.toDouble();
  if (d != std::floor(d) || d < -1e9 || d > 1e9) return -1;
  return int(d);
}

bool ChannelEditSheet::canSave(const State& s, const core::Rec& c) {
  return nameReady(s.name) && (s.ok || s.handle == c.str(u"handle"));
}

void ChannelEditSheet::pickPhoto(Cx cx) const {
  auto* vmp = cx.objectOrNull<core::AppVm>();
  if (!vmp) return;
  core::AppVm& vm = *vmp;
  const QString id = c.str(u"id");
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
      auto up = vm.uploadOnce(chBase(id) + QStringLiteral("/ava"), *jpeg, QStringLiteral("image/jpeg"),
                              QStringLiteral("Не получилось"), [&vm](const QString& why) { vm.say(why); });
      const core::Once once = co_await up;
      if (!once.ok()) co_return;
      shell::ImgCache::c().removeAllObjects();
      const core::Rec r = once.rec.value_or(core::Rec());
      if (auto ch = r.obj(u"ch")) {
        cx.set(&State::ava, ch->str(u"ava"));
        if (saved) saved(*ch);
      }
      vm.say(QStringLiteral("Фото канала обновлено"));
    });
  });
}

View ChannelEditSheet::body(Cx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const core::Rec doc = c;
  cx.onAppear([cx, doc] {
    cx.update([&](State& s) {
      s.name = doc.str(u"name");
      s.handle = doc.str(u"handle");
      s.about = doc.str(u"about");
      s.cm = !doc.bool_(u"cm_off");
      s.ava = doc.str(u"ava");
      s.covi = coverIndex(doc);
    });
  });
  const QString id = c.str(u"id");
  const QString actPath = chBase(id) + QStringLiteral("/act");
  auto saved = onSaved;
  auto close = onClose;
  // Sends an action; a "ch" in the answer goes to the presenter, then `then`.
  auto send = [&vm, actPath, saved](QJsonObject body, std::function<void()> then) {
    auto t = async::spawn([&vm, actPath, saved, body, then]() -> async::Task<void> {
      auto call = vm.call(actPath, body);
      std::optional<core::Rec> r = co_await call;
      if (!r) co_return;
      if (auto ch = r->obj(u"ch"))
        if (saved) saved(*ch);
      if (then) then();
    });
  };

  std::vector<View> photoRow{PlainButton(Text(QStringLiteral("Изменить фото")).font(Font::system(15, Weight::Semibold)).foreground(P::blue()),
                                         [self = *this, cx] { self.pickPhoto(cx); })};
  if (!cx->ava.isEmpty())
    photoRow.push_back(PlainButton(Text(QStringLiteral("Убрать")).font(Font::system(15, Weight::Semibold)).foreground(P::red()),
                                   [cx, send] { send({{"act", "delava"}}, [cx] { cx.set(&State::ava, QString()); }); }));

  std::vector<View> form;
  form.push_back(shell::fieldLabel(QStringLiteral("Название")));
  form.push_back(shell::Field{shell::capped(cx.bind(&State::name), kNameMax), QStringLiteral("Название")});
  form.push_back(shell::fieldLabel(QStringLiteral("Адрес канала (можно менять раз в сутки)")));
  const QString h = cx->handle;
  std::vector<View> address{shell::Field{cx.bind(&State::handle).filtered([](const QString&, const QString& next) {
                                           return std::optional<QString>(handleField(next));
                                         }),
                                         QStringLiteral("latin_name")}};
  // The check lives only while the address differs from the channel's own.
  if (h != c.str(u"handle"))
    address.push_back(View(HandleStatus{h, id, [cx, h](bool ok) { cx.set(&State::ok, ok && cx->handle == h); }, 10})
                          .id(QStringLiteral("hs")));
  form.push_back(VStack({.spacing = 0, .align = HGuide::Leading}, std::move(address)));
  form.push_back(shell::fieldLabel(QStringLiteral("Описание")));
  form.push_back(shell::Field{shell::capped(cx.bind(&State::about), kAboutMax), QStringLiteral("О чём канал"), true});
  if (c.bool_(u"ver"))
    if (auto sets = covers(c)) {
      auto pick = [cx, &vm, send](int i) {
        cx.set(&State::covi, i);
        send({{"act", "cover"}, {"cov", i}}, [&vm] { vm.say(QStringLiteral("Обложка обновлена")); });
      };
      std::vector<View> sw;
      sw.push_back(swatch(ZStack({Circle().fill(P::card2()), shell::Ico{QStringLiteral("x"), 16, P::muted()}}), cx->covi < 0,
                          [pick] { pick(-1); })
                       .id(QStringLiteral("cov-1")));
      for (int i = 0; i < sets->size(); ++i)
        sw.push_back(swatch(setFill((*sets)[i]), cx->covi == i, [pick, i] { pick(i); }).id(QStringLiteral("cov%1").arg(i)));
      form.push_back(shell::fieldLabel(QStringLiteral("Цвет обложки канала")));
      form.push_back(ScrollView(ScrollOpts{.axis = Axis::H, .indicators = false}, HStack({.spacing = 10}, std::move(sw))));
    }
  form.push_back(HStack({.spacing = 8},
                        {
                            Text(QStringLiteral("Комментарии к постам")).font(Font::system(16)).foreground(P::text()),
                            Spacer(),
                            Toggle(cx.bind(&State::cm), View(), P::green()),
                        })
                     .padding(14)
                     .background(RoundedRectangle(14).fill(P::card())));
  const bool ready = canSave(*cx, c);
  form.push_back(View(shell::PrimaryBtn{
      QStringLiteral("Сохранить"), ready, P::blue(), [cx, &vm, send, ready, close] {
        if (!ready) return;
        const QJsonObject body{{"act", "edit"},
                               {"name", core::trimSpaceTab(cx->name)},
                               {"about", core::trimSpaceTab(cx->about)},
                               {"handle", cleanHandle(cx->handle)},
                               {"cm_off", !cx->cm}};
        send(body, [&vm, close] {
          vm.say(QStringLiteral("Сохранено"));
          if (close) close();
        });
      }}).defaultAction());
  return shell::FullSheet{
      QStringLiteral("Канал"), onClose, View(),
      ScrollView(VStack({.spacing = 10},
                        {
                            ChAvatar{id, cx->ava, 96},
                            HStack({.spacing = 16}, std::move(photoRow)),
                            VStack({.spacing = 10, .align = HGuide::Leading}, std::move(form)),
                        })
                     .padding(Horizontal, 14))};
}

}  // namespace channels
