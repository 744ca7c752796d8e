/*
 * Turns the JSON text of a device profile into a Profile and back, checking the values it knows on
 * the way in. readFile opens the file, bounds its size and hands the bytes to parse, which gathers
 * the values in a local Profile and stops at the first fault with a ProfileError. toJson starts
 * from the unknown keys that parse set aside, so they survive a read followed by a write, and
 * writeFile puts that text on disk. MagCorrection converts between the file's layout and the
 * device's.
 */
#include "profile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

namespace {

// parse and toJson share these keys. If one were renamed, existing files would no longer match: a
// required key would be reported missing, and an optional one would end up in Profile::unknown.
const QString K_FORMAT = QStringLiteral("format");
const QString K_RATE = QStringLiteral("rate");
const QString K_OUTPUTS = QStringLiteral("outputs");
const QString K_BAUD = QStringLiteral("baud");
const QString K_ZERO = QStringLiteral("zero_threshold");
const QString K_MAG = QStringLiteral("magnetometer");
const QString K_BIAS = QStringLiteral("bias");
const QString K_MATRIX = QStringLiteral("matrix");
const QString K_SERIAL = QStringLiteral("serial");
const QString K_FIRMWARE = QStringLiteral("firmware");
const QString K_HARDWARE = QStringLiteral("hardware");
const QString K_SAVED = QStringLiteral("saved");

using Problem = ProfileError::Problem;

// Returns false so that a caller can fill the error and leave in one statement. The line is reset
// to 0 because describe() prefers a line above zero to the key.
bool fail(ProfileError& e, Problem problem, const QString& key, const QString& message) {
    e.problem = problem;
    e.key = key;
    e.line = 0;
    e.message = message;
    return false;
}

// A whole number from a JSON number that has no fraction.
bool wholeNumber(const QJsonValue& v, long long& out) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // 9.0e15 lies just below 2^53 (about 9.007e15), the range in which a double holds every whole
    // number exactly, so the cast can neither round nor overflow. 200.0 passes as 200; 200.5 is
    // refused.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
    out = static_cast<long long>(d);
    return true;
}

// Tells an absent key (Missing) from a value of the wrong kind (WrongType); the range is left to
// the caller.
bool requiredWhole(const QJsonObject& o, const QString& key, long long& out, ProfileError& e) {
    if (!o.contains(key)) return fail(e, Problem::Missing, key, QStringLiteral("missing"));
    if (!wholeNumber(o.value(key), out)) return fail(e, Problem::WrongType, key, QStringLiteral("must be a whole number"));
    return true;
}

