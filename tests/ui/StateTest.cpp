// State and identity: state survives rebuilds while its view keeps its
// identity and resets when the identity changes; writes coalesce into one
// rebuild per turn; stores rebuild their readers; late writes go nowhere;
// view tasks start, restart and stop with their views.
#include "async/Clock.h"
#include "async/Store.h"
#include "ui/Fixture.h"

using namespace uitest;
using Bindings = uitest::Fixture;
using Robustness = uitest::Fixture;
using StateBatch = uitest::Fixture;
using Taps = uitest::Fixture;

namespace {

// A counter with its own count; a tap adds one.
struct Counter {
  QString label;
  struct State {
    int n = 0;
  };
  View body(Ctx<State>& c) const {
    return Text(label + ":" + QString::number(c->n)).onTap([c] { c.update([](State& s) { ++s.n; }); });
  }
};

// The parent: its state decides what is shown around the counters. It hands
// its context out so tests can write its state.
struct Parent {
  struct State {
    bool flag = false;
    QString key = "a";
    QStringList order{"x", "y"};
  };
  std::shared_ptr<Ctx<State>>* grab;
  View body(Ctx<State>& c) const {
    *grab = std::make_shared<Ctx<State>>(c);
    return VStack({
        Counter{"keep"},
        View(Counter{"keyed"}).id(Key(c->key)),
        If(c->flag, Counter{"then"}, Counter{"else"}),
        ForEach(c->order, [](const QString& s) { return s; }, [](const QString& s) { return Counter{s}; }),
    });
  }
};

class StateTest : public Fixture {
 protected:
  std::shared_ptr<Ctx<Parent::State>> ctx;
  void SetUp() override { mount(Parent{&ctx}); }
  // Taps the counter whose text starts with label.
  void bump(const QString& label) {
    auto all = h->findAll([&](const Node& n) { return n.name() == "Text" && n.elem->text().startsWith(label + ":"); });
    ASSERT_EQ(all.size(), 1u) << qPrintable(label);
    ASSERT_TRUE(h->tap(all[0]));
  }
};

TEST_F(StateTest, StateSurvivesRebuildsOfItsParent) {
  bump("keep");
  bump("keep");
  EXPECT_TRUE(shows("keep:2"));
  ctx->set(&Parent::State::flag, true);
  h->settle();
  EXPECT_TRUE(shows("keep:2"));
}

TEST_F(StateTest, ChangedIdResetsState) {
  bump("keyed");
  EXPECT_TRUE(shows("keyed:1"));
  ctx->set(&Parent::State::key, QString("b"));
  h->settle();
  EXPECT_TRUE(shows("keyed:0"));
  ctx->set(&Parent::State::key, QString("b"));  // same id again: kept
  h->settle();
  bump("keyed");
  ctx->update([](Parent::State&) {});
  h->settle();
  EXPECT_TRUE(shows("keyed:1"));
}

TEST_F(StateTest, BranchesHaveTheirOwnIdentity) {
  bump("else");
  EXPECT_TRUE(shows("else:1"));
  ctx->set(&Parent::State::flag, true);
  h->settle();
  EXPECT_TRUE(shows("then:0"));
  ctx->set(&Parent::State::flag, false);
  h->settle();
  EXPECT_TRUE(shows("else:0"));  // the old branch's state went with it
}

TEST_F(StateTest, ForEachStateFollowsTheId) {
  bump("x");
  bump("x");
  bump("y");
  ctx->set(&Parent::State::order, QStringList{"y", "z", "x"});
  h->settle();
  EXPECT_TRUE(shows("x:2"));
  EXPECT_TRUE(shows("y:1"));
  EXPECT_TRUE(shows("z:0"));
  // The order on screen is the new order.
  EXPECT_LT(h->find("y:1").frame.top(), h->find("z:0").frame.top());
  EXPECT_LT(h->find("z:0").frame.top(), h->find("x:2").frame.top());
}

TEST_F(StateTest, WritesInOneTurnRebuildOnce) {
  int updates = h->tree().updates;
  int builds = h->tree().builds;
  for (int i = 0; i < 5; ++i) ctx->update([i](Parent::State& s) { s.key = QString::number(i); });
  EXPECT_EQ(h->tree().updates, updates);  // nothing yet: the rebuild waits for the loop
  h->settle();
  EXPECT_EQ(h->tree().updates, updates + 1);
  EXPECT_TRUE(shows("keyed:0"));
  // Only the parent and the counters whose inputs were new ran their bodies.
  EXPECT_GT(h->tree().builds, builds);
}

// ---- stores, bindings, late writes -------------------------------------------

struct Model : async::Store {
  async::Published<QString> title{this, "один"};
  async::Published<int> other{this, 0};
};

struct Title {
  int* runs;
  View body(Ctx<>& c) const {
    ++*runs;
    auto& m = c.object<Model>();
    return Text(m.title());
  }
};

TEST(Stores, ChangesRebuildTheirReaders) {
  Model m;
  int runs = 0;
  Harness::Options o = testsupport::phone({.safeArea = {}});
  o.env.setObject(&m);
  Harness h(Title{&runs}, o);
  EXPECT_TRUE(h.find("один"));
  m.title = "два";
  m.title = "три";
  h.settle();
  EXPECT_TRUE(h.find("три"));
  EXPECT_EQ(runs, 2);  // two notifications, one rebuild
}

struct Form {
  std::function<void(Binding<QString>)> out;
  struct State {
    QString q;
  };
  View body(Ctx<State>& c) const {
    // Digits only, at most four: the setter filters and refuses.
    out(c.bind(&State::q).filtered([](const QString&, const QString& next) -> std::optional<QString> {
      for (QChar ch : next)
        if (!ch.isDigit()) return std::nullopt;
      return next.left(4);
    }));
    return Text("q=" + c->q);
  }
};

TEST_F(Bindings, WriteThroughAndFilter) {
  Binding<QString> b;
  Harness h(Form{[&](Binding<QString> x) { b = x; }});
  b.set("12");
  h.settle();
  EXPECT_TRUE(h.find("q=12"));
  b.set("12a");  // refused
  h.settle();
  EXPECT_TRUE(h.find("q=12"));
  b.set("123456");  // cut to four
  h.settle();
  EXPECT_TRUE(h.find("q=1234"));
  EXPECT_EQ(b.get(), "1234");
}

TEST_F(Bindings, WritesAfterUnmountGoNowhere) {
  Binding<QString> b;
  mount(Form{[&](Binding<QString> x) { b = x; }});
  h->setRoot(Text("другое"));
  int updates = h->tree().updates;
  b.set("99");  // the box outlives the view; nothing happens
  h->settle();
  EXPECT_EQ(h->tree().updates, updates);
  EXPECT_EQ(b.get(), "");
}

// ---- view tasks ---------------------------------------------------------------

struct Poller {
  QString key;
  std::vector<QString>* log;
  View body(Ctx<>& c) const {
    auto* l = log;
    QString k = key;
    c.task(key, [l, k]() -> async::Task<void> {
      l->push_back("start " + k);
      for (int i = 0;; ++i) {
        bool slept = co_await async::sleep(1000);
        if (!slept) break;
        l->push_back("tick " + k);
      }
      l->push_back("stop " + k);
    });
    c.onAppear([l] { l->push_back("appear"); });
    c.onDisappear([l] { l->push_back("disappear"); });
    c.onChange<QString>(key, [l](const QString& a, const QString& b) { l->push_back("change " + a + ">" + b); });
    return Text(key);
  }
};

TEST(Tasks, StartRestartAndStopWithTheView) {
  std::vector<QString> log;
  Harness h(Poller{"a", &log});
  EXPECT_EQ(log, (std::vector<QString>{"start a", "appear"}));
  h.advance(2500);
  EXPECT_EQ(std::count(log.begin(), log.end(), "tick a"), 2);

  log.clear();
  h.setRoot(Poller{"b", &log});  // same identity, new key: restarted
  h.advance(10);
  // The new task starts at the commit; the old one ends on its next turn.
  EXPECT_EQ(log, (std::vector<QString>{"start b", "change a>b", "stop a"}));

  log.clear();
  h.setRoot(Text("пусто"));
  h.advance(5000);
  EXPECT_EQ(log, (std::vector<QString>{"disappear", "stop b"}));
  EXPECT_EQ(h.clock().pending(), 0u);  // no timer left behind
}

TEST(Tasks, ModifierTasksAndAppearance) {
  std::vector<QString> log;
  auto v = [&](bool show) {
    return VStack({when(show, Text("x")
                                  .onAppear([&] { log.push_back("appear"); })
                                  .onDisappear([&] { log.push_back("disappear"); })
                                  .task([&]() -> async::Task<void> {
                                    bool ok = co_await async::sleep(100);
                                    log.push_back(ok ? "done" : "cancelled");
                                  }))});
  };
  Harness h(v(true));
  h.advance(150);
  EXPECT_EQ(log, (std::vector<QString>{"appear", "done"}));
  h.setRoot(v(true));
  h.advance(10);
  EXPECT_EQ(log.size(), 2u);  // still the same view: nothing again
  log.clear();
  h.setRoot(v(false));
  h.setRoot(v(true));
  h.setRoot(v(false));
  h.advance(200);
  EXPECT_EQ(log, (std::vector<QString>{"disappear", "appear", "disappear", "cancelled"}));
}

// ---- taps --------------------------------------------------------------------

TEST_F(Taps, TopmostContentTakesTheTap) {
  int scrim = 0, ok = 0;
  View card = VStack({Text("Вопрос"), Text("Да").onTap([&] { ++ok; })}).padding(20).background(Rectangle().fill(QColor(Qt::darkGray)));
  mount(ZStack({Rectangle().fill(QColor(Qt::black)).onTap([&] { ++scrim; }), card}));
  EXPECT_TRUE(h->tap("Да"));
  EXPECT_EQ(ok, 1);
  EXPECT_FALSE(h->tap("Вопрос"));  // inside the card: nothing
  EXPECT_EQ(scrim, 0);
  Found corner;
  corner.node = h->tree().root();
  corner.frame = QRectF(0, 0, 4, 4);
  EXPECT_TRUE(h->tap(corner));
  EXPECT_EQ(scrim, 1);
  // Disabled and hit-testing-off views take no taps.
  auto d = own(Text("нет").onTap([&] { ++ok; }).disabled());
  EXPECT_FALSE(d->tap("нет"));
  auto n = own(Text("нет").onTap([&] { ++ok; }).allowsHitTesting(false));
  EXPECT_FALSE(n->tap("нет"));
  EXPECT_EQ(ok, 1);
}

}  // namespace

