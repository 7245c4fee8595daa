// zelmor-icon-export FOLDER NAME SIZE...: writes the program's icon as FOLDER/SIZE/NAME.png for
// each size, for the desktop's icon theme. Run at build time, so that the theme's pictures are
// always the icon that the window itself shows.

#include "res/Icon128.h"

#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: zelmor-icon-export FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    const QImage icon = QImage(zelmor::res::kIcon128Xpm).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fputs("zelmor-icon-export: the icon did not load as a square picture\n", stderr);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "zelmor-icon-export: not a size: %s\n", argv[i]);
            return 2;
        }
        // A pixel drawing stays sharp when each pixel becomes a whole block; other sizes are
        // filtered so that no row or column of it is dropped unevenly.
        const bool wholeBlocks = size % icon.width() == 0;
        const QImage scaled =
            icon.scaled(size, size, Qt::IgnoreAspectRatio,
                        wholeBlocks ? Qt::FastTransformation : Qt::SmoothTransformation);
        const QString sizeFolder = folder + "/" + QString::number(size);
        const QString file = sizeFolder + "/" + name + ".png";
        if (!QDir().mkpath(sizeFolder) || !scaled.save(file, "PNG")) {
            std::fprintf(stderr, "zelmor-icon-export: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
