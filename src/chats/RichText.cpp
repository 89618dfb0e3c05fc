#include "chats/RichText.h"

#include "ui/Ui.h"

namespace chats {

StyledText styledText(const QString& text, const QList<core::Ent>&, const QColor&) {
  return {text, {Span{0, int(text.size())}}};
}

ui::View MsgText::body(ui::Ctx<>&) const { return ui::Text(text).foreground(color); }

bool openable(const QUrl& u) {
  const QString s = u.scheme();
  return u.isValid() && (s == u"http" || s == u"https" || s == u"mailto");
}

bool openLink(const std::function<void(const QUrl&)>& openURL, const QString& url) {
  QUrl u(url, QUrl::StrictMode);
  if (!openable(u) || !openURL) return false;
  openURL(u);
  return true;
}

}  // namespace chats
