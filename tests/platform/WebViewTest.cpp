// The web engine's helper as the app sees it, with stand-ins for the helper:
// one that is missing, one that ends at once and one that speaks nonsense.
// Each fails its page's load and leaves its scripts without a value, told
// once and later, never a crash. (The real helper draws in the gift tests'
// engine entries.)
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <optional>

#include "platform/WebView.h"
#include "support/Loop.h"

namespace {

// The helper to start; the engine's sandbox off, as the tests run as root.
struct HelperEnv {
  explicit HelperEnv(const QString& program) {
    qputenv("KELVO_WEBHOST", program.toLocal8Bit());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  ~HelperEnv() {
    qunsetenv("KELVO_WEBHOST");
    if (sandbox.isNull()) qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    else qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
  }
  QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
};

QString script(const QTemporaryDir& dir, const char* name, const QByteArray& body) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\n" + body + "\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

TEST(WebViewHelper, MissingHelperMakesNoPageAndSaysWhy) {
  HelperEnv env("/nonexistent/kelvo-web");
  QString why;
  EXPECT_EQ(platform::WebView::real({}, &why), nullptr);
  EXPECT_TRUE(why.contains("/nonexistent/kelvo-web")) << why.toStdString();
  EXPECT_EQ(platform::WebView::realFactory()({}), nullptr);
}

TEST(WebViewHelper, AHelperThatFailsLeavesScriptsWithoutAValue) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray body;
  };
  const Case cases[] = {
      {"ends at once", "exit 3"},
      // A frame longer than any answer: the stream is broken, the helper ended.
      {"speaks nonsense", "printf '\\377\\377\\377\\377garbage'\nexec sleep 60"},
      {"answers a call never made, then ends", "printf '\\000\\000\\000\\011r\\000\\000\\000\\077\\000\\000\\000\\000'\nsleep 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HelperEnv env(script(dir, k.name, k.body));
    auto factory = platform::WebView::realFactory();
    std::unique_ptr<platform::WebView> page = factory({});
    ASSERT_NE(page, nullptr);
    int loads = 0, answers = 0;
    std::optional<QVariant> value;
    page->loaded = [&](bool ok) { loads += ok ? 100 : 1; };
    page->load("<p>x</p>", QUrl("http://127.0.0.1:9/"));
    page->run("1+1", [&](const QVariant& v) {
      ++answers;
      value = v;
    });
    EXPECT_EQ(answers, 0) << "answered from inside run()";
    ASSERT_TRUE(testsupport::waitFor([&] { return answers > 0 && loads > 0; }, 10'000));
    EXPECT_FALSE(value->isValid());
    if (k.body.startsWith("exit")) {
      // A page made after the helper ended starts another, which ends too.
      auto again = factory({});
      ASSERT_NE(again, nullptr);
      int later = 0;
      again->run("2", [&](const QVariant& v) { later += !v.isValid(); });
      ASSERT_TRUE(testsupport::waitFor([&] { return later == 1; }, 10'000));
    }
    testsupport::turnLoop(0);  // nothing more comes
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(loads, 1) << "a load that succeeded, or none told";
    page.reset();  // the last page: the helper's input closes
  }
}

}  // namespace
