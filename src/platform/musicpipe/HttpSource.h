#pragma once
// The bytes of a served track for FFmpeg's reader, fetched in ranges over
// HTTP on the decoder thread: a seek opens a new "Range: bytes=N-" request
// from the request the player gave (its session headers and its same-origin
// redirect rule kept). Reads block the decoder thread only.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <atomic>
#include <memory>

namespace musicpipe {

class HttpSource {
 public:
  HttpSource(QNetworkRequest req, const std::atomic<bool>& stop);
  ~HttpSource();

  // FFmpeg's read: bytes read, or AVERROR_EOF / AVERROR(EIO) / AVERROR_EXIT.
  int read(unsigned char* buf, int n);
  // FFmpeg's seek, AVSEEK_SIZE included.
  long long seek(long long offset, int whence);
  bool failed() const { return failed_; }

  // The longest wait for data before the stream counts as broken.
  static constexpr int kStallMs = 25'000;

 private:
  bool open(long long from);
  bool waitForData();

  QNetworkRequest req_;
  const std::atomic<bool>& stop_;
  std::unique_ptr<QNetworkAccessManager> nam_;
  std::unique_ptr<QNetworkReply> reply_;
  long long pos_ = 0;       // where FFmpeg reads next
  long long replyPos_ = 0;  // the offset of the reply's next byte
  long long size_ = -1;     // the whole file's size; -1 unknown
  bool failed_ = false;
};

}  // namespace musicpipe
