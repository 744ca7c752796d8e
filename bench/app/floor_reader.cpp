// The floor the program is compared with: the least a Qt program can do with the
// same stream. It reads the port whenever bytes arrive (QSocketNotifier), shows a
// byte count in a label ten times a second and paints a plain 600-point polyline in
// a QPainter widget 60 times a second (or every PAINT_MS). No decoding, no
// antialiasing, no OpenGL.
//
//   bench_floor_reader /path/to/port 921600 [PAINT_MS]

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t speedFor(int baud) {
    switch (baud) {
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B115200;
    }
}

class Trace : public QWidget {
public:
    std::vector<float> values = std::vector<float>(600, 0.0f);
    std::size_t next = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(16, 16, 20));
        painter.setPen(QColor(255, 60, 60));
        std::vector<QPointF> points(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            points[i] = QPointF(width() * double(i) / double(values.size() - 1),
                                height() * (0.5 - 0.4 * double(values[(next + i) % values.size()])));
        painter.drawPolyline(points.data(), int(points.size()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT BAUD [PAINT_MS]\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, speedFor(std::atoi(argv[2])));
    ::tcsetattr(fd, TCSANOW, &t);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel;
    auto* trace = new Trace;
    trace->setMinimumSize(600, 300);
    layout->addWidget(label);
    layout->addWidget(trace);
    window.show();

    unsigned long long bytes = 0;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        unsigned char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            bytes += static_cast<unsigned long long>(n);
            trace->values[trace->next] = float(buf[n - 1]) / 255.0f - 0.5f;
            trace->next = (trace->next + 1) % trace->values.size();
        }
    });
    QTimer labelTimer;
    QObject::connect(&labelTimer, &QTimer::timeout, [&] { label->setText(QString::number(bytes)); });
    labelTimer.start(100);
    QTimer paintTimer;
    paintTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&paintTimer, &QTimer::timeout, trace, qOverload<>(&QWidget::update));
    paintTimer.start(argc > 3 ? std::max(1, std::atoi(argv[3])) : 16);
    return app.exec();
}