// The array must have exactly n elements. Those before a bad one are already in `out` when this
// returns false, so a caller must discard the target on failure.
bool floats(const QJsonValue& v, float* out, int n) {
    if (!v.isArray() || v.toArray().size() != n) return false;
    const QJsonArray a = v.toArray();
    for (int i = 0; i < n; ++i) {
        if (!a.at(i).isDouble() || !std::isfinite(a.at(i).toDouble())) return false;
        out[i] = static_cast<float>(a.at(i).toDouble());
        // Checked again after narrowing: 1e39 is a finite double but lies beyond the largest
        // float, about 3.4e38.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// Once the object is there, both bias and matrix are required, and errors carry the dotted key,
// such as magnetometer.bias. A failure can leave `c` half filled, which is why parse passes a
// local one.
bool parseCorrection(const QJsonValue& v, MagCorrection& c, ProfileError& e) {
    if (!v.isObject()) return fail(e, Problem::WrongType, K_MAG, QStringLiteral("must be an object with bias and matrix"));
    const QJsonObject o = v.toObject();
    const QString biasKey = K_MAG + QLatin1Char('.') + K_BIAS;
    const QString matrixKey = K_MAG + QLatin1Char('.') + K_MATRIX;
    if (!o.contains(K_BIAS)) return fail(e, Problem::Missing, biasKey, QStringLiteral("missing"));
    if (!floats(o.value(K_BIAS), c.bias.data(), 3))
        return fail(e, Problem::WrongType, biasKey, QStringLiteral("must be three finite numbers"));
    if (!o.contains(K_MATRIX)) return fail(e, Problem::Missing, matrixKey, QStringLiteral("missing"));
    const QJsonValue m = o.value(K_MATRIX);
    const QString rowsMessage = QStringLiteral("must be three rows of three finite numbers");
    if (!m.isArray() || m.toArray().size() != 3) return fail(e, Problem::WrongType, matrixKey, rowsMessage);
    // Row r fills rows[3r] to rows[3r + 2], so the last row lands in elements 6 to 8.
    for (int row = 0; row < 3; ++row)
        if (!floats(m.toArray().at(row), c.rows.data() + 3 * row, 3)) return fail(e, Problem::WrongType, matrixKey, rowsMessage);
    return true;
}

int lineOf(const QByteArray& text, int offset) {
    int line = 1;
    for (int i = 0; i < offset && i < text.size(); ++i)
        if (text.at(i) == '\n') ++line;
    return line;
}

// The shortest decimal that reads back as the same float, so 0.02f is written
// as 0.02 and not as the double nearest to the float.
double shortest(float v) {
    char buffer[64];
    // to_chars writes no terminator, so one byte of the buffer is held back for the NUL that
    // strtod needs.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer - 1, v);
    *r.ptr = '\0';
    return std::strtod(buffer, nullptr);
}

QJsonArray jsonFloats(const float* v, int n) {
    QJsonArray a;
    for (int i = 0; i < n; ++i) a.append(shortest(v[i]));
    return a;
}

// Both parts are hexadecimal and must fit in a byte: "2.a" gives 0x020A, "2.10" gives 0x0210, and
// "2.100" is refused.
bool parseVersion(const QString& text, unsigned short& out) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 2) return false;
    bool okMajor = false, okMinor = false;
    const uint major = parts[0].toUInt(&okMajor, 16);
    const uint minor = parts[1].toUInt(&okMinor, 16);
    if (!okMajor || !okMinor || major > 0xFF || minor > 0xFF) return false;
    out = static_cast<unsigned short>((major << 8) | minor);
    return true;
}

}  // namespace

std::array<float, 3> MagCorrection::wireOffset() const { return {{-bias[0], -bias[1], -bias[2]}}; }

// A transposition: the element at row 0, column 1 moves from rows[1] to columns[3].
std::array<float, 9> MagCorrection::wireMatrix() const {
    std::array<float, 9> columns{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) columns[static_cast<std::size_t>(col * 3 + row)] = rows[static_cast<std::size_t>(row * 3 + col)];
    return columns;
}

// The inverse of wireOffset() and wireMatrix(): it negates the offset again and transposes back,
// so values read from a device compare directly with those of a file.
MagCorrection MagCorrection::fromWire(const std::array<float, 3>& offset, const std::array<float, 9>& columns) {
    MagCorrection c;
    c.bias = {{-offset[0], -offset[1], -offset[2]}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) c.rows[static_cast<std::size_t>(row * 3 + col)] = columns[static_cast<std::size_t>(col * 3 + row)];
    return c;
}

QString ProfileError::describe(const QString& path) const {
    if (line > 0) return QStringLiteral("%1: line %2: %3").arg(path).arg(line).arg(message);
    if (!key.isEmpty()) return QStringLiteral("%1: \"%2\" %3").arg(path, key, message);
    return QStringLiteral("%1: %2").arg(path, message);
}

bool validDataRate(long long hz) { return hz >= 1 && hz <= 1000; }

bool validBaudRate(long long baud) {
    for (long long b : {57600LL, 115200LL, 230400LL, 460800LL, 921600LL, 1000000LL})
        if (baud == b) return true;
    return false;
}

// Passes when no bit outside the known ones is set: 0x1FF passes, 0x200 does not. A mask of 0, no
// outputs at all, is valid.
bool validOutputs(long long mask) { return mask >= 0 && (mask & ~static_cast<long long>(KNOWN_OUTPUT_BITS)) == 0; }

bool validZeroThreshold(double t) { return std::isfinite(t) && t >= 0.0 && t <= 1.0; }

