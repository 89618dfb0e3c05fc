/*
 * Builds the form for a channel's verification request and decides when it may go out. body parses
 * the channel record afresh: a pending status leaves one notice, and other statuses give the
 * fields and the button. valid gates both that button and send, so the two cannot disagree.
 */
#include "channels/VerifySheet.h"

#include "channels/Records.h"
#include "core/AppVm.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

View caption(const QString& text) { return Text(text).font(Font::system(13)).foreground(P::muted()); }

}  // namespace

// Trims as send does, so the text measured is the text sent. The length is in graphemes: an emoji
// of several code units counts once.
bool VerifySheet::valid(const State& s) {
  return !core::trimSpaceTab(s.who).isEmpty() && core::graphemes(core::trimSpaceTab(s.why)) >= 20;
}

View VerifySheet::body(Ctx<State>& cx) const {
  auto& vm = cx.object<core::AppVm>();
  const Channel ch = Channel::parse(c);
  const QString& vst = ch.vst;
  std::vector<View> col;
  if (vst == u"pending") {
    col.push_back(Text(QStringLiteral("Заявка уже на проверке. Ответ придёт, когда её рассмотрят."))
                      .font(Font::system(15))
                      .foreground(P::muted()));
  } else {
    // With a reason "нет данных" the line ends "отклонена: нет данных."; with an empty one the
    // colon goes too and only the full stop follows.
    if (vst == u"rejected") {
      const QString& why = ch.vrsn;
      col.push_back(Text(QStringLiteral("Прошлая заявка отклонена") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why) +
                         u'.')
                        .font(Font::system(14))
                        .foreground(P::warn()));
    }
    // The button's closure outlives this build, so it holds its own copies of the id and callback.
    // vm is held by reference and must outlive the button.
    const QString id = ch.id;
    auto sent = onSent;
    col.push_back(caption(QStringLiteral("Кто ты и кому принадлежит канал")));
    col.push_back(shell::Field{shell::capped(cx.bind(&State::who), 80), QStringLiteral("Например, ИП Иванов, редакция «Район»")});
    col.push_back(caption(QStringLiteral("Зачем каналу галочка (от 20 знаков)")));
    col.push_back(shell::Field{shell::capped(cx.bind(&State::why), 500), QStringLiteral("Расскажи подробнее"), true});
    col.push_back(caption(QStringLiteral("Ссылка на подтверждение (необязательно)")));
    col.push_back(shell::Field{shell::capped(cx.bind(&State::link), 200), QStringLiteral("https://")});
    col.push_back(View(shell::PrimaryBtn{QStringLiteral("Отправить заявку"), valid(*cx), P::blue(),
                                         [cx, &vm, id, sent] { send(cx, vm, id, sent); }})
                      .defaultAction());
  }
  return shell::FullSheet{QStringLiteral("Галочка канала"), onClose, View(),
                          ScrollView(VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col))
                                         .frame({.maxWidth = inf, .alignment = align::leading})
                                         .padding(Horizontal, 14))};
}

}  // namespace channels
