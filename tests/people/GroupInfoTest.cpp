// A group's details over the stand-in's groups: what the owner and a member
// see, renaming, removing members and bots, adding bots, leaving (and
// deleting a group of one), the sheet before the group was ever described,
// every action refused, and the sheet opened from the conversation's header.
#include "PeopleFixture.h"
#include "chats/ConvScreen.h"
#include "people/GroupInfo.h"
#include "people/Install.h"
#include "people/People.h"
#include "shell/Screens.h"
#include "support/Rid.h"

using namespace peopletest;
using people::GroupInfoSheet;

namespace {

class GroupInfo : public PeopleTest {
 protected:
  // Opens the group as the chat list does (its poll brings the description),
  // then shows its details.
  ui::Harness& show(const QString& id) {
    vm->open(core::Conv::grp(id));
    mount(GroupInfoSheet{id, [this] { closed = true; }});
    settle();
    return *h;
  }
  int removeButtons() {
    int n = 0;
    for (const auto& f : named("Ico")) n += f.frame.width() == 16 && f.frame.x() > 300;
    return n;
  }
  // The remove control on the row of this person.
  ui::Found removeOf(const QString& name) {
    // The control has no text of its own, so it is matched by position: a tap area 34 wide whose
    // centre is less than 20 from the name's centre vertically. With the name centred at y 300,
    // that accepts centres between 280 and 320. No match gives an empty Found, which the tests
    // read as "cannot be removed".
    auto row = h->find(name);
    for (const auto& f : named("OnTap"))
      if (f.frame.width() == 34 && std::abs(f.frame.center().y() - row.frame.center().y()) < 20) return f;
    return {};
  }
};

}  // namespace

// The steps share one mounted sheet and build on each other: the member count and the bot list
// checked later are the results of the earlier requests.
TEST_F(GroupInfo, TheOwnerRenamesRemovesAndManagesBots) {
  show(kSever);
  EXPECT_TRUE(shows("Группа"));
  EXPECT_TRUE(shows("Участники · 5"));
  EXPECT_TRUE(shows("Боты · 0"));
  EXPECT_EQ(field(0), "Проект «Север»");
  EXPECT_FALSE(enabled("Сохранить название")) << "the same name";
  EXPECT_TRUE(shows("Добавить бота"));
  EXPECT_TRUE(h->find("Выйти из группы"));
  EXPECT_TRUE(h->find("создатель"));
  // Every member but the owner (the user here) can be removed.
  EXPECT_FALSE(removeOf("Дмитрий Волков"));
  EXPECT_TRUE(removeOf("Михаил Орлов"));
  shot("group-info-owner");

  // Without the spaces around it this is a single letter, too short to save.
  retype(0, " Я ");
  EXPECT_FALSE(enabled("Сохранить название"));
  retype(0, QString(45, u'С'));
  // The field itself cuts the text: 45 letters go in and 40 stay.
  EXPECT_EQ(field(0), QString(40, u'С'));
  retype(0, "  Север-2  ");
  ASSERT_TRUE(enabled("Сохранить название"));
  ASSERT_TRUE(h->tap("Сохранить название"));
  settle();
  ASSERT_EQ(posted("/api/mod/grpact").size(), 1u);
  // The spaces typed around the name are gone from the request. The rid is left out of the
  // comparison, and the rest is compared as a whole object, so an extra or missing key fails too.
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/grpact")[0]), (QJsonObject{{"id", kSever}, {"act", "rename"}, {"name", "Север-2"}}));
  EXPECT_EQ(vm->toast(), std::optional<QString>("Готово"));
  EXPECT_EQ(field(0), "Север-2") << "the server's name comes back into the field";
  EXPECT_FALSE(enabled("Сохранить название"));

  // Removal asks nothing.
  ASSERT_TRUE(h->tap(removeOf("Михаил Орлов")));
  settle();
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/grpact").back()), (QJsonObject{{"id", kSever}, {"act", "remove"}, {"pub", kMisha}}));
  EXPECT_FALSE(h->find("Михаил Орлов"));
  EXPECT_TRUE(shows("Участники · 4"));

  // Bots: three characters are too few, a 22nd is cut, "@" is sent as typed.
  retype(1, "@na");
  EXPECT_FALSE(enabled("Добавить бота"));
  retype(1, "@napomni_bot_and_more_x");
  // 23 characters were typed and 21 are kept, the "@" included.
  EXPECT_EQ(field(1), "@napomni_bot_and_more");
  retype(1, "  @napomni_bot ");
  ASSERT_TRUE(h->tap("Добавить бота"));
  settle();
  ASSERT_EQ(posted("/api/mod/grpbot").size(), 1u);
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/grpbot")[0]), (QJsonObject{{"id", kSever}, {"act", "add"}, {"bot", "@napomni_bot"}}));
  EXPECT_EQ(vm->toast(), std::optional<QString>("Бот добавлен"));
  // Success empties the field; a refusal leaves the text in place.
  EXPECT_EQ(field(1), "");
  EXPECT_TRUE(shows("Боты · 1"));
  EXPECT_TRUE(shows("@napomni_bot"));
  shot("group-info-owner-bot");

  ASSERT_TRUE(h->tap(removeOf("Напоминалка")));
  settle();
  // Removing sends the bot's name without "@", while adding sent it with the "@" that was typed.
  // The row is found by the displayed title, but the request carries the handle.
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/grpbot").back()), (QJsonObject{{"id", kSever}, {"act", "del"}, {"bot", "napomni_bot"}}));
  EXPECT_EQ(vm->toast(), std::optional<QString>("Бот убран"));
  EXPECT_TRUE(shows("Боты · 0"));
}