namespace {

// A view whose task writes its state after a wait.
struct Loader {
  int unused = 0;
  struct State {
    QString text = "загрузка";
  };
  View body(Ctx<State>& c) const {
    c.task([c]() -> async::Task<void> {
      bool ok = co_await async::sleep(300);
      c.set(&State::text, ok ? QString("готово") : QString("отменено"));  // goes nowhere once unmounted
    });
    return Text(c->text);
  }
};

TEST(Tasks, WriteStateAfterAWaitAndNotAfterUnmount) {
  Harness h(Loader{});
  EXPECT_TRUE(h.find("загрузка"));
  h.advance(300);
  EXPECT_TRUE(h.find("готово"));

  Harness h2(Loader{});
  h2.setRoot(Text("другое"));  // the task is cancelled; its late write is dropped
  int updates = h2.tree().updates;
  h2.advance(1000);
  EXPECT_EQ(h2.tree().updates, updates);
  EXPECT_TRUE(h2.find("другое"));
}

}  // namespace

namespace {

struct Broken {
  View body() const { throw std::runtime_error("bad document"); }
};

TEST_F(Robustness, AViewThatThrowsShowsNothingAndTheRestStays) {
  mount(VStack({Text("до"), Broken{}, Text("после")}));
  EXPECT_TRUE(h->find("до"));
  EXPECT_TRUE(h->find("после"));
  EXPECT_TRUE(h->dumpTree().contains("Broken"));
}

}  // namespace

