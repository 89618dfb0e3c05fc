// The waveform and clock a voice note shows, in its bubble and in the draft bar.
#include "media/VoiceBars.h"

#include <gtest/gtest.h>

namespace {

TEST(VoiceBars, FromThePeakString) {
  EXPECT_EQ(media::voiceBars(""), QList<double>(40, 0.35));
  EXPECT_EQ(media::voiceBars("zzzzzzz"), QList<double>(40, 0.35));  // 7 characters: the flat wave
  const QList<double> b = media::voiceBars("0Zz#9AAA");
  ASSERT_EQ(b.size(), 8);
  EXPECT_DOUBLE_EQ(b[0], 0.08);
  EXPECT_DOUBLE_EQ(b[1], 1.0);
  EXPECT_DOUBLE_EQ(b[2], 1.0);
  EXPECT_DOUBLE_EQ(b[3], 4 / 35.0);
  EXPECT_DOUBLE_EQ(b[4], 9 / 35.0);
  EXPECT_EQ(media::voiceBars(QString(60, 'k')).size(), 60);
  EXPECT_EQ(media::voiceBars(QString::fromUtf16(u"😀😀😀😀😀")).size(), 10);  // not digits: 4 each
}

TEST(VoiceClock, MinutesAndSeconds) {
  const std::pair<qint64, const char*> cases[] = {{0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {125, "2:05"},
                                                  {3600, "60:00"}, {-3, "0:00"}};
  for (const auto& [s, t] : cases) EXPECT_EQ(media::clockText(s), t) << s;
}

}  // namespace