// `out` is assigned only at the end, so a failed parse leaves the caller's profile as it was.
bool parse(const QByteArray& text, Profile& out, ProfileError& e) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        e.problem = Problem::NotJson;
        e.key.clear();
        e.line = lineOf(text, parseError.offset);
        e.message = parseError.errorString();
        return false;
    }
    if (!doc.isObject()) return fail(e, Problem::NotAnObject, QString(), QStringLiteral("is not a JSON object"));
    const QJsonObject o = doc.object();
    Profile p;
    long long v = 0;
    if (!requiredWhole(o, K_FORMAT, v, e)) return false;
    if (v < 1 || v > FORMAT_VERSION)
        return fail(e, Problem::NewerFormat, K_FORMAT, QStringLiteral("is %1; this program reads format %2").arg(v).arg(FORMAT_VERSION));
    if (!requiredWhole(o, K_RATE, v, e)) return false;
    // The range is checked on the wide value, before the cast: 65736 would otherwise narrow to 200
    // and look like a valid rate.
    if (!validDataRate(v)) return fail(e, Problem::OutOfRange, K_RATE, QStringLiteral("is %1 Hz; it must be 1 to 1000").arg(v));
    p.dataRate = static_cast<unsigned short>(v);
    if (!requiredWhole(o, K_OUTPUTS, v, e)) return false;
    if (!validOutputs(v))
        return fail(e, Problem::OutOfRange, K_OUTPUTS, QStringLiteral("is 0x%1; only bits 0 to 8 are outputs").arg(v, 0, 16));
    p.outputs = static_cast<unsigned short>(v);
    if (!requiredWhole(o, K_BAUD, v, e)) return false;
    if (!validBaudRate(v))
        return fail(e, Problem::OutOfRange, K_BAUD, QStringLiteral("is %1; it must be 57600, 115200, 230400, 460800, 921600 or 1000000").arg(v));
    p.baudRate = static_cast<unsigned int>(v);
    if (o.contains(K_ZERO)) {
        if (!o.value(K_ZERO).isDouble()) return fail(e, Problem::WrongType, K_ZERO, QStringLiteral("must be a number"));
        if (!validZeroThreshold(o.value(K_ZERO).toDouble()))
            return fail(e, Problem::OutOfRange, K_ZERO, QStringLiteral("must be from 0 to 1"));
        p.zeroThreshold = static_cast<float>(o.value(K_ZERO).toDouble());
    }
    // A null magnetometer counts as absent and leaves the correction empty. For the other optional
    // keys a null is a wrong type.
    if (o.contains(K_MAG) && !o.value(K_MAG).isNull()) {
        MagCorrection c;
        if (!parseCorrection(o.value(K_MAG), c, e)) return false;
        p.correction = c;
    }
    // Information: a value of the wrong kind is an error, as anywhere else.
    if (o.contains(K_SERIAL)) {
        if (!wholeNumber(o.value(K_SERIAL), v) || v < 0 || v > 0xFFFFFFFFLL)
            return fail(e, Problem::WrongType, K_SERIAL, QStringLiteral("must be a whole number from 0 to 4294967295"));
        p.serialNumber = static_cast<unsigned int>(v);
    }
    // Each key is paired with the field it fills; an absent key leaves its field empty.
    for (const auto& [key, target] : {std::pair<QString, std::optional<unsigned short>*>{K_FIRMWARE, &p.firmwareVersion},
                                      {K_HARDWARE, &p.hardwareVersion}}) {
        if (!o.contains(key)) continue;
        unsigned short version = 0;
        if (!o.value(key).isString() || !parseVersion(o.value(key).toString(), version))
            return fail(e, Problem::WrongType, key, QStringLiteral("must be a version such as \"2.a\" (hexadecimal major.minor)"));
        *target = version;
    }
    if (o.contains(K_SAVED)) {
        if (!o.value(K_SAVED).isString()) return fail(e, Problem::WrongType, K_SAVED, QStringLiteral("must be a text"));
        p.savedAt = o.value(K_SAVED).toString();
    }
    // A key that parse learns to read must be added here as well, or it would also be kept as
    // unknown.
    static const QStringList known = {K_FORMAT, K_RATE, K_OUTPUTS, K_BAUD, K_ZERO, K_MAG,
                                      K_SERIAL, K_FIRMWARE, K_HARDWARE, K_SAVED};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key())) p.unknown.insert(it.key(), it.value());
    out = p;
    return true;
}

