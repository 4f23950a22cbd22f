/*
 * A translator that fails to load is freed by its unique_ptr; a loaded one gets the application as
 * parent before release() drops that ownership.
 */
#include "base/translationfile.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

bool installTranslation(const QLocale &locale, const QString &name, const QString &directory)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), directory))
        return false;
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.release());
    return true;
}
