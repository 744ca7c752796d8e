#pragma once
// Helpers of the recording tests: reading a CSV recording back, and decoding the
// simulated device's own data frames independently of the driver.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace rectest {

// Stands for a disk that has stalled: every write of the recorder waits while it
// is held, but for the next `writes` writes after hold() (the header).
class DiskGate {
public:
    std::function<void()> gate() {
        return [this] {
            std::unique_lock<std::mutex> guard(lock);
            if (letThrough > 0) {
                --letThrough;
                return;
            }
            ++waits;
            changed.notify_all();
            changed.wait(guard, [this] { return !held; });
        };
    }
    void hold(int writes = 0) {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
        letThrough = writes;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        held = false;
        changed.notify_all();
    }
    bool writerWaiting() {
        std::lock_guard<std::mutex> guard(lock);
        return held && waits > 0;
    }
    ~DiskGate() { release(); }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    int letThrough = 0;
    int waits = 0;
};

// After the device was told to stop streaming: until it has sent nothing for a
// while and `received()` has every frame it sent. False after `timeoutMs`.
template <typename Sim, typename Count>
bool waitSettled(Sim& sim, Count received, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 300) {
        const auto sent = sim.dataFramesSent();
        QTest::qWait(300);
        if (sim.dataFramesSent() == sent && received() == sent) return true;
    }
    return false;
}

constexpr std::uint16_t ALL_OUTPUTS = 0x017F;  // bits 0-6 and the raw field

struct CsvFile {
    QByteArray header;
    QList<QList<QByteArray>> rows;  // cells of each line
    bool endsWithNewline = false;
};

inline CsvFile readCsv(const QString& path) {
    QFile f(path);
    CsvFile out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray all = f.readAll();
    out.endsWithNewline = all.endsWith('\n');
    QList<QByteArray> lines = all.split('\n');
    if (out.endsWithNewline) lines.removeLast();
    if (lines.isEmpty()) return out;
    out.header = lines.takeFirst();
    for (const QByteArray& l : lines) out.rows.append(l.split(','));
    return out;
}

// A cell read back as a float, without any locale.
inline std::optional<float> cellFloat(const QByteArray& cell) {
    float v = 0;
    const auto r = std::from_chars(cell.constData(), cell.constData() + cell.size(), v);
    if (r.ec != std::errc() || r.ptr != cell.constData() + cell.size()) return std::nullopt;
    return v;
}

inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The 23 value cells (after time) a data frame from the device should give,
// empty for items it did not carry. Item layout after the protocol table.
inline std::vector<std::optional<float>> expectedCells(const std::vector<std::uint8_t>& frame) {
    std::vector<std::optional<float>> cells(23);
    struct Item { int id, column, floats; };
    static const Item items[] = {{0, 0, 3}, {1, 3, 3}, {2, 6, 4}, {3, 10, 1},
                                 {4, 11, 3}, {5, 14, 3}, {6, 17, 3}, {14, 20, 3}};
    std::size_t off = 4;
    const std::size_t end = frame.size() - 2;
    while (off < end) {
        const int id = frame[off];
        const Item* item = nullptr;
        for (const Item& i : items)
            if (i.id == id) item = &i;
        if (!item) return {};  // the device sends no other item
        for (int k = 0; k < item->floats; ++k) {
            float v;
            std::memcpy(&v, frame.data() + off + 1 + 4 * k, 4);  // little-endian host
            cells[static_cast<std::size_t>(item->column + k)] = v;
        }
        off += 1 + 4 * static_cast<std::size_t>(item->floats);
    }
    return cells;
}

// Empty when the row's value cells are the expected ones, bit for bit; else what differs.
inline QString compareRow(const QList<QByteArray>& row, const std::vector<std::optional<float>>& expected) {
    if (row.size() != 24) return QStringLiteral("%1 cells").arg(row.size());
    if (expected.size() != 23) return QStringLiteral("undecodable frame");
    for (int i = 0; i < 23; ++i) {
        const QByteArray& cell = row[i + 1];
        const auto& want = expected[static_cast<std::size_t>(i)];
        if (!want) {
            if (!cell.isEmpty()) return QStringLiteral("cell %1 should be empty: %2").arg(i + 1).arg(QString::fromLatin1(cell));
            continue;
        }
        const auto got = cellFloat(cell);
        if (!got || bitsOf(*got) != bitsOf(*want))
            return QStringLiteral("cell %1: %2, sent %3").arg(i + 1).arg(QString::fromLatin1(cell)).arg(double(*want), 0, 'g', 9);
    }
    return {};
}

}  // namespace rectest
