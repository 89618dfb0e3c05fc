// What the app keeps of a large answer holds none of the answer's text: a
// record of such an answer is left as text in it, and one kept record would
// keep all of it (megabytes for a list of 20 000).
#include <gtest/gtest.h>

#include <QByteArray>
#include <any>
#include <functional>

#include "core/ConvState.h"
#include "core/JsonLater.h"
#include "core/ModelsChats.h"

namespace {

using core::Rec;

QByteArray items(int n, const std::function<QByteArray(int)>& item) {
  QByteArray out = R"({"items":[)";
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + item(i);
  return out + "]}";
}

TEST(LargeAnswerKept, WhatIsKeptHoldsNoneOfItsText) {
  struct Case {
    const char* name;
    QByteArray answer;
    std::function<std::any(const Rec&)> keep;  // what the app keeps of it
  };
  const Case cases[] = {
      {"a history longer than a conversation keeps",
       items(2000, [](int i) { return R"({"id":)" + QByteArray::number(i) + R"(,"kind":"text","text":"привет"})"; }),
       [](const Rec& doc) {
         auto s = std::make_shared<core::ConvState>();
         s->merge(core::ConvState::kept(doc.arr(u"items")));
         EXPECT_EQ(s->msgs().size(), core::ConvState::kMaxMsgs);
         return std::any(s);
       }},
      {"direct chats whose partners wear a gift",
       items(300,
             [](int i) {
               return R"({"peer":{"pub":"p)" + QByteArray::number(i) +
                      R"(","name":"Аня","worn":{"gid":"g1","name":"Роза","u":{"model":{"f":"none"}}}},"ts":5,"last":"hi"})";
             }),
       [](const Rec& doc) {
         auto dm = core::readThreads(doc);
         EXPECT_TRUE(dm && dm->size() == 300 && dm->first().peer.worn);
         return std::any(dm);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray answer = c.answer;
    answer.detach();
    std::any kept;
    {
      const std::optional<Rec> doc = core::RecLater::read(answer);
      ASSERT_TRUE(doc) << "an answer this large is read with its records left as text";
      kept = c.keep(*doc);
    }
    EXPECT_TRUE(answer.isDetached()) << "something kept holds the answer's text";
  }
}

}  // namespace
