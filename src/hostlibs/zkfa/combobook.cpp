#include "zkfa/combobook.h"

#include <optional>
#include <utility>

#include <QAbstractItemView>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

#include "zkfa/bussinessmethod.h"
#include "zkfa/xmloperator.h"

namespace {

// Book codes compare as numbers when they are numbers ("001" is book 1).
QString normalCode(const QString &code)
{
    // Text that is no whole number, or one too large for 64 bits, is compared as trimmed text,
    // with letter case significant.
    const QString trimmed = code.trimmed();
    bool ok = false;
    const qlonglong number = trimmed.toLongLong(&ok);
    return ok ? QString::number(number) : trimmed;
}

// A column that the rowset lacks reads as empty text.
QString textOf(const data::Recordset &rows, const char *field)
{
    const int index = rows.fieldIndex(QLatin1String(field));
    return index < 0 ? QString() : rows.value(index).toString();
}

} // namespace

struct TzkComboBook::Private
{
    QString bookType = QStringLiteral("用户账套");
    bool multiSelect = false;
    int entryId = 0;
    bool showEditButton = false;
    bool loaded = false;
    QStringList codes;
    QStringList texts;
    QHash<QString, int> grants;       // by normalised code
    QStringList chosen;               // normalised codes, in list order
    QStandardItemModel *model = nullptr;
    bool pressedInList = false;   // a press in the open list, so its release is a click there
    // While the list is open in multi-select mode: the choice it opened with. Ticks change the
    // value at once; the change is announced once, when the list closes on another choice, so
    // that swapping one book for another reloads a screen once, not at every tick.
    std::optional<QStringList> openedWith;
};

TzkComboBook::TzkComboBook(QWidget *parent) : TzkCustomComboBox(parent), d(std::make_unique<Private>())
{
    d->model = new QStandardItemModel(this);
    setModel(d->model);
    view()->viewport()->installEventFilter(this);
    view()->window()->installEventFilter(this);   // the list's popup: its closing ends a choice
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (d->multiSelect || index < 0 || index >= d->codes.size())
            return;
        const QString code = normalCode(d->codes.at(index));
        if (d->chosen == QStringList{code})
            return;
        d->chosen = {code};
        syncModel();
        emit Change();
    });
}

TzkComboBook::~TzkComboBook() = default;

QString TzkComboBook::BookType() const
{
    return d->bookType;
}

void TzkComboBook::SetBookType(const QString &bookType)
{
    if (bookType == d->bookType)
        return;
    d->bookType = bookType;
    // Nothing is fetched yet: the next call that needs the list does it. Until then Value and Text
    // still work on the old list, and the choice is kept for Reload to check against the new one.
    d->loaded = false;
}

bool TzkComboBook::MultiSelect() const
{
    return d->multiSelect;
}

void TzkComboBook::SetMultiSelect(bool on)
{
    d->multiSelect = on;
    // The choice is in list order, so the book kept is the one listed first, not the one ticked
    // first.
    if (!on && d->chosen.size() > 1)
        d->chosen = d->chosen.mid(0, 1);
    syncModel();
}

int TzkComboBook::EntryID() const
{
    return d->entryId;
}

void TzkComboBook::SetEntryID(int id)
{
    d->entryId = id;
}

bool TzkComboBook::ShowEditButton() const
{
    return d->showEditButton;
}

void TzkComboBook::SetShowEditButton(bool on)
{
    d->showEditButton = on;
}