namespace {

// A child that hands out its context, under a parent that can drop it.
struct Leaf {
  struct State {
    int n = 0;
  };
  std::shared_ptr<Ctx<State>>* grab;
  View body(Ctx<State>& c) const {
    *grab = std::make_shared<Ctx<State>>(c);
    return Text("leaf:" + QString::number(c->n));
  }
};

struct Holder {
  struct State {
    bool show = true;
  };
  std::shared_ptr<Ctx<State>>* grab;
  std::shared_ptr<Ctx<Leaf::State>>* leaf;
  View body(Ctx<State>& c) const {
    *grab = std::make_shared<Ctx<State>>(c);
    return VStack({when(c->show, View(Leaf{leaf})), Text("holder")});
  }
};

}  // namespace

TEST_F(StateBatch, AChildDirtiedInTheTurnItsParentDropsItIsNotRebuilt) {
  std::shared_ptr<Ctx<Holder::State>> holder;
  std::shared_ptr<Ctx<Leaf::State>> leaf;
  mount(Holder{&holder, &leaf});
  ASSERT_TRUE(h->find("leaf:0"));
  // Both writes land in one turn: rebuilding the parent unmounts the child,
  // which was also waiting in the batch (the sanitizer build catches a read
  // of the freed child).
  leaf->set(&Leaf::State::n, 1);
  holder->set(&Holder::State::show, false);
  h->settle();
  EXPECT_FALSE(h->find("leaf:1"));
  EXPECT_FALSE(h->find("leaf:0"));
  EXPECT_TRUE(h->find("holder"));
}
