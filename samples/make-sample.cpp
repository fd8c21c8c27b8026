// Draws samples/sample.png, the picture scripts/run.sh prints the text of:
// black text in metric-compatible free fonts on white, large enough to be
// read without fault.
//
//   cmake --build build --target lumaread-make-sample
//   build/host/lumaread-make-sample samples/sample.png
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cstdio>

// Measures a heading and four body lines, sizes a white image to fit them with a margin, draws
// them in black and saves the result to the path given as the single argument. The measuring and
// the drawing use the same fonts and spacing, so a change to one must be made in the other.
// Returns 0 on success, 1 when the image cannot be saved and 2 on wrong usage.
int main(int argc, char** argv)
{
    // Must come before the application object, whose constructor picks the platform plugin; a
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object has taken its own options, such as -platform, out of
    // argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }

    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(40);
    title.setBold(true);
    QFont body(QStringLiteral("Liberation Serif"));
    body.setPixelSize(30);
    const QString heading = QStringLiteral("A sample page for lumaread");
    const QStringList lines = {
        QStringLiteral("The words in this picture were drawn by a small"),
        QStringLiteral("program and read back by Tesseract on this machine."),
        QStringLiteral("Open it in the viewer to select and copy them,"),
        QStringLiteral("or print them without a display from the shell."),
    };

    const int margin = 48;
    const QFontMetrics titleMetrics(title);
    const QFontMetrics bodyMetrics(body);
    // One and a half font heights in whole pixels: a height of 35 gives 52.
    const int lineHeight = bodyMetrics.height() * 3 / 2;
    int width = titleMetrics.horizontalAdvance(heading);
    for (const QString& line : lines)
        width = qMax(width, bodyMetrics.horizontalAdvance(line));
    const int height = titleMetrics.height() * 2 + lines.size() * lineHeight;

    QImage image(width + 2 * margin, height + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    // drawText takes the baseline, not the top, so the ascent is added to keep the heading below
    // the margin.
    int baseline = margin + titleMetrics.ascent();
    painter.setFont(title);
    painter.drawText(margin, baseline, heading);
    baseline += titleMetrics.height() * 2;
    painter.setFont(body);
    for (const QString& line : lines) {
        painter.drawText(margin, baseline, line);
        baseline += lineHeight;
    }
    // Painting has to end before the image is saved.
    painter.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
