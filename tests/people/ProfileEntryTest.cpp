// Where a profile opens from outside the people sheets: a mention tapped in a
// message bubble, over the stand-in's people.
#include "PeopleFixture.h"
#include "chats/MessageRow.h"

using namespace peopletest;

namespace {

class ProfileEntries : public PeopleTest {
 protected:
  static core::Msg said(const QString& text) {
    core::Msg m;
    m.id = 7;
    m.ts = 1'760'000'000;
    m.kind = QStringLiteral("text");
    m.by = QStringLiteral("Полина Егорова");
    m.apub = QStringLiteral("pL1kJ4hG7fDs");
    m.text = text;
    return m;
  }
};

}  // namespace

TEST_F(ProfileEntries, AMentionTappedInABubbleOpensThatPersonsProfile) {
  // A message that mentions the user wears an outline; the mention under it
  // still takes the tap.
  for (bool tome : {false, true}) {
    vm->profilePub = std::nullopt;
    core::Msg m = said(QStringLiteral("@anya_kuz, ты с нами? 🙂"));
    m.tome = tome;
    mount(chats::MessageRow{m, false, true, true});
    settle();
    auto text = h->find(m.text);
    ASSERT_TRUE(text) << tome;
    ASSERT_TRUE(h->tap(QPointF(text.frame.left() + 12, text.frame.center().y()))) << tome;
    settle();
    EXPECT_EQ(vm->profilePub(), std::optional<QString>(kAnna)) << "outlined: " << tome;
  }
}