bool readFile(const QString& path, Profile& out, ProfileError& e) {
    // Tested first so that a folder gets its own problem; otherwise it would be reported as
    // CannotRead like other paths that are not regular files.
    if (QFileInfo(path).isDir()) return fail(e, Problem::Folder, QString(), QStringLiteral("is a folder, not a profile"));
    // Opened without waiting, so a FIFO with no writer cannot hold the caller in
    // open(); anything but a regular file is then refused before it is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(e, Problem::CannotRead, QString(), QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // Asked of the open descriptor, not the path, so the answer holds for the very file read
    // below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(e, Problem::CannotRead, QString(),
                    QStringLiteral("is not a regular file (a FIFO, a device or a socket), not a profile"));
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope; the paths
    // that leave before this succeeds close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(e, Problem::CannotRead, QString(), file.errorString());
    }
    // A profile is a few hundred bytes; anything far larger is not one.
    constexpr qint64 MAX_BYTES = 1 << 20;
    if (file.size() > MAX_BYTES) return fail(e, Problem::CannotRead, QString(), QStringLiteral("is too large for a profile"));
    // The read has its own bound, so a file that grows after the size check cannot bring in more
    // than one byte over the limit.
    return parse(file.read(MAX_BYTES + 1), out, e);
}

QByteArray toJson(const Profile& p) {
    // The known keys are inserted over this copy, so they win over an entry of the same name.
    QJsonObject o = p.unknown;
    o.insert(K_FORMAT, FORMAT_VERSION);
    o.insert(K_RATE, p.dataRate);
    o.insert(K_OUTPUTS, p.outputs);
    // QJsonValue has no constructor for unsigned int; qint64 holds the whole 32-bit range.
    o.insert(K_BAUD, static_cast<qint64>(p.baudRate));
    if (p.zeroThreshold)
        o.insert(K_ZERO, shortest(*p.zeroThreshold));
    else
        o.remove(K_ZERO);
    if (p.correction) {
        QJsonArray rows;
        for (int row = 0; row < 3; ++row) rows.append(jsonFloats(p.correction->rows.data() + 3 * row, 3));
        QJsonObject mag;
        mag.insert(K_BIAS, jsonFloats(p.correction->bias.data(), 3));
        mag.insert(K_MATRIX, rows);
        o.insert(K_MAG, mag);
    } else {
        // Without a correction the key is left out rather than written as null, even if `unknown`
        // held one.
        o.remove(K_MAG);
    }
    if (p.serialNumber) o.insert(K_SERIAL, static_cast<qint64>(*p.serialNumber));
    if (p.firmwareVersion) o.insert(K_FIRMWARE, versionText(*p.firmwareVersion));
    if (p.hardwareVersion) o.insert(K_HARDWARE, versionText(*p.hardwareVersion));
    if (!p.savedAt.isEmpty()) o.insert(K_SAVED, p.savedAt);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool writeFile(const QString& path, const Profile& p, QString& systemError) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        systemError = file.errorString();
        return false;
    }
    const QByteArray text = toJson(p);
    // A short write skips commit(), and without a commit the file already at the path keeps its
    // content.
    if (file.write(text) != text.size() || !file.commit()) {
        systemError = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// Both bytes are printed in hexadecimal without padding, the form parseVersion() reads back:
// 0x020A gives "2.a".
QString versionText(unsigned short version) {
    return QString::number(version >> 8, 16) + QLatin1Char('.') + QString::number(version & 0xFF, 16);
}

QString outputsText(unsigned short mask) {
    return QStringLiteral("0x%1").arg(mask, 4, 16, QLatin1Char('0'));
}

}  // namespace profile
