/*
 * Shows the user guide as one HTML text in a label, with a table of keyboard shortcuts added at
 * its end. The constructor fits the logo and sets the first size; setupHelpContent then builds the
 * whole text, and does so again after each language change. Nothing of the text is kept between
 * the two.
 */
#include "help_dialog.h"

#include "ui_help_dialog.h"

#include "screen_fit.h"

#include <QEvent>
#include <QKeySequence>
#include <QPixmap>

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent), ui(new Ui::HelpDialog)
{
    ui->setupUi(this);
    // Stretching the logo to the label's box would distort it; fit it inside instead.
    const qreal ratio = devicePixelRatioF();
    // The target is in device pixels, so the logo stays sharp on a scaled screen. With a ratio of
    // 2 and a maximum of 100 x 100, a 400 x 200 logo is scaled to 200 x 100 pixels.
    QPixmap logo = ui->labelLogo->pixmap().scaled(ui->labelLogo->maximumSize() * ratio,
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Tells Qt that the pixels are device pixels: the 200 x 100 logo then takes up 100 x 50 in the
    // layout. Without this it would be laid out at twice that size.
    logo.setDevicePixelRatio(ratio);
    ui->labelLogo->setPixmap(logo);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &QDialog::accept);
    setupHelpContent();
    // A page of text by default, in the font in use; the screen may make it smaller.
    const QFontMetrics metrics = fontMetrics();
    // 80 average characters by 34 lines: with a font of 7 by 16 pixels, 560 x 544.
    resize(metrics.averageCharWidth() * 80, metrics.height() * 34);
    screenfit::keepOnScreen(this);
}

HelpDialog::~HelpDialog()
{
    // The form object is no QObject, so no parent frees it. The widgets it points to are children
    // of the dialog and go with that.
    delete ui;
}

void HelpDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This sets the form's texts again, the title among them, so setupHelpContent has to
        // follow it.
        ui->retranslateUi(this);
        setupHelpContent();
    }
    QDialog::changeEvent(event);
}

