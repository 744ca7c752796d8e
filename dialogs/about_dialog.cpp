/*
 * Fills the about box: fixed product texts, the version, and a renderer line that stays hidden
 * until setRenderer has been called. Construction and each language change pass through
 * retranslateUiTexts, which sets the texts from constants and from the renderer values kept in the
 * members.
 */
#include "about_dialog.h"

#include "ui_about_dialog.h"

#include "screen_fit.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    // The range ends at the items the form itself put in the layout. The button row is added
    // afterwards and so is not part of it.
    screenfit::scrollItems(ui->verticalLayout, 0, ui->verticalLayout->count());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("push_close"));
    closeButton->setDefault(true);
    buttons->addWidget(closeButton);
    ui->verticalLayout->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Needs closeButton to exist, and has to run before the size is worked out, since the size
    // hint follows the texts.
    retranslateUiTexts();
    // Wide enough for the address lines in the font in use; the screen may make it smaller.
    const int width = qMax(sizeHint().width(), fontMetrics().averageCharWidth() * 72);
    // heightForWidth gives -1 when the height does not depend on the width; the size hint's height
    // serves then.
    resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    screenfit::keepOnScreen(this);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::setRenderer(const QString& renderer, bool software, double maxFramesPerSecond)
{
    // The values are kept, not just shown, so that the line can be built again in another
    // language.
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
    if (renderer_.isEmpty())
        return tr("OpenGL renderer: unknown");
    if (!software_)
        return tr("OpenGL renderer: %1").arg(renderer_);
    // Three significant digits in the default locale's format: 12.345 becomes 12.3, or 12,3 where
    // the decimal sign is a comma.
    return tr("OpenGL renderer: %1 — software, the 3D view draws at most %2 frames a second")
        .arg(renderer_)
        .arg(QLocale().toString(maxFramesPerSecond_, 'g', 3));
}

void AboutDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts the form's own texts back, so retranslateUiTexts has to come after it.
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
    // A version set on the application wins over the one built in.
    if (version.isEmpty())
        version = QStringLiteral(IMU_VERSION);
    ui->labelVersion->setText(tr("Version %1").arg(version));

    ui->labelCopyright->setText(tr("© %1 Veyra Robotics. All rights reserved.").arg(QStringLiteral(IMU_COPYRIGHT_YEAR)));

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
    // Keeps the line hidden through a language change that comes before setRenderer.
    ui->labelRenderer->setVisible(rendererKnown_);
    closeButton->setText(tr("Close"));
}