bool TzkComboBook::Reload(QString *error)
{
    // Set before the server is asked, so that a refused load is not repeated by each getter.
    // Another attempt takes a direct Reload or a changed BookType.
    d->loaded = true;
    d->codes.clear();
    d->texts.clear();
    d->grants.clear();

    TXMLOperator param(QStringLiteral("<Param/>"));
    param.SetElement(QString(), QStringLiteral("name"), d->bookType);
    data::Variant reply;
    QString text;
    if (BussinessMethod(QStringLiteral("Host_Dictionary"), param.XML(), reply, text) < 0) {
        if (error)
            *error = text;
        // The lists are empty now but the choice is left alone, so a later successful Reload can
        // show it again.
        syncModel();
        return false;
    }
    QStringList codes;
    QStringList texts;
    if (const auto rows = XmlToRecordSet(reply)) {
        for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
            codes << textOf(*rows, "vc_value");
            texts << textOf(*rows, "vc_text");
        }
    }

    bool haveGrants = false;
    if (BussinessMethod(QStringLiteral("Host_BookGrants"), QString(), reply, text) >= 0) {
        if (const auto rows = XmlToRecordSet(reply)) {
            // A readable rowset counts even when it has no rows; then the operator has no books
            // and the list stays empty.
            haveGrants = true;
            for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
                bool ok = false;
                const int grant = int(rows->value(QStringLiteral("l_grant")).toInt64(&ok));
                // A mask that is no number counts as 0, and of two rows for the same book the
                // later one wins.
                d->grants.insert(normalCode(textOf(*rows, "l_ztbh")), ok ? grant : 0);
            }
        }
    } else if (error) {
        *error = text;
    }
    // The operator's books: those the rights name, when the rights could be read.
    for (int i = 0; i < codes.size(); ++i) {
        // With the rights 1 = 7 and 2 = 0, the dictionary books "001", "002" and "003" shrink to
        // "001": 002 has an empty mask and 003 has no entry, which also reads as 0. When the
        // rights could not be read, the whole dictionary is listed and each mask is 0.
        if (haveGrants && d->grants.value(normalCode(codes.at(i))) == 0)
            continue;
        d->codes << codes.at(i);
        d->texts << texts.value(i);
    }
    // Chosen books that are no longer listed drop out, and the rest take the order of the new
    // list.
    QStringList kept;
    for (const QString &code : d->codes)
        if (d->chosen.contains(normalCode(code)))
            kept << normalCode(code);
    d->chosen = kept;
    syncModel();
    return haveGrants;
}

QStringList TzkComboBook::BookCodes() const
{
    ensureLoaded();
    return d->codes;
}

QStringList TzkComboBook::BookTexts() const
{
    ensureLoaded();
    return d->texts;
}

// Does not load the list, so it is empty until something else has. A book chosen as "1" comes back
// as "001" if the dictionary writes it so.
QString TzkComboBook::Value() const
{
    QStringList values;
    for (const QString &code : d->codes)
        if (d->chosen.contains(normalCode(code)))
            values << code;
    return values.join(QLatin1Char(','));
}

void TzkComboBook::SetValue(const QString &value)
{
    // Must come first: against an unloaded list each code would be unknown and the choice would
    // end up empty.
    ensureLoaded();
    QStringList wanted;
    for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        wanted << normalCode(part);
    // Walking the list rather than the input gives list order and drops unknown and repeated
    // codes. With books 001, 002 and 003, "3, 1,9" chooses 1 and 3 in multi-select mode, and just
    // 1 otherwise.
    QStringList chosen;
    for (const QString &code : d->codes)
        if (wanted.contains(normalCode(code)) && !chosen.contains(normalCode(code)))
            chosen << normalCode(code);
    if (!d->multiSelect && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    d->chosen = chosen;
    syncModel();
}

QString TzkComboBook::Text() const
{
    QStringList shown;
    for (int i = 0; i < d->codes.size(); ++i)
        if (d->chosen.contains(normalCode(d->codes.at(i))))
            shown << d->texts.at(i);
    return shown.join(QLatin1Char(','));
}

int TzkComboBook::Grant() const
{
    return d->chosen.size() == 1 ? d->grants.value(d->chosen.first()) : 0;
}

int TzkComboBook::GetBookGrant(const QString &book) const
{
    ensureLoaded();
    return d->grants.value(normalCode(book));
}

int TzkComboBook::GetBookGrant(int book) const
{
    return GetBookGrant(QString::number(book));
}

void TzkComboBook::showPopup()
{
    ensureLoaded();
    d->pressedInList = false;
    if (d->multiSelect)
        d->openedWith = d->chosen;
    TzkCustomComboBox::showPopup();
}

void TzkComboBook::ensureLoaded() const
{
    // The list is a cache filled on demand, hence the cast in a const method. An error text is not
    // passed on here; callers that want it use Reload.
    if (!d->loaded)
        const_cast<TzkComboBook *>(this)->Reload();
}

// Rebuilds the model from the lists and the choice; call it after changing either, except where
// toggle updates a single item itself.
void TzkComboBook::syncModel()
{
    // Holds back this widget's own index signals during the rebuild. The model's signals still go
    // out, so the view follows.
    const QSignalBlocker blocker(this);
    d->model->clear();
    int current = -1;
    for (int i = 0; i < d->codes.size(); ++i) {
        auto *item = new QStandardItem(d->texts.at(i));
        item->setData(d->codes.at(i), Qt::UserRole);
        const bool chosen = d->chosen.contains(normalCode(d->codes.at(i)));
        if (d->multiSelect) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        }
        if (chosen && current < 0)
            current = i;
        d->model->appendRow(item);
    }
    // Needed even for -1: a combo box selects its first row by itself when an empty model is
    // filled, which would show a book that nobody chose.
    setCurrentIndex(current);
    update();
}