void HelpDialog::setupHelpContent()
{
    ui->labelTitle->setText(tr("IMU Configuration Interface - User Guide"));
    // The guide is a single translation entry, looked up by its whole source text. Changing even
    // one character here makes the existing translations miss, and the guide shows in English
    // until they are updated.
    QString guide = tr(
        "<html><head/><body>"
        "<h3>Getting Started</h3>"
        "<p><b>1. Scanning for Devices</b><br/>"
        "Go to <i>Connection → Scan for Devices</i> to search for available IMU devices "
        "on USB serial ports.</p>"
        "<p><b>2. Connecting to a Device</b><br/>"
        "After scanning, go to <i>Connection → Connect</i> and select your device from the "
        "list. The application detects the correct baud rate automatically.</p>"
        "<p><b>3. Viewing Device Data</b><br/>"
        "Once connected, real-time sensor data is displayed in the main window:</p>"
        "<ul>"
        "<li><b>Quaternion (unitless):</b> Orientation in quaternion format (x, y, z, w)</li>"
        "<li><b>Euler Angles (°):</b> Roll, pitch, and yaw angles in degrees</li>"
        "<li><b>Covariance (rad²):</b> Orientation uncertainty</li>"
        "<li><b>Magnetic Field (unitless):</b> Calibrated magnetometer readings</li>"
        "<li><b>Linear Acceleration (m/s²):</b> Acceleration without gravity</li>"
        "<li><b>Angular Rate (rad/s):</b> Rotational velocity</li>"
        "<li><b>Pressure (hPa):</b> Barometric pressure reading</li>"
        "</ul>"
        "<h3>Configuration</h3>"
        "<p><b>Device Settings</b><br/>"
        "Go to <i>Settings → Open Settings</i> to access:</p>"
        "<ul>"
        "<li><b>Serial Port Settings:</b> Baud rate; the line is always 8N1 (8 data bits, no parity, 1 stop bit)</li>"
        "<li><b>Output Selection:</b> Choose which data streams to enable</li>"
        "<li><b>Data Rate:</b> Set the output frequency (50 Hz to 1000 Hz)</li>"
        "<li><b>Presets:</b> Quick configuration templates for common use cases</li>"
        "</ul>"
        "<p><b>Magnetometer Calibration</b><br/>"
        "Go to <i>Settings → Magnetometer Calibration</i> to calibrate the magnetic sensor:</p>"
        "<ol>"
        "<li>Click <b>Start Calibration</b></li>"
        "<li>Rotate the IMU slowly in all directions to collect data points</li>"
        "<li>Click <b>Stop Calibration</b> when sufficient samples are collected</li>"
        "<li>Click <b>Apply Calibration</b> to compute and apply the calibration parameters</li>"
        "<li>Click <b>Save to Device</b> to store the calibration permanently</li>"
        "</ol>"
        "<h3>Visualization</h3>"
        "<p>The main window provides two real-time visualization modes:</p>"
        "<ul>"
        "<li><b>3D Orientation Display:</b> Shows IMU orientation in 3D space</li>"
        "<li><b>RPY Graph:</b> Plots roll, pitch, and yaw angles over time</li>"
        "</ul>"
        "<h3>Additional Features</h3>"
        "<p><b>Device Info</b><br/>"
        "View device information including firmware version, serial number, and current "
        "configuration via <i>Connection → Device Info</i>.</p>"
        "<p><b>Language Selection</b><br/>"
        "Switch between English and Turkish using the <i>Language</i> menu.</p>"
        "<p><b>Factory Reset</b><br/>"
        "In the Settings dialog, <b>Revert to Factory Settings</b> restores the default "
        "configuration. The device must be restarted after this operation.</p>"
        "</body></html>");
    // Searched for in the translated text, which may lack the tag. The index is then -1 and the
    // section goes at the very end; otherwise it goes just before the closing tag, inside the
    // body.
    const int end = guide.lastIndexOf(QLatin1String("</body>"));
    guide.insert(end < 0 ? guide.size() : end, keyboardSection());
    // Replaces the previous text as a whole, so repeated language changes never pile up keyboard
    // sections.
    ui->labelContent->setText(guide);
}

// The main window's shortcuts, in the platform's own spelling of the keys.
QString HelpDialog::keyboardSection() const
{
    // This table only describes the shortcuts and installs none, so a key changed where it is
    // assigned has to be changed here too. The standard keys resolve to the platform's binding,
    // while the recording entry names its keys outright.
    const std::pair<QKeySequence, QString> rows[] = {
        {QKeySequence(QKeySequence::Refresh), tr("Scan for devices")},
        {QKeySequence(QKeySequence::Open), tr("Connect")},
        {QKeySequence(QKeySequence::Close), tr("Disconnect")},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), tr("Open a recording")},
        {QKeySequence(QKeySequence::HelpContents), tr("This user guide")},
        {QKeySequence(QKeySequence::Quit), tr("Quit")},
    };
    QString html = QStringLiteral("<h3>%1</h3><table>").arg(tr("Keyboard"));
    // Both cells are escaped, because a key name or a translation may hold & or <, which would be
    // read as markup. Passing the two strings in one arg call fills both places in one pass, so a
    // percent sign followed by a digit in the first is not taken for a placeholder.
    for (const auto& [key, what] : rows)
        html += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>")
                    .arg(key.toString(QKeySequence::NativeText).toHtmlEscaped(), what.toHtmlEscaped());
    // Unlike the table cells, this sentence goes in unescaped: a translation of it has to be valid
    // HTML, with & written as an entity.
    html += QStringLiteral("</table><p>%1</p>")
                .arg(tr("Alt and the underlined letter open a menu or press a button; in an open menu, "
                        "the underlined letter alone chooses the entry."));
    return html;
}
