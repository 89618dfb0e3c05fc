// The transfer dialog over a scripted server: suggestions, the inline
// errors, a transfer that goes through, one that is refused, and a second
// tap while the first is on its way.
#include "EconomyFixture.h"
#include "economy/Wallet.h"

namespace {

using econtest::json;

class SendDialogTest : public econtest::EconomyTest {
 protected:
  // Two people chosen to differ: one has every field, the other neither nick nor city. The balance
  // of 15 000 is the limit the tests aim at from both sides.
  core::Rec doc() {
    return core::Rec(json(R"({"balance":15000,"fee":2,"min":1,"people":[
        {"pub":"KeyAnna","nick":"Анна","username":"anya_kuz","city":"Питер"},
        {"pub":"KeyMisha","nick":"","username":"misha","city":""}]})"));
  }
  // Each close of the dialog is recorded with its flag, so a test can tell a close after a
  // transfer from one without, and see that it happened once.
  ui::Harness& open() {
    return mount(economy::SendDialog{doc(), "ЦЮ", [this](bool sent) { closes.push_back(sent); }});
  }
  // Looked up anew on each call, because the nodes change as the dialog is rebuilt. The order is
  // the recipient, the amount, the note.
  std::vector<ui::Found> fields() { return named("TextField"); }
  // at() throws when the field is missing, so a wrong index fails the test instead of reading past
  // the end.
  QString field(int i) { return fields().at(i).text; }
  // The tap gives the field the focus; the text is added to what is already there and replaces
  // nothing. A failed ASSERT here leaves only this helper, and the calling test goes on.
  void typeInto(int field, const QString& text) {
    ASSERT_TRUE(h->tap(fields().at(field)));
    h->type(text);
    h->settle();
  }
  // The dialog's own button, below the title that also starts with the word.
  bool send() {
    // Takes the last match as the button and gives false when there is none, so callers can assert
    // on the result.
    auto all = h->findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "Отправить"; });
    return !all.empty() && h->tap(all.back());
  }
  std::vector<bool> closes;
};

TEST_F(SendDialogTest, LooksAndSuggests) {
  auto& h = open();
  EXPECT_TRUE(h.find("Отправить ЦЮ"));
  EXPECT_TRUE(h.find("Ник, @username или код"));
  EXPECT_TRUE(h.find("На счёте: 15 000 ЦЮ · комиссия 2%, минимум 1 ЦЮ"));
  EXPECT_TRUE(h.find("Питер"));
  EXPECT_TRUE(h.find("KeyMisha")) << "no nick and no city: the key on both sides";
  h.png(shot("send"));
  // The at sign is dropped and case is ignored, so this matches the username anya_kuz but not
  // misha.
  typeInto(0, "@ANYA");
  EXPECT_TRUE(h.find("Анна"));
  EXPECT_FALSE(h.find("KeyMisha"));
  ASSERT_TRUE(h.tap("Анна"));
  h.settle();
  EXPECT_FALSE(h.find("Питер")) << "a picked person hides the list";
  EXPECT_EQ(field(0), "KeyAnna");
  // Picking put the key into the field as plain text. One character less makes it "KeyAnn", which
  // is no longer the picked person.
  h.key(Qt::Key_Backspace);
  h.settle();
  EXPECT_TRUE(h.find("Питер")) << "one character less and the list is back";
  // Staff accounts are told another form of recipient.
  auto& lite = remount(economy::SendDialog{core::Rec(json(R"({"lite":true})")), "ЦЮ", {}});
  EXPECT_TRUE(lite.find("Номер RND-… или @юзернейм"));
}

TEST_F(SendDialogTest, PickingFromALongList) {
  QJsonArray people;
  // More people than the dialog lists. Numbering starts at 0, so the 30 that are listed end with
  // number 29 and number 30 is the first left out.
  for (int i = 0; i < 45; ++i)
    people.append(QJsonObject{{"pub", QString("pub%1").arg(i)}, {"nick", QString("Человек %1").arg(i)}});
  auto& h = mount(economy::SendDialog{core::Rec(QJsonObject{{"people", people}}), "ЦЮ", {}});
  h.settle();
  EXPECT_FALSE(h.find("Человек 30")) << "the first 30 only";
  h.png(shot("send-long"));
  const auto list = h.findAll([](const ui::Node& n) { return n.name() == "CapHeight"; });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_LE(list[0].frame.height(), 170) << "at most 170 points, scrolling inside";
  EXPECT_GT(list[0].frame.height(), 120);
  // The list ends halfway through a row, never on a sliver of its letters.
  const double edge = list[0].frame.bottom();
  int cut = 0;
  for (int i = 0; i < 30; ++i) {
    const auto row = h.find(QString("Человек %1").arg(i));
    // Skips rows that are not built, begin below the edge or end above it; what is left is the row
    // the edge runs through.
    if (!row || row.frame.top() >= edge || row.frame.bottom() <= edge) continue;
    ++cut;
    // The shown part of the row's text must be between 0.4 and 0.8 of its height: for a text 20
    // points high, between 8 and 16 points.
    EXPECT_GT(edge - row.frame.top(), 0.4 * row.frame.height()) << i;
    EXPECT_LT(edge - row.frame.top(), 0.8 * row.frame.height()) << i;
  }
  // Without this count the loop would also pass when the edge fell between two rows and nothing
  // was measured.
  EXPECT_EQ(cut, 1) << "one row is cut by the edge";
  ASSERT_TRUE(h.tap("Человек 0"));
  h.settle();
  EXPECT_EQ(field(0), "pub0");
  h.png(shot("send-picked"));
}

