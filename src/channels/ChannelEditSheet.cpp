/*
 * Builds the form for editing a channel out of its record and a State of typed values. The state
 * is filled from the record when the sheet appears; after that the fields change the state alone,
 * and the record stays as what the address is compared with. Removing the photo and choosing a
 * cover are sent on the tap, while the other fields go as one action from the save button. Those
 * actions pass through the static send, which hands a fresh channel to onSaved and then runs the
 * follow-up given here, and does neither when the action fails.
 */
#include "channels/ChannelEditSheet.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>

#include "channels/ChDoc.h"
#include "channels/CreateChannelSheet.h"
#include "channels/Identity.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Registry.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {



// The stroke is there in both cases and only its colour changes, so choosing a swatch does not
// alter how the view is built.
View ring(bool on) { return Circle().strokeBorder(on ? QColor(Qt::white) : QColor(Qt::transparent), 2); }

// The tap area is cut to the circle, so the corners of the 40 by 40 frame do not count as a hit on
// the swatch.
View swatch(View fill, bool on, std::function<void()> tap) {
  return PlainButton(ZStack({std::move(fill), ring(on)}).frame(40, 40).contentShape(Circle()), std::move(tap));
}

// Strings that hexColor can't read are skipped. With none left the circle is transparent instead
// of missing, so the set still has its place in the row.
View setFill(const QStringList& set) {
  QList<QColor> cols;
  for (const auto& t : set)
    if (auto col = hexColor(t)) cols << *col;
  if (cols.isEmpty()) return Circle().fill(QColor(Qt::transparent));
  Stops stops;
  // Stops are spread evenly from 0 to 1: three colours land on 0, 0.5 and 1. A single colour is
  // put at 0 directly, as i / (size - 1) would be 0 / 0.
  for (int i = 0; i < cols.size(); ++i)
    stops.push_back({cols.size() == 1 ? 0.0 : double(i) / double(cols.size() - 1), cols[i]});
  // A lone colour is repeated at the far end, which gives a plain fill through the same gradient.
  if (cols.size() == 1) stops.push_back({1.0, cols[0]});
  return Circle().fill(LinearGradient{stops, UnitPoint::topLeading(), UnitPoint::bottomTrailing()});
}

}  // namespace

// An address equal to the channel's own needs no check: `ok` starts false and HandleStatus is
// shown only for a differing one, so without the second test a sheet with just a new description
// could not be saved.
bool ChannelEditSheet::canSave(const State& s, const Channel& ch) {
  return nameReady(s.name) && (s.ok || s.handle == ch.handle);
}

View ChannelEditSheet::body(Cx& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const Channel ch = Channel::parse(c);
  const Covers look = Covers::parse(c);
  // Filled on appearing and not on each build, so that a rebuild doesn't overwrite what has been
  // typed. `cm` is the opposite of the record's flag: cmOff true gives a switch that is off, and
  // saving turns it round again.
  cx.onAppear([cx, ch, chosen = look.chosen] {
    cx.update([&](State& s) {
      s.name = ch.name;
      s.handle = ch.handle;
      s.about = ch.about;
      s.cm = !ch.cmOff;
      s.ava = ch.ava;
      s.covi = chosen;
    });
  });
  const QString id = ch.id;
  auto saved = onSaved;
  auto close = onClose;
  auto send = [&vm, id, saved](QJsonObject body, std::function<void()> then) {
    ChannelEditSheet::send(vm, id, saved, std::move(body), std::move(then));
  };

  // The tap comes after this build is over, so the handler keeps its own copy of the sheet,
  // callbacks included.
  std::vector<View> photoRow{PlainButton(Text(QStringLiteral("Изменить фото")).font(Font::system(15, Weight::Semibold)).foreground(P::blue()),
                                         [self = *this, cx, id] { self.pickPhoto(cx, id); })};
  // Decided by the state's photo, not the record's: the button comes with a newly uploaded photo
  // and goes once a removal has succeeded, while `c` may still hold the old one.
  if (!cx->ava.isEmpty())
    photoRow.push_back(PlainButton(Text(QStringLiteral("Убрать")).font(Font::system(15, Weight::Semibold)).foreground(P::red()),
                                   [cx, send] { send({{"act", "delava"}}, [cx] { cx.set(&State::ava, QString()); }); }));

  std::vector<View> form;
  form.push_back(shell::fieldLabel(QStringLiteral("Название")));
  form.push_back(shell::Field{shell::capped(cx.bind(&State::name), kNameMax), QStringLiteral("Название")});
  form.push_back(shell::fieldLabel(QStringLiteral("Адрес канала (можно менять раз в сутки)")));
  // The address as of this build. A check's result counts only while the field still holds it: if
  // "news" was checked and the field now reads "news1", `ok` is set to false even on a good
  // answer.
  const QString h = cx->handle;
  std::vector<View> address{shell::Field{cx.bind(&State::handle).filtered([](const QString&, const QString& next) {
                                           return std::optional<QString>(handleField(next));
                                         }),
                                         QStringLiteral("latin_name")}};
  // The check lives only while the address differs from the channel's own.
  if (h != ch.handle)
    address.push_back(View(HandleStatus{h, id, [cx, h](bool ok) { cx.set(&State::ok, ok && cx->handle == h); }, 10})
                          .id(QStringLiteral("hs")));
  form.push_back(VStack({.spacing = 0, .align = HGuide::Leading}, std::move(address)));
  form.push_back(shell::fieldLabel(QStringLiteral("Описание")));
  form.push_back(shell::Field{shell::capped(cx.bind(&State::about), kAboutMax), QStringLiteral("О чём канал"), true});
  if (ch.ver)
    if (const auto& sets = look.sets) {
      // The choice goes into the state first, so the ring moves on the tap; the message waits
      // until the action has succeeded. -1 stands for no cover.
      auto pick = [cx, &vm, send](int i) {
        cx.set(&State::covi, i);
        send({{"act", "cover"}, {"cov", i}}, [&vm] { vm.say(QStringLiteral("Обложка обновлена")); });
      };
      std::vector<View> sw;
      sw.push_back(swatch(ZStack({Circle().fill(P::card2()), shell::Ico{QStringLiteral("x"), 16, P::muted()}}), cx->covi < 0,
                          [pick] { pick(-1); })
                       .id(QStringLiteral("cov-1")));
      // The position in `sets` is also the number sent as "cov" and compared with the chosen
      // cover, so sets must not be filtered or reordered here.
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
  const bool ready = canSave(*cx, ch);
  form.push_back(View(shell::PrimaryBtn{
      QStringLiteral("Сохранить"), ready, P::blue(), [cx, &vm, send, ready, close] {
        if (!ready) return;
        // After a lost answer `shows` compares these same keys with the channel read back, so a
        // key added here or a changed way of trimming has to be matched there.
        const QJsonObject body{{"act", "edit"},
                               {"name", core::trimSpaceTab(cx->name)},
                               {"about", core::trimSpaceTab(cx->about)},
                               {"handle", cleanHandle(cx->handle)},
                               {"cm_off", !cx->cm}};
        // Runs only after a successful send, so a failed save leaves the sheet open with the typed
        // text.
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
