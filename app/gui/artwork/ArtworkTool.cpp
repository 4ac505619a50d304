// Build-time tool: renders the SVG artwork into the PNG pictures the windows load,
// and draws the waiting animation as an animated GIF (Qt reads GIF but cannot
// write it: giflib does).
//
//   ts_artwork png <in.svg> <out.png> <width> <height>
//   ts_artwork spinner <out.gif>

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Draws the SVG scaled to the given width and height and writes it as PNG; returns 1 when the SVG
// cannot be read or the PNG cannot be saved, 0 otherwise.
int renderPng(const QString& in, const QString& out, int width, int height) {
    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "ts_artwork: cannot read %s\n", qPrintable(in));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The transparent fill keeps whatever the SVG leaves uncovered see-through in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter is ended before saving so the image holds all the drawing.
    painter.end();
    return image.save(out, "PNG") ? 0 : 1;
}

// Palette of the spinner: index 0 is transparent, the others run from the pale to the dark accent.
std::vector<QColor> spinnerPalette() {
    // Index 0 is white here, but it serves only as the transparent index: the nearest-colour
    // search never picks it, so its colour never shows.
    std::vector<QColor> palette{QColor(255, 255, 255)};
    const QColor pale(0xe9, 0xe8, 0xc4);
    const QColor dark(0x7c, 0x7b, 0x12);
    const int shades = 15;
    for (int i = 0; i < shades; ++i) {
        // t runs from 0 at i = 0 to 1 at i = 14; at i = 7, t = 0.5 and the red is 233 + 0.5 × (124
        // − 233) = 178.5, truncated to 178.
        const double t = double(i) / (shades - 1);
        palette.emplace_back(int(pale.red() + t * (dark.red() - pale.red())),
                             int(pale.green() + t * (dark.green() - pale.green())),
                             int(pale.blue() + t * (dark.blue() - pale.blue())));
    }
    // A GIF colour map holds a power of two of colours; with 15 shades the palette already has 16
    // entries and nothing is added.
    while (palette.size() < 16)
        palette.emplace_back(0, 0, 0);
    return palette;
}

QImage spinnerFrame(int frame, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    const int dots = 8;
    for (int d = 0; d < dots; ++d) {
        // The head dot is darkest; the tail fades towards the pale accent.
        const int age = (frame - d + dots * 4) % dots;
        const double shade = 1.0 - double(age) / dots;
        // The quarter-turn offset puts dot 0 at the top; with y pointing down, rising angles go
        // clockwise.
        const double angle = 2 * M_PI * d / dots - M_PI / 2;
        // With size 26 the dots sit 9.36 pixels from the centre, each of radius 2.34 plus up to
        // 0.8 for the head.
        const double radius = size * 0.36;
        const QPointF centre(radius * qCos(angle), radius * qSin(angle));
        const QColor pale(0xe9, 0xe8, 0xc4);
        const QColor dark(0x7c, 0x7b, 0x12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(int(pale.red() + shade * (dark.red() - pale.red())),
                                int(pale.green() + shade * (dark.green() - pale.green())),
                                int(pale.blue() + shade * (dark.blue() - pale.blue()))));
        painter.drawEllipse(centre, size * 0.09 + 0.8 * shade, size * 0.09 + 0.8 * shade);
    }
    return image;
}

// Closes the GIF on every way out, so that a failed write leaves no handle behind.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        // The close status is dropped: the deleter runs only on the early returns, whose error has
        // already been printed.
        EGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

int gifFailed(const GifFileType* gif, const char* step) {
    // Prints the error giflib left on the handle, under the name of the step that failed, and
    // returns 1.
    std::fprintf(stderr, "ts_artwork: %s: %s\n", step, GifErrorString(gif->Error));
    return 1;
}

// One frame of the spinner as palette indices; index 0 stands for the pixels the
// antialiasing left nearly transparent.
std::vector<GifPixelType> spinnerIndices(const QImage& image, const std::vector<QColor>& palette) {
    std::vector<GifPixelType> indices;
    indices.reserve(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Alpha below 110 of 255 turns transparent, so the faint antialiased rim is cut rather
            // than mapped to a pale shade.
            if (qAlpha(px) < 110) {
                indices.push_back(0);
                continue;
            }
            int best = 1;
            int bestDistance = INT_MAX;
            // Takes the nearest palette colour by squared RGB distance, skipping index 0; on a tie
            // the lower index wins.
            for (size_t i = 1; i < palette.size(); ++i) {
                const QColor& c = palette[i];
                const int dr = c.red() - qRed(px), dg = c.green() - qGreen(px), db = c.blue() - qBlue(px);
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = int(i);
                }
            }
            indices.push_back(GifPixelType(best));
        }
    }
    return indices;
}

