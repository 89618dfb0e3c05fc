#pragma once
// The ways a screen's load goes wrong on the stand-in, shared by the tables
// of screens that load something: the service refuses (a 500, a 429, a 404),
// a gateway answers its own HTML page (a 502), the answer is cut short or
// lost on its way back, or it is only slow.
#include "standin/Faults.h"
#include "standin/ScreenFixture.h"

namespace standin::testing {

enum class Trouble { E500, E429, E404, Gateway502, CutShort, Lost, Slow };

inline const char* nameOf(Trouble t) {
  switch (t) {
    case Trouble::E500: return "E500";
    case Trouble::E429: return "E429";
    case Trouble::E404: return "E404";
    case Trouble::Gateway502: return "Gateway502";
    case Trouble::CutShort: return "CutShort";
    case Trouble::Lost: return "Lost";
    case Trouble::Slow: return "Slow";
  }
  return "?";
}

// The rule that makes every GET of `path` (a pattern) go that way; a slow
// answer is slow once.
inline Fault faultFor(Trouble t, const QString& path, int slowMs = 1500) {
  Fault f{.path = path, .method = "GET"};
  switch (t) {
    case Trouble::E500: f.status = 500; break;
    case Trouble::E429: f.status = 429; break;
    case Trouble::E404: f.status = 404; break;
    case Trouble::Gateway502: f.status = 502, f.html = true; break;
    case Trouble::CutShort: f.truncate = true; break;
    case Trouble::Lost: f.lose = true; break;
    case Trouble::Slow: f.delayMs = slowMs, f.times = 1; break;
  }
  return f;
}

// How many times one load may ask. A host list that names the stand-in four
// times may try it four times for what a connection failed at or what could
// not be read, never again for the service's own refusal; a gateway's
// failure is worth another host. A connection closed without an answer is
// sent once more by the network layer itself (an idempotent request), so the
// stand-in may see a lost one twice.
inline int asksPerLoad(Trouble t) {
  switch (t) {
    case Trouble::E500:
    case Trouble::E429:
    case Trouble::E404: return 1;
    case Trouble::Lost: return 8;
    default: return 4;
  }
}

// A screen test signed in to the stand-in, with no toast left from the
// start-up, that counts what the app asked for.
class LoadTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    vm->say(QString());
  }
  // Waits until `done` (at most `ms`), noting meanwhile in `sawEmpty`
  // whether any text of `empty` showed: a screen that has no answer never
  // reads as "nothing here", not even for a frame.
  bool watching(const QStringList& empty, bool& sawEmpty, const std::function<bool()>& done, int ms) {
    return until(
        [&] {
          for (const auto& e : empty) sawEmpty = sawEmpty || shows(e);
          return done();
        },
        ms);
  }
  // The GETs the stand-in saw at `pattern`.
  int asked(const QString& pattern) {
    int n = 0;
    for (const auto& l : svc->logged(pattern)) n += l.method == u"GET";
    return n;
  }
};

}  // namespace standin::testing
