/*
 * Feeds FFmpeg's blocking reads from one HTTP reply at a time. A plain seek only moves `pos_`; the
 * next read compares it with `replyPos_` and opens a new request when the two differ. While
 * waiting, a local event loop lets the reply progress on the calling thread. A failed read sets
 * `failed_`, and later reads then fail at once.
 */
#include "HttpSource.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace musicpipe {

HttpSource::HttpSource(QNetworkRequest req, const std::atomic<bool>& stop)
    : req_(std::move(req)), stop_(stop), nam_(std::make_unique<QNetworkAccessManager>()) {
  // With no jar, cookies are neither stored nor added: what is sent is what the request carries.
  nam_->setCookieJar(nullptr);
  req_.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req_.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
}

// The reply is a child of `nam_`, so it must be deleted first, or both would delete it.
HttpSource::~HttpSource() {
  if (reply_) reply_->abort();
  reply_.reset();
}

// True means only that something woke the loop, perhaps just the tick, so callers must test their
// own condition again. False means a stop.
bool HttpSource::waitForData() {
  QEventLoop loop;
  QObject::connect(reply_.get(), &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
  QObject::connect(reply_.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(reply_.get(), &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
  tick.start(50);  // to notice a stop
  loop.exec();
  return !stop_.load();
}

bool HttpSource::open(long long from) {
  if (reply_) {
    reply_->abort();
    reply_.reset();
  }
  QNetworkRequest r = req_;
  r.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-');
  reply_.reset(nam_->get(r));
  reply_->setReadBufferSize(256 * 1024);  // no further ahead than that
  QElapsedTimer t;
  t.start();
  // A reply that finishes without a status leaves the loop too; its status then reads as 0 and is
  // refused below.
  while (!reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !reply_->isFinished()) {
    if (!waitForData() || t.elapsed() > kStallMs) return false;
  }
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 416) {  // from past the end: nothing more to read
    replyPos_ = from;
    if (size_ < 0 || size_ > from) size_ = from;
    return true;
  }
  if (status == 206) {
    static const QRegularExpression re(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
    const auto m = re.match(QString::fromLatin1(reply_->rawHeader("Content-Range")));
    // A range starting elsewhere would put wrong bytes at `from`. For 1000, "bytes 1000-4999/5000"
    // passes and sets `size_` to 5000; a total of "*" leaves `size_` as it was.
    if (!m.hasMatch() || m.captured(1).toLongLong() != from) return false;
    if (m.captured(3) != u"*") size_ = m.captured(3).toLongLong();
    replyPos_ = from;
    return true;
  }
  if (status == 200) {
    // The server ignored the range: the whole file comes; skip to `from`.
    const QVariant len = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (len.isValid()) size_ = len.toLongLong();
    replyPos_ = 0;
    char sink[16384];
    while (replyPos_ < from) {
      if (reply_->bytesAvailable() > 0) {
        // The cap keeps the skip from eating bytes at or after `from`.
        replyPos_ += reply_->read(sink, std::min<long long>(sizeof sink, from - replyPos_));
        continue;
      }
      if (reply_->isFinished() || !waitForData()) return false;
    }
    return true;
  }
  return false;  // refused, gone, or not audio
}

int HttpSource::read(unsigned char* buf, int n) {
  if (stop_.load()) return AVERROR_EXIT;
  if (failed_) return AVERROR(EIO);
  if (size_ >= 0 && pos_ >= size_) return AVERROR_EOF;
  if (!reply_ || replyPos_ != pos_) {
    if (!open(pos_)) {
      // A stop is not a failure, so it leaves `failed_` unset.
      failed_ = !stop_.load();
      return stop_.load() ? AVERROR_EXIT : AVERROR(EIO);
    }
  }
  QElapsedTimer t;
  t.start();
  for (;;) {
    // Looked at before `isFinished()`, since a finished reply can still hold unread bytes.
    if (reply_->bytesAvailable() > 0) {
      const qint64 got = reply_->read(reinterpret_cast<char*>(buf), n);
      if (got > 0) {
        pos_ += got;
        replyPos_ += got;
        return int(got);
      }
    }
    if (reply_->isFinished()) {
      // A body cut short of the size it announced is a broken stream.
      if (reply_->error() != QNetworkReply::NoError && reply_->error() != QNetworkReply::OperationCanceledError) {
        failed_ = true;
        return AVERROR(EIO);
      }
      if (size_ >= 0 && pos_ < size_) {
        failed_ = true;
        return AVERROR(EIO);
      }
      return AVERROR_EOF;
    }
    if (!waitForData()) return AVERROR_EXIT;
    if (t.elapsed() > kStallMs) {
      failed_ = true;
      return AVERROR(EIO);
    }
  }
}

long long HttpSource::seek(long long offset, int whence) {
  // Asks for the size without moving `pos_`.
  if (whence & AVSEEK_SIZE) {
    if (size_ < 0 && !reply_ && !failed_ && open(pos_)) {
      // Learnt from the first answer; the reply serves the reads from here.
    }
    return size_ >= 0 ? size_ : -1;
  }
  long long to;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = pos_ + offset; break;
    case SEEK_END:
      if (size_ < 0) return -1;
      // Offsets from the end are negative: size 5000 and -128 give 4872.
      to = size_ + offset;
      break;
    default: return -1;
  }
  if (to < 0) return -1;
  // Seeking away and back between reads costs no request, as `replyPos_` still matches.
  pos_ = to;
  return pos_;
}

}  // namespace musicpipe
