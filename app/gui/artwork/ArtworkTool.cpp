// Build-time tool: renders the SVG artwork into the PNG pictures the windows load,
// and draws the waiting animation as an animated GIF (Qt reads GIF but cannot
// write it, so the few bytes of the format are written here).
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

#include <cstdio>
#include <vector>

namespace {

int renderPng(const QString& in, const QString& out, int width, int height) {
    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "ts_artwork: cannot read %s\n", qPrintable(in));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(out, "PNG") ? 0 : 1;
}

// Palette of the spinner: index 0 is transparent, the others run from the pale to the dark accent.
std::vector<QColor> spinnerPalette() {
    std::vector<QColor> palette{QColor(255, 255, 255)};
    const QColor pale(0xe9, 0xe8, 0xc4);
    const QColor dark(0x7c, 0x7b, 0x12);
    const int shades = 15;
    for (int i = 0; i < shades; ++i) {
        const double t = double(i) / (shades - 1);
        palette.emplace_back(int(pale.red() + t * (dark.red() - pale.red())),
                             int(pale.green() + t * (dark.green() - pale.green())),
                             int(pale.blue() + t * (dark.blue() - pale.blue())));
    }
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
        const double angle = 2 * M_PI * d / dots - M_PI / 2;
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

class GifWriter {
public:
    explicit GifWriter(QByteArray& out) : m_out(out) {}

    void header(int width, int height, const std::vector<QColor>& palette) {
        m_out.append("GIF89a");
        word(width);
        word(height);
        m_out.append(char(0xF3)); // global colour table of 16 entries
        m_out.append(char(0));    // background colour
        m_out.append(char(0));    // aspect
        for (const QColor& c : palette) {
            m_out.append(char(c.red()));
            m_out.append(char(c.green()));
            m_out.append(char(c.blue()));
        }
        // Loop for ever.
        m_out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    }

    void frame(const std::vector<uint8_t>& indices, int width, int height, int delayHundredths) {
        // Graphic control: restore to background after each frame, index 0 transparent.
        m_out.append("\x21\xF9\x04", 3);
        m_out.append(char(0x09));
        word(delayHundredths);
        m_out.append(char(0));
        m_out.append(char(0));
        m_out.append(char(0x2C));
        word(0);
        word(0);
        word(width);
        word(height);
        m_out.append(char(0));
        lzw(indices);
    }

    void end() { m_out.append(char(0x3B)); }

private:
    void word(int v) {
        m_out.append(char(v & 0xFF));
        m_out.append(char((v >> 8) & 0xFF));
    }

    // Literal codes only, with a clear code often enough that the code width never
    // grows past minimum + 1: valid LZW that any decoder reads, at a small size cost.
    void lzw(const std::vector<uint8_t>& indices) {
        const int minimum = 4;
        const int clear = 1 << minimum;
        const int endCode = clear + 1;
        const int width = minimum + 1;
        QByteArray data;
        uint32_t buffer = 0;
        int bits = 0;
        auto put = [&](int code) {
            buffer |= uint32_t(code) << bits;
            bits += width;
            while (bits >= 8) {
                data.append(char(buffer & 0xFF));
                buffer >>= 8;
                bits -= 8;
            }
        };
        const int run = (1 << width) - clear - 3;
        int sinceClear = run;
        for (uint8_t index : indices) {
            if (sinceClear >= run) {
                put(clear);
                sinceClear = 0;
            }
            put(index);
            ++sinceClear;
        }
        put(endCode);
        if (bits > 0)
            data.append(char(buffer & 0xFF));
        m_out.append(char(minimum));
        for (int pos = 0; pos < data.size(); pos += 255) {
            const QByteArray block = data.mid(pos, 255);
            m_out.append(char(block.size()));
            m_out.append(block);
        }
        m_out.append(char(0));
    }

    QByteArray& m_out;
};

int renderSpinner(const QString& out) {
    const int size = 26;
    const int frames = 8;
    const std::vector<QColor> palette = spinnerPalette();
    QByteArray gif;
    GifWriter writer(gif);
    writer.header(size, size, palette);
    for (int f = 0; f < frames; ++f) {
        const QImage image = spinnerFrame(f, size);
        std::vector<uint8_t> indices;
        indices.reserve(size * size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb px = image.pixel(x, y);
                if (qAlpha(px) < 110) {
                    indices.push_back(0);
                    continue;
                }
                int best = 1;
                int bestDistance = INT_MAX;
                for (int i = 1; i < 16; ++i) {
                    const QColor& c = palette[size_t(i)];
                    const int dr = c.red() - qRed(px), dg = c.green() - qGreen(px), db = c.blue() - qBlue(px);
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                indices.push_back(uint8_t(best));
            }
        }
        writer.frame(indices, size, size, 10);
    }
    writer.end();
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size())
        return 1;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == "png")
        return renderPng(args[2], args[3], args[4].toInt(), args[5].toInt());
    if (args.size() == 3 && args[1] == "spinner")
        return renderSpinner(args[2]);
    std::fprintf(stderr, "usage: ts_artwork png <in.svg> <out.png> <w> <h> | spinner <out.gif>\n");
    return 2;
}
