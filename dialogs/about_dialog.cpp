/*
 * Fills the About form with translated texts, and again after a language change. The renderer line
 * depends on state that setRenderer stores, so it can be rebuilt in the new language without
 * asking the window again; until that call it stays empty and hidden.
 */
#include "about_dialog.h"

#include "ui_about_dialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QLocale>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    retranslateUiTexts();
}

AboutDialog::~AboutDialog()
{
    // The generated form object has no QObject parent, so it is freed by hand; its widgets belong
    // to the dialog.
    delete ui;
}

void AboutDialog::setRenderer(const QString& renderer, bool software, double maxFramesPerSecond)
{
    rendererKnown_ = true;
    renderer_ = renderer;
    software_ = software;
    maxFramesPerSecond_ = maxFramesPerSecond;
    ui->labelRenderer->setText(rendererText());
    ui->labelRenderer->show();
}

QString AboutDialog::rendererText() const
{
    if (!rendererKnown_)
        return QString();
    // An empty name after setRenderer means none was found, which differs from not having been
    // told yet.
    if (renderer_.isEmpty())
        return tr("OpenGL renderer: unknown");
    if (!software_)
        return tr("OpenGL renderer: %1").arg(renderer_);
    // Three significant digits in the default locale's format: 59.94 is shown as 59.9.
    return tr("OpenGL renderer: %1 — software, the 3D view draws at most %2 frames a second")
        .arg(renderer_)
        .arg(QLocale().toString(maxFramesPerSecond_, 'g', 3));
}

void AboutDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This puts the form's own texts back, so the dialog's texts must be set after it.
        ui->retranslateUi(this);
        retranslateUiTexts();
    }
    QDialog::changeEvent(event);
}

// The form's own label texts are never shown: everything visible is set here,
// on construction and after every language change.
void AboutDialog::retranslateUiTexts()
{
    setWindowTitle(tr("About"));
    ui->labelTitle->setText(tr("IMU Configuration Interface"));

    QString version = QCoreApplication::applicationVersion();
    // An application that set no version falls back to the one built in.
    if (version.isEmpty())
        version = QStringLiteral(IMU_VERSION);
    ui->labelVersion->setText(tr("Version %1").arg(version));

    // QString::number, not the locale: a year is never written with a group separator.
    const QString year = QString::number(QDate::currentDate().year());
    ui->labelCopyright->setText(tr("© %1 Veyra Robotics. All rights reserved.").arg(year));

    ui->labelCompany->setText(tr("Veyra Robotics - Motion sensing for robots"));
    ui->labelWebsite->setText(
        tr("Website: <a href=\"https://www.example.com\">www.example.com</a>"));
    ui->labelEmail->setText(
        tr("Email: <a href=\"mailto:info@example.com\">info@example.com</a>"));
    ui->labelPhone->setText(tr("Phone: <a href=\"tel:+15555550123\">+1 555 555 0123</a>"));
    ui->labelAddress->setText(
        tr("Addresses:\n"
           "Head Office: 100 Example Street, Suite 200, Springfield, USA\n"
           "Research Centre: 42 Sample Avenue, Technopark Block B, Ankara, Türkiye"));
    ui->labelRenderer->setText(rendererText());
    ui->labelRenderer->setVisible(rendererKnown_);
}