TEST_F(GroupInfo, AMemberSeesNoOwnerControlsButAddsAndLeaves) {
  show(kKarelia);
  EXPECT_TRUE(shows("Походы по Карелии 🏕"));
  // Both the name and the bot entry are text fields, so a member's sheet has none at all.
  EXPECT_TRUE(named("TextField").empty());
  EXPECT_FALSE(h->find("Добавить бота"));
  EXPECT_FALSE(h->find("Сохранить название"));
  EXPECT_FALSE(removeOf("Михаил Орлов"));
  EXPECT_FALSE(removeOf("Погодный бот"));
  EXPECT_TRUE(shows("Боты · 1"));
  EXPECT_TRUE(shows("@pogoda_bot"));
  EXPECT_TRUE(h->find("Добавить участников"));
  EXPECT_TRUE(h->find("Выйти из группы"));
  shot("group-info-member");

  // A row opens that person's profile; a bot's row the bot's.
  ASSERT_TRUE(h->tap("Михаил Орлов"));
  EXPECT_EQ(vm->profilePub(), std::optional<QString>(kMisha));
  h->scrollTo("Погодный бот", {200, 500});
  ASSERT_TRUE(h->tap("Погодный бот"));
  EXPECT_EQ(vm->profilePub(), std::optional<QString>(kBot));
  vm->profilePub = std::nullopt;

  h->scrollTo("Добавить участников", {200, 500});
  ASSERT_TRUE(h->tap("Добавить участников"));
  settle();
  EXPECT_TRUE(shows("Поиск"));
  QStringList offered;
  // Reads the people from the row elements themselves, so the checks below compare keys and do not
  // depend on displayed names.
  for (const auto& f : named("PersonRow"))
    if (auto* r = dynamic_cast<const ui::Composite<people::PersonRow>*>(f.node->elem.get())) offered << r->value().p.pub;
  EXPECT_FALSE(offered.contains(kAnna)) << "members are not offered";
  EXPECT_FALSE(offered.contains(kMe));
  // Someone outside the group must be offered; otherwise an empty list would satisfy the two
  // checks above.
  EXPECT_TRUE(offered.contains(QStringLiteral("sG2hJ5kL8zXc")));
  // The picker has to go before the sheet beneath it can be scrolled and tapped again.
  ASSERT_TRUE(h->dismiss());
  settle();

  h->scrollTo("Выйти из группы", {200, 500});
  ASSERT_TRUE(h->tap("Выйти из группы"));
  settle();
  EXPECT_TRUE(shows("Выйти из группы?"));
  shot("group-info-leave");
  // Cancelling only takes the question away; the sheet stays, and the same button asks again.
  ASSERT_TRUE(h->tap("Отмена"));
  settle();
  EXPECT_FALSE(h->find("Выйти из группы?"));
  ASSERT_TRUE(h->tap("Выйти из группы"));
  ASSERT_TRUE(h->tap("Да"));
  settle();
  EXPECT_EQ(testsupport::withoutRid(posted("/api/mod/grpact").back()), (QJsonObject{{"id", kKarelia}, {"act", "leave"}}));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(vm->cur());
  EXPECT_FALSE(svc->state().group(kKarelia)->members.contains(kMe));
}

