#include "Controls.h"

#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QValidator>

#include <algorithm>

namespace ostrel {

QComboBox* EditableCombo(QWidget* parent, const char* name, const char* text) {
    auto* box = Named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setEditText(text);
    return box;
}

namespace {

constexpr qsizetype kShown = 1000; // characters of an enormous text that a list entry or a text box shows

// Lays out and draws at most the start of a very long entry: the whole of a text of many megabytes would
// take the list seconds to measure; the entry keeps its whole text.
class TShortEntries : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->text.size() > kShown) option->text.truncate(kShown);
    }
};

} // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TShortEntries(this));
}

void TListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListWidget::currentChanged(current, previous);
    SelectionMoved();
}

void TListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QListWidget::selectionChanged(selected, deselected);
    SelectionMoved();
}

void TListBox::mousePressEvent(QMouseEvent* event) {
    const int clicks = FClicks;
    QListWidget::mousePressEvent(event);
    // a click on the entry that is selected already moves nothing, yet it is a click
    if (FClicks == clicks && event->button() == Qt::LeftButton && ListIndex() >= 0 &&
        itemAt(event->position().toPoint()) == currentItem())
        RaiseClick();
}

// A mouse press moves the current entry before it selects it, code selects before it moves;
// Click runs once the two agree on a new entry.
void TListBox::SelectionMoved() {
    const int index = ListIndex();
    if (index == FReported) return;
    FReported = index;
    if (index >= 0) RaiseClick();
}

void TListBox::RaiseClick() {
    ++FClicks;
    if (Click) Click();
}

int TListBox::ListIndex() const {
    const QListWidgetItem* current = currentItem();
    return current && current->isSelected() ? currentRow() : -1;
}

QString TListBox::Text() const {
    const int index = ListIndex();
    return index < 0 ? QString() : item(index)->text();
}

void TListBox::SetListIndex(int index) {
    if (index < 0 || index >= count()) {
        Deselect();
        return;
    }
    // selecting the entry that is selected already raises nothing by itself
    const bool reported = FReported == index;
    setCurrentRow(index);
    item(index)->setSelected(true);
    if (reported) RaiseClick();
}

void TListBox::reset() {
    QListWidget::reset();
    FReported = -1; // a list emptied and filled again has no entry reported
}

void TListBox::Deselect() {
    setCurrentRow(-1);
    clearSelection();
    FReported = -1;
}

void TListBox::SelectText(const QString& text) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == text) {
            SetListIndex(i);
            return;
        }
    }
    Deselect();
}

TTextBox::TTextBox(const QString& text, int limit, QWidget* parent) : QLineEdit(parent), FLimit(limit) {
    setMaxLength(limit);
    SetText(text);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // a change of what is shown (typed, cleared) makes it the text
        if (!FWhole.isEmpty() && QLineEdit::text() != QStringView(FWhole).left(kShown)) FWhole.clear();
        // setting the limit puts the cursor at the end, so it is set only when it moves; it sets the text
        // again, which would make a typed change look like one made by code
        const int allowed = std::max(FLimit, int(QLineEdit::text().size()));
        if (maxLength() != allowed) {
            const bool typed = isModified();
            setMaxLength(allowed);
            setModified(typed);
        }
    });
}

void TTextBox::SetText(const QString& text) {
    FWhole = text.size() > kShown ? text : QString();
    const QString shown = text.left(kShown);
    if (shown.size() > maxLength()) setMaxLength(int(shown.size()));
    FSetting = true;
    QLineEdit::setText(shown);
    FSetting = false;
}

QString TTextBox::text() const {
    return FWhole.isEmpty() ? QLineEdit::text() : FWhole;
}

TDirListBox::TDirListBox(const QString& path, QWidget* parent)
    : QListWidget(parent), FPath(QDir::cleanPath(path)) {
    Fill();
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* entry) { SetPath(entry->data(Qt::UserRole).toString()); });
}

void TDirListBox::SetPath(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (clean == FPath) return;
    FPath = clean;
    Fill();
    if (Change) Change();
}

void TDirListBox::Fill() {
    clear();
    QStringList ancestors; // from the root down to the directory itself
    for (QDir up(FPath);;) {
        ancestors.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp()) break;
    }
    for (const QString& path : ancestors) {
        auto* entry = new QListWidgetItem(path, this);
        entry->setData(Qt::UserRole, path);
        if (path == FPath) {
            QFont bold = entry->font();
            bold.setBold(true);
            entry->setFont(bold);
        }
    }
    const QDir dir(FPath);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        (new QListWidgetItem(name, this))->setData(Qt::UserRole, dir.filePath(name));
}

namespace {

class TOneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            if (input[i] != u'\r' && input[i] != u'\n') continue;
            input.remove(i, 1);
            if (i < pos) --pos;
        }
        return Acceptable;
    }
};

} // namespace

void KeepOnOneLine(QWidget* window) {
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        if (!field->validator()) field->setValidator(new TOneLine(field));
}

void NoDefaultButtons(QWidget* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

int ComboListIndex(const QComboBox* box) {
    const int index = box->currentIndex();
    return index >= 0 && box->itemText(index) == box->currentText() ? index : -1;
}

void AddComboItems(QComboBox* box, const QStringList& items) {
    const QSignalBlocker blocker(box);
    const QString text = box->currentText();
    box->addItems(items);
    if (box->isEditable()) box->setEditText(text);
}

void SetComboText(QComboBox* box, const QString& text) {
    if (box->currentText() != text) box->setEditText(text);
}

} // namespace ostrel
