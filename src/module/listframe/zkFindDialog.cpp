/*
 * Builds a modal search dialog in code and hands the searching to its caller. The caller adds the
 * fields, sets the remembered text and then the field, assigns OnFind and calls Execute. Pressing
 * the find button runs OnFind with the dialog still open, so repeated presses can step from match
 * to match, and the callback reads the input through the getters. Positions are worked out from
 * the font, each row being placed below the one before.
 */
#include "zkFindDialog.h"

#include <cmath>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "zklib/comboboxvalue.h"
#include "zklib/interactionhook.h"

namespace {

// Dialog units of a font: a quarter of the average letter width across, an eighth of the
// letter height down.
struct DialogUnits
{
    int charWidth;
    int charHeight;
    // Rounded to the nearest pixel: with an average width of 7, 124 units give 217 pixels.
    int x(int units) const { return int(std::lround(units * charWidth / 4.0)); }
    int y(int units) const { return int(std::lround(units * charHeight / 8.0)); }
};

DialogUnits unitsOf(const QFont &font)
{
    const QFontMetrics metrics(font);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The 52 letters are measured as one string, and the integer division drops the fraction of
    // the average.
    return DialogUnits{metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

QFont dialogFont(QObject *owner)
{
    auto *widget = qobject_cast<QWidget *>(owner);
    if (widget && widget->window())
        return widget->window()->font();
    return QApplication::font();
}

} // namespace

TzkFindDialog::TzkFindDialog(QObject *owner) : QObject(owner)
{
    FForm = new QDialog(qobject_cast<QWidget *>(owner), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    FForm->setObjectName("zkFindForm");
    FForm->setWindowTitle("查找");
    FForm->setModal(true);
    // The font must be set before the units are taken from it and before the size hints are asked
    // for, or the layout would fit another font.
    FForm->setFont(dialogFont(owner));
    const DialogUnits du = unitsOf(FForm->font());

    auto *findWhat = new QLabel("查找内容", FForm);
    findWhat->move(du.x(8), du.y(12));
    findWhat->adjustSize();

    FEdit = new QLineEdit(FForm);
    FEdit->setObjectName("FEdit");
    FEdit->setMaxLength(255);
    FEdit->setGeometry(du.x(48), du.y(12) - 4, du.x(124), FEdit->sizeHint().height());

    auto *findIn = new QLabel("查找范围", FForm);
    // QRect::bottom() is the last pixel row inside the rectangle, so the + 1 gives the first row
    // below it.
    findIn->move(du.x(8), FEdit->geometry().bottom() + 1 + 16);
    findIn->adjustSize();

    FComboBox = new TzkComboBoxValue(FForm);
    FComboBox->setObjectName("FComboBox");
    FComboBox->SetStyle(TzkComboBoxValue::csDropDownList);
    FComboBox->setGeometry(du.x(48), FEdit->geometry().bottom() + 1 + 12, du.x(124),
                           FComboBox->sizeHint().height());

    const int buttonTop = FComboBox->geometry().bottom() + 1 + 15;
    FFindButton = new QPushButton("查找", FForm);
    FFindButton->setObjectName("FFindButton");
    FFindButton->setGeometry(du.x(63), buttonTop, du.x(50), du.y(14));
    // Enter in the edit presses this button, so a search can be repeated from the keyboard. Cancel
    // has autoDefault off and does not take over that role.
    FFindButton->setDefault(true);
    FFindButton->setAutoDefault(true);
    connect(FFindButton, &QPushButton::clicked, this, [this] {
        if (OnFind)
            OnFind(this);
    });

    FCancelButton = new QPushButton("取消", FForm);
    FCancelButton->setObjectName("FCancelButton");
    FCancelButton->setGeometry(du.x(117), buttonTop, du.x(50), du.y(14));
    FCancelButton->setAutoDefault(false);
    connect(FCancelButton, &QPushButton::clicked, FForm, &QDialog::reject);

    FForm->setFixedSize(du.x(180), FCancelButton->geometry().bottom() + 1 + 13);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        FForm->move(area.center() - FForm->rect().center());
    }
    FEdit->setFocus();
}

TzkFindDialog::~TzkFindDialog()
{
    // The form may be a child of the owner's widget. Deleting it here takes it off that parent, so
    // it goes with this object and is not deleted again.
    delete FForm;
}

void TzkFindDialog::AddField(const QString &text, const QString &value)
{
    FComboBox->AddItemValue(text, value);
}

void TzkFindDialog::InsertField(int index, const QString &text, const QString &value)
{
    FComboBox->InsertItemValue(index, text, value);
}

int TzkFindDialog::FieldCount() const
{
    return int(FComboBox->Items().size());
}

void TzkFindDialog::SetFindText(const QString &text)
{
    FEdit->setText(text);
    // The old text is selected so that typing replaces it.
    FEdit->selectAll();
}

QString TzkFindDialog::GetFindText() const
{
    // Text of nothing but spaces comes back empty, and FindNext then does not search.
    return FEdit->text().trimmed();
}

void TzkFindDialog::SetFindField(const QString &value)
{
    FComboBox->SetValue(value);
    // The fields must be in the list by now. A value not found there falls back to the first
    // entry, and the text remembered for the other field is cleared.
    if (FComboBox->ItemIndex() < 0 && FieldCount() > 0) {
        FComboBox->SetItemIndex(0);
        FEdit->clear();
    }
}

QString TzkFindDialog::GetFindField() const
{
    return FComboBox->Value();
}

int TzkFindDialog::Execute()
{
    return zk::execModal(FForm);
}