// The checks run in a fixed order, recipient first, then a sum above zero, then the balance. Each
// step below mends one error to bring out the next.
TEST_F(SendDialogTest, LocalErrorsSendNothing) {
  auto& h = open();
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_TRUE(h.find("Укажи, кому отправить"));
  typeInto(0, "   ");
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_TRUE(h.find("Укажи, кому отправить")) << "spaces are no recipient, even with the amount empty too";
  // The field still holds the three spaces, so the name is accepted with them around it.
  typeInto(0, "@anya_kuz");
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_TRUE(h.find("Сумма больше нуля"));
  // The space and the letter fall away and leave 15001, one more than the balance.
  typeInto(1, "1 5a0 01");
  EXPECT_EQ(field(1), "15001") << "only the digits stay";
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_TRUE(h.find("Не хватает: на счёте 15 000 ЦЮ"));
  h.png(shot("send-error"));
  EXPECT_TRUE(posted("/api/econ/send").empty());
  EXPECT_TRUE(closes.empty());
}

TEST_F(SendDialogTest, TransferGoesThroughOncePerTap) {
  answer("/api/econ/send", json(R"({"ok":true,"to_nick":"Анна"})"));
  // Keeps the answer away long enough for the second tap to meet a transfer in progress; the
  // advance of 1000 below then goes past it.
  fake->setDelayMs(800);
  auto& h = open();
  typeInto(0, " @anya_kuz ");
  // Exactly the balance, which passes: the dialog compares the amount alone and does not add the
  // 2% fee to it.
  typeInto(1, "15000");
  typeInto(2, "  за обед ");
  ASSERT_TRUE(send());
  h.settle();
  ASSERT_TRUE(send());  // while the first is on its way
  h.settle();
  h.png(shot("send-busy"));
  h.advance(1000);
  h.settle();
  const auto bodies = posted("/api/econ/send");
  ASSERT_EQ(bodies.size(), 1u) << "a second tap while sending sends nothing";
  // A copy, so that the request id can be taken out. It differs from run to run, and without it
  // the rest can be compared as a whole, which also shows that the spaces around both texts were
  // trimmed and the amount went as a number.
  QJsonObject sent = bodies[0];
  EXPECT_FALSE(sent.take("rid").toString().isEmpty()) << "a transfer carries its request id";
  EXPECT_EQ(sent, json(R"({"to":"@anya_kuz","amt":15000,"note":"за обед"})"));
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(vm->toast(), std::optional<QString>("Отправлено 15 000 ЦЮ → Анна"));
}

// One transfer, one request id: kept while the user tries the same transfer
// again after a lost answer, new once the inputs change or a transfer went
// through. The wallet is asked for before the user is told.
TEST_F(SendDialogTest, ARetryCarriesTheSameRequestIdUntilTheInputsChangeOrItSucceeds) {
  // Collects the wallets the dialog hands back after asking for them again.
  std::vector<core::Rec> docs;
  answer("/api/econ/me", json(R"({"balance":14000})"));
  auto& h = mount(economy::SendDialog{doc(), "ЦЮ", [this](bool sent) { closes.push_back(sent); },
                                      [&docs](const core::Rec& d) { docs.push_back(d); }});
  typeInto(0, "@anya_kuz");
  typeInto(1, "100");
  // The id of the i-th transfer posted in this test, counted across both dialogs. at() throws if
  // fewer were sent, so a tap that sent nothing cannot pass as an equal id.
  auto rid = [this](std::size_t i) { return posted("/api/econ/send").at(i).value("rid").toString(); };
  answerRaw("/api/econ/send", core::HttpResponse::lost());
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_TRUE(h.find("Ответ не дошёл — возможно, всё прошло"));
  EXPECT_EQ(hits["/api/econ/me"], 1) << "the wallet was reloaded";
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].i64(u"balance"), 14000);
  // Nothing was typed in between, so this is the same transfer.
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_EQ(rid(1), rid(0)) << "the same transfer again";

  typeInto(1, "0");  // 1000 now
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_NE(rid(2), rid(0)) << "another amount is another transfer";

  // Inputs are unchanged since the third request, so the fourth repeats its id; this time the
  // answer arrives and uses the id up.
  answer("/api/econ/send", json(R"({"ok":true})"));
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_EQ(rid(3), rid(2));
  EXPECT_EQ(closes, std::vector<bool>{true});
  // A new dialog with the same recipient and amount as the transfer that just went through; its
  // request is the fifth, index 4.
  auto& again = remount(economy::SendDialog{doc(), "ЦЮ", {}});
  typeInto(0, "@anya_kuz");
  typeInto(1, "1000");
  ASSERT_TRUE(send());
  again.settle();
  EXPECT_NE(rid(4), rid(3)) << "after a success the same transfer is a new one";
}

