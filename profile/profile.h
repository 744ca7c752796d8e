#pragma once
// A device profile: the settings to give every unit of a product, as a small JSON
// file (docs/FILE_FORMATS.md). Pure, Qt Core only, any thread.

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace profile {

constexpr int FORMAT_VERSION = 1;
// The device does not report its zero threshold; this is the one the program
// gives every device it connects to, and so the one a saved profile records.
constexpr float PROGRAM_ZERO_THRESHOLD = 0.02f;

// The hard-iron centre (the device is sent its negation) and the 3x3 correction,
// row by row; the device takes the matrix column by column.
struct MagCorrection {
    std::array<float, 3> bias{{0.f, 0.f, 0.f}};
    std::array<float, 9> rows{{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}};

    std::array<float, 3> wireOffset() const;
    std::array<float, 9> wireMatrix() const;
    static MagCorrection fromWire(const std::array<float, 3>& offset, const std::array<float, 9>& columns);
    bool operator==(const MagCorrection& o) const { return bias == o.bias && rows == o.rows; }
};

struct Profile {
    unsigned short dataRate = 0;
    unsigned short outputs = 0;
    unsigned int baudRate = 0;
    // What the device confirmed; it cannot be asked for it, so none when it did not.
    std::optional<float> zeroThreshold;
    std::optional<MagCorrection> correction;
    // For information only: never written to a device.
    std::optional<unsigned int> serialNumber;
    std::optional<unsigned short> firmwareVersion;
    std::optional<unsigned short> hardwareVersion;
    QString savedAt;  // ISO 8601, UTC
    // Keys this version does not know, kept as they were read.
    QJsonObject unknown;
};

// Where a file went wrong: the key (dotted path) or the line, and why.
struct ProfileError {
    // What kind of fault, so a window can say it in its own language.
    enum class Problem { CannotRead, Folder, NotJson, NotAnObject, Missing, WrongType, OutOfRange, NewerFormat };
    Problem problem = Problem::CannotRead;
    QString key;
    int line = 0;
    QString message;
    QString describe(const QString& path) const;
};

// The values a device accepts; also the checks of a file.
bool validDataRate(long long hz);
bool validBaudRate(long long baud);
bool validOutputs(long long mask);
bool validZeroThreshold(double threshold);
constexpr unsigned short KNOWN_OUTPUT_BITS = 0x01FF;  // bits 0 to 8

bool parse(const QByteArray& text, Profile& out, ProfileError& error);
bool readFile(const QString& path, Profile& out, ProfileError& error);
QByteArray toJson(const Profile& p);
// Written whole or not at all (a temporary file renamed into place).
bool writeFile(const QString& path, const Profile& p, QString& systemError);

// "2.10" from 0x020A, as the device info dialog shows it.
QString versionText(unsigned short version);
QString outputsText(unsigned short mask);  // "0x0064"

}  // namespace profile
