// kvnicons OUTDIR: draws the program's icons and pictures into OUTDIR at build time.
// kvnicons --theme OUTDIR: draws the program's icon for the desktop's icon theme, as
// OUTDIR/NxN/apps/kvnmanager.png for each size the hicolor theme knows.

#include "pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace {

bool save(const QImage &image, const QString &path, const char *format)
{
    if (qstrcmp(format, "XPM") != 0)
        return image.save(path, format);
    // Qt calls the XPM array "dummy"; name it after the file, as XPM files usually are.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return false;
    QByteArray text = buffer.data();
    text.replace("static char *dummy[]",
                 "static const char *const " + QFileInfo(path).baseName().toLatin1() + "[]");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool writeImage(const QImage &image, const QString &path, const char *format)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        std::fprintf(stderr, "kvnicons: cannot create the folder for %s\n", qPrintable(path));
        return false;
    }
    if (image.isNull() || !save(image, path, format)) {
        std::fprintf(stderr, "kvnicons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int writeThemeIcons(const QDir &out)
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = out.filePath(QStringLiteral("%1x%1/apps/kvnmanager.png").arg(size));
        if (!writeImage(drawApplicationIcon(size), path, "PNG"))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts are only available with a QGuiApplication, and build machines have no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--theme"))
        return writeThemeIcons(QDir(arguments.at(2)));
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: kvnicons OUTDIR | kvnicons --theme OUTDIR\n");
        return 2;
    }

    const QDir out(arguments.at(1));
    for (const Picture &picture : allPictures()) {
        const QString path = out.filePath(QString::fromLatin1(picture.path));
        if (!writeImage(picture.draw(), path, picture.format))
            return 1;
    }
    return 0;
}