TEST_F(SendDialogTest, RefusalsStayInTheDialog) {
  struct Case {
    core::HttpResponse answer;
    const char* shown;
  };
  // A refusal is known by its "error" even under status 200. A 200 whose JSON breaks off is
  // treated like a lost answer, because the transfer may have been made. A 500 without a text is
  // told by its number.
  const Case cases[] = {
      {core::HttpResponse::answer(404, R"({"error":"Получатель не найден"})"), "Получатель не найден"},
      {core::HttpResponse::answer(200, R"({"error":"Дневной лимит переводов — 55000 ЦЮ"})"),
       "Дневной лимит переводов — 55000 ЦЮ"},
      {core::HttpResponse::lost(), "Ответ не дошёл — возможно, всё прошло"},
      {core::HttpResponse::answer(200, R"({"ok":tr)"), "Ответ не дошёл — возможно, всё прошло"},
      {core::HttpResponse::answer(500, "<html>"), "Ошибка сервера (500)"},
  };
  for (const auto& c : cases) {
    answerRaw("/api/econ/send", c.answer);
    auto& h = remount(economy::SendDialog{doc(), "ЦЮ", [this](bool sent) { closes.push_back(sent); }});
    typeInto(0, "кто-то");
    typeInto(1, "10");
    ASSERT_TRUE(send());
    h.settle();
    EXPECT_TRUE(h.find(QString::fromUtf8(c.shown))) << c.shown;
    EXPECT_EQ(field(0), "кто-то") << "what was typed stays";
    EXPECT_EQ(field(1), "10");
    EXPECT_FALSE(vm->toast().has_value()) << "failures go to the line, not to a toast";
  }
  // The fixture's harness, still holding the dialog of the last case with its recipient and its
  // amount of 10.
  h->png(shot("send-refused"));
  EXPECT_TRUE(closes.empty());
  // Corrected and sent again, with Return in the amount.
  answer("/api/econ/send", json(R"({"ok":true})"));
  // The tap is needed first, so that the key goes to the amount field.
  ASSERT_TRUE(h->tap(fields().at(1)));
  h->key(Qt::Key_Return);
  h->settle();
  EXPECT_EQ(closes, std::vector<bool>{true});
  EXPECT_EQ(vm->toast(), std::optional<QString>("Отправлено 10 ЦЮ → кто-то")) << "no to_nick: the text as sent";
}

TEST_F(SendDialogTest, FromTheWalletAndBackWithAReload) {
  answer("/api/econ/me", json(R"({"balance":500,"people":[{"pub":"KeyAnna","nick":"Анна"}],"log":[]})"));
  answer("/api/econ/send", json(R"({"ok":true,"to_nick":"Анна"})"));
  auto& h = mount(economy::MoneyScreen{});
  h.settle();
  ASSERT_TRUE(h.tap("Отправить"));
  h.settle();
  ASSERT_TRUE(h.find("Отправить ЦЮ"));
  // Read with the dialog already open, so both closes below are measured from the same count.
  const int loads = hits["/api/econ/me"];
  // Closed without sending: no reload.
  h.dismiss();
  h.settle();
  EXPECT_FALSE(h.find("Отправить ЦЮ"));
  EXPECT_EQ(hits["/api/econ/me"], loads);
  ASSERT_TRUE(h.tap("Отправить"));
  h.settle();
  // The recipient comes from the wallet's own list, which shows that the screen passes its
  // document on to the dialog.
  ASSERT_TRUE(h.tap("Анна"));
  // The whole balance of this wallet.
  typeInto(1, "500");
  ASSERT_TRUE(send());
  h.settle();
  EXPECT_FALSE(h.find("Отправить ЦЮ")) << "the dialog closes itself";
  EXPECT_EQ(hits["/api/econ/me"], loads + 1) << "and the wallet reloads";
}

}  // namespace
