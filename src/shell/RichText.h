#pragma once
// Message text: the server's plain text plus entities (UTF-16 ranges with a
// kind) turned into styled runs, with web links and @mentions found in the
// plain text; and the view that draws it inside a bubble.
#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/ModelsMsg.h"
#include "ui/Elements.h"
#include "ui/State.h"
#include "ui/View.h"

namespace shell {

// One styled stretch of the text, [start, start + len) in UTF-16 units.
struct Span {
  int start = 0;
  int len = 0;
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool underline = false;
  bool strike = false;
  std::optional<QColor> fg;
  std::optional<QColor> bg;
  QString link;  // empty: no link
  friend bool operator==(const Span&, const Span&) = default;
};

// The text cut into consecutive spans that cover it from start to end (none
// for an empty text); neighbours always differ in some attribute.
struct StyledText {
  QString text;
  QList<Span> spans;
};

StyledText styledText(const QString& text, const QList<core::Ent>& ents, const QColor& link);

// The in-app scheme of mention links: "pelkomention:" + percent-encoded handle.
inline constexpr char16_t kMentionScheme[] = u"pelkomention";

struct MsgText {
  QString text;
  QList<core::Ent> ents;
  QColor color;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const MsgText&, const MsgText&) = default;
};

// A link as people write it, with what a URL must carry percent-encoded
// (a space, a quote, angle brackets, a backslash, "^", a backtick, braces,
// "|", a "%" that starts no escape, square brackets after the host); a link
// without any of them comes back unchanged.
QString encodeLink(const QString& s);

// Addresses the app hands to the system: valid http, https, mailto and tel only.
bool openable(const QUrl& u);
// Hands url to openURL when it parses and is openable; says whether it did.
bool openLink(const std::function<void(const QUrl&)>& openURL, const QString& url);

// What a tap on a link inside message text does: a mention link goes, its
// handle percent-decoded, to openMention (nothing happens without one) and
// never leaves the app; any other link goes through openLink (web and mail
// addresses only).
void routeLinkTap(const QUrl& u, const std::function<void(const QUrl&)>& openURL,
                  const std::function<void(const QString& handle)>& openMention);

// A layout for one child that caps the width offered to it; a second child
// is neither measured nor placed.
struct CapWidth {
  double cap = 300;
  ui::Size sizeThatFits(ui::Proposal p, ui::Subviews& s) const;
  void placeSubviews(QRectF b, ui::Proposal p, ui::Subviews& s) const;
};

}  // namespace shell
