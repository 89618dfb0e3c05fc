// What the money screens refuse to draw: a wallet, a top-up page or a rating
// whose amounts are missing or of another kind is an unreadable answer, and
// a history entry or a pack without its amount is left out.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "economy/Levels.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"

using namespace economy;
using core::Rec;

namespace {

Rec rec(const char* json) { return Rec(QJsonDocument::fromJson(QByteArray(json)).object()); }

TEST(MoneyDocs, ReadableOnlyWithTheirAmounts) {
  struct Case {
    const char* doc;
    bool wallet, topUp, rating;
  } cases[] = {
      {R"({"balance":12450,"lvl":7,"pts":1840,"to":3200})", true, true, true},
      {R"({"balance":"12450","cur":"ЦЮ","log":[],"packs":[],"lvl":"7","pts":"1840","to":3200})", true, true, true},
      {R"({"lvl":0})", false, true, true},  // staff: no level, no points; a top-up page may not tell the balance
      {R"({"balance":null,"lvl":null})", false, false, false},
      {R"({"balance":"много","lvl":"седьмой"})", false, false, false},
      {R"({"balance":5,"cur":12345,"lvl":7,"pts":1,"to":2})", false, false, false},
      {R"({"balance":5,"card":12345})", false, true, false},
      {R"({"balance":5,"log":"нет","packs":"нет"})", false, false, false},
      {R"({"balance":5,"log":null})", false, true, false},
      {R"({"lvl":7})", false, true, false},                       // a level without its points
      {R"({"lvl":7,"pts":1840,"to":3200,"rules":"нет"})", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    const Rec r = rec(c.doc);
    EXPECT_EQ(WalletDoc::readable(r), c.wallet);
    EXPECT_EQ(VeltoDoc::readable(r), c.topUp);
    EXPECT_EQ(Rating::readable(r), c.rating);
  }
  EXPECT_FALSE(VeltoDoc::parse(rec(R"({"on":true})")).balance) << "no balance is no balance of 0";
  EXPECT_EQ(VeltoDoc::parse(rec(R"({"balance":"250"})")).balance, 250);
}

TEST(MoneyDocs, EntriesAndPacksWithoutTheirAmountsAreLeftOut) {
  const WalletDoc d = WalletDoc::parse(rec(R"({"balance":5,"log":[
      {"frm":"a","to":"b","amt":100,"ts":10},
      {},
      {"frm":"a","to":"b","amt":null},
      {"frm":"a","to":"b","amt":"сто"},
      {"frm":12345,"to":"b","amt":100},
      {"frm":"a","to":"b","amt":100,"ts":"вчера"},
      {"to":"casna","amt":"40","note":"взнос"},
      3]})"));
  ASSERT_EQ(d.log.size(), 2);
  EXPECT_EQ(d.log[0].amt, 100);
  EXPECT_EQ(d.log[1].amt, 40);
  EXPECT_FALSE(WalletDoc::parse(rec(R"({"balance":5,"treasury":"много"})")).treasury);

  const VeltoDoc v = VeltoDoc::parse(rec(R"({"packs":[
      {"id":"s","rub":100,"tsyu":100,"tsyu_velto":110},
      {"id":"m","rub":null,"tsyu":525},
      {"id":"l","rub":1000},
      {"rub":1000,"tsyu":1100},
      {"id":[7],"rub":1000,"tsyu":1100},
      {"id":"xl","rub":"3000","tsyu":3450,"tsyu_velto":"много"}]})"));
  ASSERT_EQ(v.packs.size(), 1);
  EXPECT_EQ(v.packs[0].id, "s");
  EXPECT_TRUE(TsyuPack::read(rec(R"({"id":7,"rub":300,"tsyu":330})"))) << "an id may come as digits";
}

}  // namespace
