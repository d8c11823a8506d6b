/*
 * Sets up the model choice: a combo box with a 12pt list view, a banner when the image loads, and
 * only the first two model names left. OK maps the shown name back to its index among AppData's
 * six model names and stores it.
 */
#include "modelselectdlg.h"
#include "ui_modelselectdlg.h"

#include "appdata.h"
#include "appresources.h"

#include <QListView>
#include <QPixmap>

ModelSelectDlg::ModelSelectDlg(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ModelSelectDlgClass)
{
    ui->setupUi(this);

    auto* view = new QListView(ui->comboBox);
    view->setStyleSheet(QStringLiteral("QListView{font-size:12pt;}"));
    ui->comboBox->setView(view);

    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 250);
    setWindowTitle(tr("型号选择"));

    const QPixmap banner(AppResources::iconPath(QStringLiteral("title.png")));
    if (!banner.isNull())
        ui->label->setPixmap(banner.scaled(380, 40, Qt::KeepAspectRatio, Qt::FastTransformation));

    // The form lists every model name; only the first two are offered.
    ui->comboBox->removeItem(3);
    ui->comboBox->removeItem(3);
    ui->comboBox->removeItem(3);
    ui->comboBox->removeItem(2);
    ui->comboBox->setCurrentIndex(0);
}

ModelSelectDlg::~ModelSelectDlg()
{
    delete ui;
}

void ModelSelectDlg::on_pushButton_clicked()
{
    const QString text = ui->comboBox->currentText();
    // A name that matches none of the six leaves -1, and -1 is stored as it is.
    int index = -1;
    for (int i = 0; i < 6; ++i) {
        if (AppData::modelName(i) == text) {
            index = i;
            break;
        }
    }
    AppData::setModelType(index);
    accept();
}
