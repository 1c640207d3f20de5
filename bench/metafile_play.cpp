// Playing a 1 MB enhanced metafile of 20,000 drawing records (polygons, polylines, Bézier curves,
// rectangles, ellipses, text, with a pen and a brush made and deleted every 20 records) into the
// 121 by 113 preview box, against QPainter drawing the same shapes directly (the floor).
//
// Goal: under 50 ms a playback. Run with QT_QPA_PLATFORM=offscreen.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "core/PreviewGeometry.h"
#include "metafile/MetafileRecords.h"
#include "pictures/Picture.h"
#include "tests/support/MetafileWriter.h"

using namespace quorbel;
using namespace quorbel::metafile;

namespace {

constexpr int kDrawingRecords = 20000;
constexpr int kPolygonPoints = 4;
constexpr int kRuns = 30;
constexpr double kFrame = 378; // reference pixels: 100 mm at 3.78 pixels a millimetre

std::int32_t stock(std::uint32_t object) {
    return static_cast<std::int32_t>(gdi::kStockObject | object);
}

// One shape as both sides draw it.
struct Shape {
    enum Kind { Polygon, Polyline, Bezier, Rect, Ellipse, Text } kind;
    QPolygonF points;
    QRectF rect;
    QString text;
    QColor pen, brush;
};

struct Drawing {
    QByteArray emf;
    std::vector<Shape> shapes;
};

Drawing makePicture() {
    Drawing picture;
    // 100 by 100 millimetres on a reference device of 3.78 pixels a millimetre.
    metafile_test::Emf w(10000, 10000, 8, {3780, 3780, 1000, 1000});

    std::uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    auto colour = [&] { return static_cast<std::int32_t>(next(0xFFFFFF)); };
    auto qcolour = [](std::int32_t ref) {
        return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
    };
    QColor pen, brush;
    for (int i = 0; i < kDrawingRecords; ++i) {
        if (i % 20 == 0) {
            const std::int32_t b = colour(), p = colour();
            // The stock white brush and black pen release the old ones.
            w.rec(emf::kSelectObject, {stock(gdi::kWhiteBrush)});
            w.rec(emf::kSelectObject, {stock(gdi::kBlackPen)});
            w.rec(emf::kDeleteObject, {1});
            w.rec(emf::kDeleteObject, {2});
            w.rec(emf::kCreateBrushIndirect, {1, gdi::kBsSolid, b, 0});
            w.rec(emf::kSelectObject, {1});
            w.rec(emf::kCreatePen, {2, gdi::kPsSolid, 1, 0, p});
            w.rec(emf::kSelectObject, {2});
            brush = qcolour(b);
            pen = qcolour(p);
        }
        Shape s;
        s.pen = pen;
        s.brush = brush;
        const int x = next(340), y = next(340);
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: {
            // EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIER16 (one curve of four points).
            const bool bezier = i % 10 == 6;
            const bool polygon = i % 10 == 3;
            s.kind = bezier ? Shape::Bezier : polygon ? Shape::Polygon : Shape::Polyline;
            const int count = bezier ? 4 : kPolygonPoints;
            metafile_test::Bytes r;
            for (int k = 0; k < 4; ++k)
                metafile_test::putI32(r, 0); // rclBounds
            metafile_test::put32(r, static_cast<std::uint32_t>(count));
            for (int k = 0; k < count; ++k) {
                const int px = x + next(40), py = y + next(40);
                metafile_test::put16(r, static_cast<std::uint32_t>(px));
                metafile_test::put16(r, static_cast<std::uint32_t>(py));
                s.points << QPointF(px, py);
            }
            w.raw(bezier ? emf::kPolyBezier16 : polygon ? emf::kPolygon16 : emf::kPolyline16, r);
            break;
        }
        case 7:
        case 8: {
            s.kind = i % 10 == 7 ? Shape::Rect : Shape::Ellipse;
            const int r = x + 5 + next(30), b = y + 5 + next(30);
            w.rec(i % 10 == 7 ? emf::kRectangle : emf::kEllipse, {x, y, r, b});
            s.rect = QRectF(x, y, r - x, b - y);
            break;
        }
        case 9: {
            s.kind = Shape::Text;
            s.text = QStringLiteral("Foto %1").arg(i % 1000, 3, 10, QLatin1Char('0'));
            s.points << QPointF(x, y);
            w.text(x, y, s.text.toStdU16String(),
                   std::vector<std::int32_t>(static_cast<std::size_t>(s.text.size()), 7));
            break;
        }
        }
        picture.shapes.push_back(std::move(s));
    }
    const metafile_test::Bytes bytes = w.finish();
    picture.emf = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
    return picture;
}

