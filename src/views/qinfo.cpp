#include "views/qinfo.h"

QInfo::QInfo(QWidget *parent) : QLabel(parent)
{
    setStyleSheet(QStringLiteral(
        "QInfo { background-color: rgb(255,255,255); background-image: url(:/res/info.png); "
        "background-position: center left; background-repeat: no-repeat; padding-left: 30px;}"));
}
