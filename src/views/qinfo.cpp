/*
 * Styles a label as a banner through one stylesheet, which is rebuilt whole whenever the highlight
 * changes.
 */
#include "views/qinfo.h"

namespace {

// The icon is 32 pixels square; the text starts beside it.
constexpr int iconSize = 32;
constexpr int textIndent = iconSize + 6;

QString bannerStyle(const char *background)
{
    // The markers are filled in order: the colour, a left padding of 38 pixels (32 + 6), and the
    // icon's height as minimum.
    return QStringLiteral("QInfo { background-color: %1; background-image: url(:/res/info.png); "
                          "background-position: center left; background-repeat: no-repeat; "
                          "padding-left: %2px; min-height: %3px;}")
        .arg(QLatin1String(background))
        .arg(textIndent)
        .arg(iconSize);
}

} // namespace

QInfo::QInfo(QWidget *parent) : QLabel(parent)
{
    setHighlighted(false);
}

void QInfo::setHighlighted(bool on)
{
    setStyleSheet(bannerStyle(on ? "rgb(255,236,160)" : "rgb(255,255,255)"));
}