TEST_F(GroupInfo, AGroupOfOneIsDeletedByLeaving) {
  // A group of the user alone: everybody else has left.
  standin::Conv& g = *svc->state().group(kSever);
  // Changed through the reference before show(), so the description the sheet receives already has
  // one member.
  g.members = QStringList{kMe};
  show(kSever);
  EXPECT_TRUE(shows("Участники · 1"));
  h->scrollTo("Удалить группу", {200, 500});
  ASSERT_TRUE(h->tap("Удалить группу"));
  settle();
  EXPECT_TRUE(shows("Удалить группу?"));
  ASSERT_TRUE(h->tap("Да"));
  settle();
  EXPECT_EQ(posted("/api/mod/grpact").back().value("act").toString(), "leave");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(svc->state().group(kSever));
}

TEST_F(GroupInfo, BeforeAnyDescriptionTheSheetStillWorks) {
  // Mounted without vm->open(), so no poll has described this group. With no members known, the
  // counts are zero, the owner's fields are absent and the button offers deletion, as it does for
  // a group of one.
  mount(GroupInfoSheet{"gUnknown", [this] { closed = true; }});
  settle();
  EXPECT_TRUE(shows("Участники · 0"));
  EXPECT_TRUE(shows("Боты · 0"));
  EXPECT_TRUE(named("TextField").empty());
  EXPECT_TRUE(h->find("Удалить группу"));
  ASSERT_TRUE(h->tap("Добавить участников"));
  settle();
  EXPECT_TRUE(h->find("Анна Кузнецова"));
  shot("group-info-unknown");
}

// Whatever the server refuses stays as it was, and the refusal is shown.
TEST_F(GroupInfo, RefusedActionsAreShownAndChangeNothing) {
  // The refusal comes with status 200 and an error in the body, so the status alone cannot tell it
  // from success.
  answer("^/api/mod/grpact$", 200, {{"error", "Группа только для чтения"}});
  answer("^/api/mod/grpbot$", 200, {{"error", "Бот не отвечает"}});
  show(kSever);
  retype(0, "Новое имя");
  ASSERT_TRUE(h->tap("Сохранить название"));
  settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Группа только для чтения"));
  // The typed name survives the refusal and still differs from the group's, which keeps the button
  // enabled for another try.
  EXPECT_EQ(field(0), "Новое имя");
  EXPECT_TRUE(enabled("Сохранить название"));
  shot("group-info-refused");

  ASSERT_TRUE(h->tap(removeOf("Михаил Орлов")));
  settle();
  EXPECT_TRUE(h->find("Михаил Орлов"));

  retype(1, "@napomni_bot");
  ASSERT_TRUE(h->tap("Добавить бота"));
  settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Бот не отвечает"));
  EXPECT_EQ(field(1), "@napomni_bot");

  h->scrollTo("Выйти из группы", {200, 500});
  ASSERT_TRUE(h->tap("Выйти из группы"));
  ASSERT_TRUE(h->tap("Да"));
  settle();
  // A refused leave must neither close the sheet nor drop the current conversation.
  EXPECT_FALSE(closed);
  EXPECT_EQ(vm->cur(), std::optional<core::Conv>(core::Conv::grp(kSever)));
  EXPECT_EQ(svc->state().group(kSever)->name, "Проект «Север»");
  EXPECT_TRUE(svc->state().group(kSever)->members.contains(kMisha));
}

TEST_F(GroupInfo, TheDemoServiceRefusesAnUnknownBot) {
  show(kSever);
  retype(1, "nobody_bot");
  ASSERT_TRUE(h->tap("Добавить бота"));
  settle();
  EXPECT_EQ(vm->toast(), std::optional<QString>("Бот не найден"));
  EXPECT_EQ(field(1), "nobody_bot");
}

TEST_F(GroupInfo, TheConversationHeaderOpensIt) {
  people::install(registry);
  const auto c = core::Conv::grp(kKarelia);
  vm->cur = c;
  mount(chats::ConvScreen{c, vm->st(c)});
  vm->open(c);
  settle();
  // The sheet is never mounted directly in this test: it has to come up from a tap on the
  // conversation's title, and dismissing it must take its contents away again.
  ASSERT_TRUE(h->tap("Походы по Карелии 🏕"));
  settle();
  EXPECT_TRUE(shows("Участники · 6"));
  ASSERT_TRUE(h->dismiss());
  settle();
  EXPECT_FALSE(h->find("Участники · 6"));
}
