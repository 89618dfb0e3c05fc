/*
 * Builds the form for a new channel and the status line that checks its address. An edit of the
 * address goes through handleField into the sheet's state, and the rebuilt sheet hands the new
 * text to HandleStatus, whose task reports back through onOk into State::ok. The create button is
 * live while that flag is set, the name is long enough and no creation is under way.
 */
#include "channels/CreateChannelSheet.h"

#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

QString handleField(const QString& typed) {
  // Trimming comes before the cut, so blanks at the front take up none of the 24 places. An "@" is
  // kept here and does count; cleanHandle drops it later.
  return core::firstGraphemes(core::trimSpaceTab(typed).toLower(), kHandleMax);
}

QString cleanHandle(const QString& h) { return core::trimSpaceTab(h).remove(u'@'); }

// Blanks don't help a short name: " a " trims to one character and is refused.
bool nameReady(const QString& name) { return core::graphemes(core::trimSpaceTab(name)) >= 2; }

View HandleStatus::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // The task may still be running after this view value is gone, so it gets a copy instead of the
  // this pointer.
  const HandleStatus self = *this;
  c.task(h, [c, &vm, self] { return check(c, vm, self); });
  if (c->st.isEmpty()) return EmptyView();
  return Text(c->st).font(Font::system(13)).foreground(c->good ? P::green() : P::muted()).padding(Top, top);
}

View CreateChannelSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const bool ready = c->ok && nameReady(c->name) && !c->busy;
  auto created = onCreated;
  auto create = [c, &vm, created] { CreateChannelSheet::create(c, vm, created); };
  // The callback keeps the address this build was made with. If the answer for "news" comes when
  // the field already holds "news1", the comparison fails and ok is stored as false.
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
                                                      // A value is returned for every edit, so typing is
                                                      // never rejected, just replaced by its tidied form.
                                                      return std::optional<QString>(handleField(next));
                                                    }),
                                                    QStringLiteral("latin_name")},
                                       HandleStatus{h, QString(), [c, h](bool ok) { c.set(&State::ok, ok && c->handle == h); }, 10},
                                   }),
                            shell::fieldLabel(QStringLiteral("Описание")),
                            shell::Field{shell::capped(c.bind(&State::about), kAboutMax), QStringLiteral("О чём канал"), true},
                            View(shell::PrimaryBtn{QStringLiteral("Создать канал"), ready, P::blue(), [ready, create] {
                                                // Tested again in the action itself, so running it
                                                // while the form isn't ready creates nothing.
                                                if (ready) create();
                                              }}).defaultAction(),
                        })
                     .padding(Horizontal, 14))};
}

}  // namespace channels