// The same shapes straight onto the painter, scaled as the player scales them, drawn as the
// canvas draws them: without smoothing, lines one pixel wide, each fill with its outline.
void drawDirectly(QPainter& painter, const std::vector<Shape>& shapes, double scale) {
    painter.save();
    painter.scale(scale, scale);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (const Shape& s : shapes) {
        QPen pen(s.pen, 0);
        switch (s.kind) {
        case Shape::Polygon:
            painter.setPen(pen);
            painter.setBrush(s.brush);
            painter.drawPolygon(s.points);
            break;
        case Shape::Polyline:
            painter.setPen(pen);
            painter.drawPolyline(s.points);
            break;
        case Shape::Bezier: {
            QPainterPath path(s.points[0]);
            path.cubicTo(s.points[1], s.points[2], s.points[3]);
            painter.strokePath(path, pen);
            break;
        }
        case Shape::Rect:
        case Shape::Ellipse:
            painter.setPen(pen);
            painter.setBrush(s.brush);
            if (s.kind == Shape::Rect)
                painter.drawRect(s.rect);
            else
                painter.drawEllipse(s.rect);
            break;
        case Shape::Text:
            painter.setPen(QColor(0, 0, 0));
            painter.drawText(s.points[0], s.text);
            break;
        }
    }
    painter.restore();
}

struct Stats {
    double median, min, max;
};

Stats summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall-clock and this thread's processor time of each run: on a shared machine the second
// leaves out the time the thread waited for a core.
template <typename F> std::pair<Stats, Stats> measure(F&& run) {
    std::vector<double> wall, cpu;
    run(); // warm: fonts and glyph caches
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        run();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return {summary(wall), summary(cpu)};
}

void print(const char* what, const Stats& s) {
    std::printf("%-24s median %6.1f ms, min %6.1f, max %6.1f (%d runs)\n", what, s.median, s.min,
                s.max, kRuns);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const Drawing picture = makePicture();
    const auto loaded = loadPictureFromData(PictureLoader::Metafile, picture.emf);
    const QSize size = loaded->size();
    const TargetSize fit = previewTargetSize(size.width(), size.height(), 121, 113);
    std::printf("EMF: %lld bytes, %d drawing records, %dx%d pixels, drawn into %dx%d\n",
                static_cast<long long>(picture.emf.size()), kDrawingRecords, size.width(),
                size.height(), fit.width, fit.height);

    QImage box(121, 113, QImage::Format_RGB32);
    const auto [played, playedCpu] = measure([&] {
        box.fill(Qt::white);
        QPainter painter(&box);
        loaded->draw(painter, QRect(0, 0, fit.width, fit.height));
    });
    const auto [direct, directCpu] = measure([&] {
        box.fill(Qt::white);
        QPainter painter(&box);
        drawDirectly(painter, picture.shapes, fit.width / kFrame);
    });
    print("played, wall clock:", played);
    print("played, processor:", playedCpu);
    print("QPainter, wall clock:", direct);
    print("QPainter, processor:", directCpu);
    std::printf("ratio of the medians: %.2f wall clock, %.2f processor\n",
                played.median / direct.median, playedCpu.median / directCpu.median);
    std::printf("goal under 50 ms (processor median): %s\n",
                playedCpu.median < 50 ? "met" : "MISSED");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // One line for scripts/bench's table.
    std::printf("row|metafile playback: 1 MB EMF of 20,000 records into the box (processor)|%.1f|"
                "QPainter drawing the same shapes (processor)|%.1f|< 50 ms|%.1f|%d runs; wall "
                "clock %.1f against %.1f\n",
                playedCpu.median, directCpu.median, double(usage.ru_maxrss) / 1024, kRuns,
                played.median, direct.median);
    return 0;
}
