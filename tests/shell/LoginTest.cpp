// The login screen and the shared controls on the view layer: frames,
// paddings, spacings and colours as their layout rules give them.
#include <gtest/gtest.h>

#include <QDir>

#include "core/AppVm.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "shell/Login.h"

using namespace ui;
using shell::LoginView;

namespace {

QString outDir() { return QStringLiteral(KELVO_TEST_OUT); }

class LoginProof : public ::testing::Test, protected testsupport::Account {
 protected:
  std::vector<QUrl> opened;

  Harness::Options opts() {
    Harness::Options o = testsupport::phone();
    o.env.setObject<core::AppVm>(vm.get());
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    return o;
  }
};

TEST_F(LoginProof, FramesFollowTheLayoutRules) {
  Harness h(LoginView{"https://kelvo.example"}, opts());
  auto title = h.find("Kelvo");
  auto sub = h.find("Чаты, подарки и музыка в одном месте");
  auto tg = h.find("Войти через Telegram");
  auto max = h.find("Войти через MAX");
  auto consent = h.find("Продолжая, ты принимаешь");
  auto terms = h.find("условия сервиса");
  auto et = h.find("и");
  auto privacy = h.find("политику конфиденциальности");
  ASSERT_TRUE(title && sub && tg && max && consent && terms && et && privacy);
  auto logo = h.findAll([](const Node& n) { return n.name() == "LogoMark"; });
  ASSERT_EQ(logo.size(), 1u);
  auto btns = h.findAll([](const Node& n) { return n.name() == "LoginBtn"; });
  ASSERT_EQ(btns.size(), 2u);
  auto status = h.findAll([](const Node& n) {
    QString d;
    if (n.name() != "Frame") return false;
    n.elem->describe(n, d);
    return d == " h=44";
  });
  ASSERT_EQ(status.size(), 1u);

  const double safeTop = 47, safeBottom = 844 - 34;
  // Logo: 120 x 120, centred.
  EXPECT_EQ(logo[0].frame, QRectF(135, logo[0].frame.y(), 120, 120));
  // Title 22 below the logo, subtitle 8 below the title, all centred.
  EXPECT_DOUBLE_EQ(title.frame.top(), logo[0].frame.bottom() + 22);
  EXPECT_DOUBLE_EQ(sub.frame.top(), title.frame.bottom() + 8);
  EXPECT_NEAR(title.frame.center().x(), 195, 0.01);
  EXPECT_NEAR(sub.frame.center().x(), 195, 0.01);
  // Buttons: the full width between the 28-point side paddings, 52 high, 12 apart.
  EXPECT_EQ(btns[0].frame, QRectF(28, btns[0].frame.y(), 334, 52));
  EXPECT_EQ(btns[1].frame, QRectF(28, btns[0].frame.bottom() + 12, 334, 52));
  EXPECT_NEAR(tg.frame.center().y(), btns[0].frame.center().y(), 0.01);
  // Status line: a 44-point frame 12 below the MAX button, even while empty.
  EXPECT_DOUBLE_EQ(status[0].frame.top(), btns[1].frame.bottom() + 12);
  EXPECT_DOUBLE_EQ(status[0].frame.height(), 44);
  // Consent right under it, the links line 3 below that, ending 20 above the safe area.
  EXPECT_DOUBLE_EQ(consent.frame.top(), status[0].frame.bottom());
  EXPECT_DOUBLE_EQ(terms.frame.top(), consent.frame.bottom() + 3);
  EXPECT_DOUBLE_EQ(terms.frame.bottom(), safeBottom - 20);
  EXPECT_DOUBLE_EQ(et.frame.left(), terms.frame.right() + 4);
  EXPECT_DOUBLE_EQ(privacy.frame.left(), et.frame.right() + 4);
  EXPECT_NEAR((terms.frame.left() + privacy.frame.right()) / 2, 195, 0.01);
  // The two flexible spacers share the free height equally.
  double above = logo[0].frame.top() - (safeTop + 20);
  double below = btns[0].frame.top() - sub.frame.bottom();
  EXPECT_NEAR(above, below, 0.001);
  EXPECT_GT(above, 100);

  // Colours and fonts as the dump tells them.
  QString dump = h.dumpTree();
  EXPECT_TRUE(dump.contains("Text \"Kelvo\" 40 bold kern=1 #FFFFFF")) << qPrintable(dump);
  EXPECT_TRUE(dump.contains("Text \"Чаты, подарки и музыка в одном месте\" 16 regular #8E8E93"));
  EXPECT_TRUE(dump.contains("Shape Capsule fill #2AABEE"));
  EXPECT_TRUE(dump.contains("Shape Capsule fill #6D4CFF"));
  EXPECT_TRUE(dump.contains("Text \"Продолжая, ты принимаешь\" 12 regular #6C6C70"));
  // The background reaches under both safe areas.
  auto bg = h.findAll([](const Node& n) {
    QString d;
    if (n.name() != "Shape") return false;
    n.elem->describe(n, d);
    return d.contains("linear(#17181D,#000000)");
  });
  ASSERT_EQ(bg.size(), 1u);
  EXPECT_EQ(bg[0].frame, QRectF(0, 0, 390, 844));

  QDir().mkpath(outDir());
  QFile f(outDir() + "/login.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(dump.toUtf8());
  ASSERT_TRUE(h.png(outDir() + "/login.png"));
  QImage img(outDir() + "/login.png");
  EXPECT_EQ(img.size(), QSize(780, 1688));
  // Pixels: the Telegram capsule's colour in its middle, black near the bottom edge.
  QPoint mid = (btns[0].frame.center() * 2).toPoint();
  EXPECT_EQ(img.pixelColor(QPoint(100, mid.y())), QColor(0x2A, 0xAB, 0xEE));
  EXPECT_EQ(img.pixelColor(QPoint(4, 1684)), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(QPoint(4, 2)), QColor(23, 24, 29));
}

TEST_F(LoginProof, BusyDisablesButtonsWithoutMovingAnything) {
  Harness h(LoginView{"https://kelvo.example"}, opts());
  auto before = h.find("Продолжая, ты принимаешь").frame;
  EXPECT_TRUE(h.find("Войти через Telegram").enabled);

  vm->loginBusy = true;
  vm->loginStatus = "Ждём подтверждения…";
  h.settle();
  auto tg = h.find("Войти через Telegram");
  EXPECT_FALSE(tg.enabled);
  EXPECT_FALSE(h.find("Войти через MAX").enabled);
  EXPECT_FALSE(h.tap(tg));  // a disabled button takes no taps
  EXPECT_TRUE(h.find("Ждём подтверждения…").visible) << qPrintable(h.dumpTree());
  EXPECT_EQ(h.find("Продолжая, ты принимаешь").frame, before);
  EXPECT_TRUE(h.dumpTree().contains("Shape Capsule fill #802AABEE"));

  // The links still open their pages.
  EXPECT_TRUE(h.tap("политику конфиденциальности"));
  EXPECT_TRUE(h.tap("условия сервиса"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl("https://kelvo.example/privacy"));
  EXPECT_EQ(opened[1], QUrl("https://kelvo.example/oferta"));

  vm->loginBusy = false;
  h.settle();
  EXPECT_TRUE(h.find("Войти через MAX").enabled);
}

TEST_F(LoginProof, LongStatusIsCutToItsFrame) {
  vm->loginStatus = QString("Очень длинное сообщение о состоянии входа, ").repeated(8);
  Harness h(LoginView{"https://kelvo.example"}, opts());
  auto status = h.findAll([](const Node& n) { return n.name() == "Text" && n.elem->text().startsWith("Очень"); });
  ASSERT_EQ(status.size(), 1u);
  EXPECT_LE(status[0].frame.height(), 44);
  EXPECT_TRUE(status[0].text.endsWith(QChar(0x2026))) << qPrintable(status[0].text);
}

}  // namespace
