#pragma once
// A web page for tests: records what it loads and runs, and answers scripts
// with what the test says (the handler, or later by hand through pending).
#include <QString>
#include <QUrl>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/WebView.h"

namespace platform {

class FakeWebView final : public WebView {
 public:
  struct Log {
    std::vector<std::pair<QString, QUrl>> loads;
    std::vector<QString> scripts;
    std::deque<std::pair<QString, std::function<void(const QVariant&)>>> pending;
    // Answers a script at once when set; otherwise it waits in `pending`.
    std::function<std::optional<QVariant>(const QString& js)> answer;
    FakeWebView* view = nullptr;
    int made = 0;
  };

  explicit FakeWebView(std::shared_ptr<Log> log) : log_(std::move(log)) { log_->view = this; }
  ~FakeWebView() override {
    if (log_->view == this) log_->view = nullptr;
    log_->pending.clear();  // a gone page answers nothing
  }
  void load(const QString& html, const QUrl& base) override { log_->loads.emplace_back(html, base); }
  void run(const QString& js, std::function<void(const QVariant&)> done) override {
    log_->scripts.push_back(js);
    if (log_->answer)
      if (auto v = log_->answer(js)) {
        if (done) done(*v);
        return;
      }
    log_->pending.emplace_back(js, std::move(done));
  }
  void finishLoad(bool ok = true) {
    if (loaded) loaded(ok);
  }

  // A factory whose pages all write to `log`.
  static WebViewFactory factory(std::shared_ptr<Log> log) {
    return [log](const WebPageOptions&) {
      ++log->made;
      return std::make_unique<FakeWebView>(log);
    };
  }

 private:
  std::shared_ptr<Log> log_;
};

}  // namespace platform