void TzkComboBook::toggle(int row)
{
    if (row < 0 || row >= d->codes.size())
        return;
    const QString code = normalCode(d->codes.at(row));
    if (d->chosen.contains(code))
        d->chosen.removeAll(code);
    else
        d->chosen << code;
    // Keep list order so that Value and Text read in dictionary order.
    QStringList ordered;
    for (const QString &c : d->codes)
        if (d->chosen.contains(normalCode(c)))
            ordered << normalCode(c);
    d->chosen = ordered;
    if (QStandardItem *item = d->model->item(row))
        item->setCheckState(d->chosen.contains(code) ? Qt::Checked : Qt::Unchecked);
    update();
    if (!d->openedWith)
        emit Change();
}

bool TzkComboBook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->window() && event->type() == QEvent::Hide && d->openedWith) {
        const bool changed = *std::exchange(d->openedWith, std::nullopt) != d->chosen;
        if (changed)
            emit Change();
    }
    // In multi-select mode a click ticks or unticks a book and the list stays open. The release
    // of the click that opened the list lands on the book drawn over the box; it is no click
    // in the list and must not untick the chosen book.
    if (d->multiSelect && watched == view()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            d->pressedInList = true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const bool pressed = std::exchange(d->pressedInList, false);
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            if (index.isValid()) {
                if (pressed)
                    toggle(index.row());
                return true;
            }
        }
    }
    return TzkCustomComboBox::eventFilter(watched, event);
}

bool TzkComboBook::event(QEvent *event)
{
    // Delete and Backspace clear the choice of the focused chooser; a window's shortcut on
    // the same key (the list's 删除) must not take them first.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Del key carries KeypadModifier, which is masked out; with Ctrl, Shift or
        // Alt held the key is left to the shortcuts.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent then handles.
            event->accept();
            return true;
        }
    }
    return TzkCustomComboBox::event(event);
}

void TzkComboBook::keyPressEvent(QKeyEvent *event)
{
    // Delete clears the choice, so the operator can choose no book at all.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // With nothing chosen the key is still consumed, but no Change is emitted.
        if (!d->chosen.isEmpty()) {
            d->chosen.clear();
            syncModel();
            emit Change();
        }
        return;
    }
    TzkCustomComboBox::keyPressEvent(event);
}

void TzkComboBook::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    // Fills in the text of the current row, which is at most one book; the text is replaced below
    // by that of all chosen books.
    initStyleOption(&option);
    option.currentIcon = QIcon();
    // Several books rarely fit the box: the text ends in "…" rather than being cut anywhere.
    const QRect textRect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(Text(), Qt::ElideRight, textRect.width() - 4);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