int renderSpinner(const QString& out) {
    // Eight frames of 10 hundredths each make one turn of the spinner last 0.8 s.
    const int size = 26;
    const int frames = 8;
    const int delayHundredths = 10;
    const std::vector<QColor> palette = spinnerPalette();

    // Opened here rather than by giflib, which would create the file readable by its owner only.
    const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "ts_artwork: cannot write %s\n", qPrintable(out));
        return 1;
    }
    int error = 0;
    GifFile gif(EGifOpenFileHandle(fd, &error));
    if (!gif) {
        ::close(fd);
        std::fprintf(stderr, "ts_artwork: cannot write %s: %s\n", qPrintable(out), GifErrorString(error));
        return 1;
    }
    std::vector<GifColorType> colours;
    for (const QColor& c : palette)
        colours.push_back(GifColorType{GifByteType(c.red()), GifByteType(c.green()), GifByteType(c.blue())});
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    if (!map) {
        std::fprintf(stderr, "ts_artwork: cannot make the GIF palette\n");
        // The GifCloser still closes the open file on this return.
        return 1;
    }
    // Graphic control and application extensions need the 89a format.
    EGifSetGifVersion(gif.get(), true);
    // Colour resolution 8 and background index 0; the map is freed right after the call, so it is
    // released whether or not the write worked.
    const bool screenWritten = EGifPutScreenDesc(gif.get(), size, size, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!screenWritten)
        return gifFailed(gif.get(), "screen descriptor");

    // Loop for ever.
    static const GifByteType loopForEver[] = {0x01, 0x00, 0x00};
    if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif.get(), int(sizeof loopForEver), loopForEver) != GIF_OK ||
        EGifPutExtensionTrailer(gif.get()) != GIF_OK)
        return gifFailed(gif.get(), "loop extension");

    for (int f = 0; f < frames; ++f) {
        // Each frame is drawn on a cleared canvas, index 0 transparent.
        GraphicsControlBlock control{};
        // Background disposal clears each frame's area before the next, so the previous frame's
        // dots do not stay under the new one.
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = delayHundredths;
        control.TransparentColor = 0;
        GifByteType controlBytes[4];
        // The control block becomes the extension bytes written next, its length given by giflib.
        const size_t controlLength = EGifGCBToExtension(&control, controlBytes);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(controlLength), controlBytes) != GIF_OK)
            return gifFailed(gif.get(), "graphic control");
        // Each frame covers the whole canvas, is not interlaced and has no local colour map.
        if (EGifPutImageDesc(gif.get(), 0, 0, size, size, false, nullptr) != GIF_OK)
            return gifFailed(gif.get(), "image descriptor");
        std::vector<GifPixelType> indices = spinnerIndices(spinnerFrame(f, size), palette);
        for (int y = 0; y < size; ++y) {
            // indices holds size × size entries row after row, so row y starts at y × size.
            if (EGifPutLine(gif.get(), indices.data() + size_t(y) * size, size) != GIF_OK)
                return gifFailed(gif.get(), "image data");
        }
    }
    // Released from the GifCloser so the file is closed once, here, where the close error can be
    // reported.
    GifFileType* finished = gif.release();
    if (EGifCloseFile(finished, &error) != GIF_OK) {
        std::fprintf(stderr, "ts_artwork: cannot write %s: %s\n", qPrintable(out), GifErrorString(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // QPainter and the SVG renderer are used only after a QGuiApplication exists.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The counts include the program name: six arguments for png, three for spinner; anything else
    // prints the usage and returns 2.
    if (args.size() == 6 && args[1] == "png")
        return renderPng(args[2], args[3], args[4].toInt(), args[5].toInt());
    if (args.size() == 3 && args[1] == "spinner")
        return renderSpinner(args[2]);
    std::fprintf(stderr, "usage: ts_artwork png <in.svg> <out.png> <w> <h> | spinner <out.gif>\n");
    return 2;
}
